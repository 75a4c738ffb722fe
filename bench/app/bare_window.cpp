// SPDX-License-Identifier: MIT
// The reference for the start-up benchmark: a bare Qt window with the same widgets as the
// main window, built directly with no program logic around it. Closes on Esc.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setStyle(QStringLiteral("Windows"));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.setFixedSize(631, 205);
    QObject::connect(new QShortcut(Qt::Key_Escape, &window), &QShortcut::activated, &window, &QWidget::close);

    auto* outer = new QGroupBox(&window);
    outer->setGeometry(8, 8, 615, 160);
    auto* marks = new QGroupBox(QStringLiteral("割切操作"), outer);
    marks->setGeometry(360, 16, 247, 128);
    for (const char* caption : {"帮助", ".....", ".....", "播放", "暂停", "停止"})
        new QPushButton(QString::fromUtf8(caption), outer);
    for (const char* caption : {"开始切割", "结束位置", "开始位置"})
        new QPushButton(QString::fromUtf8(caption), marks);
    for (const char* caption : {"打开文件", "输出文件", "0%", "", ""})
        new QLabel(QString::fromUtf8(caption), outer);
    new QLabel(marks);
    new QLabel(marks);
    new QLineEdit(outer);
    new QLineEdit(outer);
    auto* slider = new QSlider(Qt::Horizontal, outer);
    slider->setGeometry(8, 88, 315, 20);
    slider->setRange(1, 100);
    slider->setTickPosition(QSlider::TicksBelow);
    (new QProgressBar(marks))->setGeometry(112, 96, 127, 20);
    window.show();
    return QApplication::exec();
}
