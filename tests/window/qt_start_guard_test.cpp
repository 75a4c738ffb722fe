// SPDX-License-Identifier: MIT
// The guard around the making of the QApplication, where a platform opens: what Qt says
// meanwhile is held back and then passed on as it came. (Where no platform opens, the program
// itself is run: tests/command_line/cut_program_test.cpp.)
#include "window/qt_start_guard.h"

#include <QApplication>
#include <QLoggingCategory>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(startCategory, "quorvel.test.start")

std::vector<std::string> received;

void receive(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    received.push_back(std::to_string(type) + " " + (context.category ? context.category : "") + " " +
                       text.toStdString());
}

TEST(QtStartGuard, HoldsQtsMessagesUntilThePlatformIsOpenThenPassesThemOn)
{
    const QtMessageHandler before = qInstallMessageHandler(receive);
    char programName[] = "quorvel";
    char* arguments[] = {programName, nullptr};
    int argumentCount = 1;
    bool noPlatform = false;
    {
        const QtStartGuard guard([&] {
            noPlatform = true;
            return 2;
        });
        QApplication application(argumentCount, arguments); // offscreen, which always opens
        qWarning("held back");
        qCInfo(startCategory) << "and this";
        EXPECT_TRUE(received.empty());
    }
    EXPECT_FALSE(noPlatform);
    // Last, after whatever Qt itself said while the application was made.
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(received.end() - 2, received.end()),
              (std::vector<std::string>{std::to_string(QtWarningMsg) + " default held back",
                                        std::to_string(QtInfoMsg) + " quorvel.test.start and this"}));
    qWarning("after");
    EXPECT_EQ(received.back(), std::to_string(QtWarningMsg) + " default after");
    qInstallMessageHandler(before);
}

} // namespace
