// SPDX-License-Identifier: MIT
// What the program's Qt platform sets up for every window, before any is shown.
#include "window/qt_platform.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

class QtPlatformTest : public testing::Test {
protected:
    static inline char programName[] = "quorvel";
    static inline char* arguments[] = {programName, nullptr};
    static inline int argumentCount = 1;
    QtPlatform platform{argumentCount, arguments};
};

QStringList buttonTexts(const QWidget& dialog)
{
    QStringList texts;
    for (const QPushButton* button : dialog.findChild<QDialogButtonBox*>()->findChildren<QPushButton*>())
        texts << button->text();
    return texts;
}

QStringList labelTexts(const QWidget& dialog)
{
    QStringList texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

// Whatever the locale: this test runs under an English one.
TEST_F(QtPlatformTest, QtsOwnBoxesSpeakChinese)
{
    const QMessageBox box(QMessageBox::Information, QString(), QString(), QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(buttonTexts(box), (QStringList{"确定", "取消"}));

    const struct {
        QFileDialog::AcceptMode mode;
        QString title;
        QStringList buttons;
    } dialogs[] = {{QFileDialog::AcceptOpen, "打开", {"打开(&O)", "取消"}},
                   {QFileDialog::AcceptSave, "另存为", {"保存(&S)", "取消"}}};
    for (const auto& expected : dialogs) {
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(expected.mode);
        EXPECT_EQ(dialog.windowTitle(), expected.title);
        EXPECT_EQ(buttonTexts(dialog), expected.buttons);
        EXPECT_EQ(labelTexts(dialog), (QStringList{"查找范围：", "文件名称(&N)：", "文件类型："}));
    }
}

// Desktops find the window's entry, and so its icon and name, by this name.
TEST_F(QtPlatformTest, WindowsBelongToTheDesktopEntry)
{
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("io.github.quorvel.Quorvel"));
}

} // namespace
