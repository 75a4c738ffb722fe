// SPDX-License-Identifier: MIT
// A user scripted into the real program: linked beside the program's own main(), it starts
// with the QApplication and, once the window shows the source named on the command line, plays
// it to its end twice, then closes the window. It writes each box the program shows, as
// "told: TEXT", on stdout and closes it, so that a script can check what the program said, and
// what it printed on stderr besides.
#include "job/control_id.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int patienceMs = 10000;

QWidget* shownWindow()
{
    const QString name = QString::fromUtf8(controlObjectName(ControlId::window).data());
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == name && widget->isVisible())
            return widget;
    return nullptr;
}

template <class W> W* control(QWidget* window, ControlId id)
{
    return window->findChild<W*>(QString::fromUtf8(controlObjectName(id).data()));
}

// Reads out and closes a box as soon as it opens, in whatever loop is running then.
void answerBoxes()
{
    auto* watch = new QTimer(qApp);
    QObject::connect(watch, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            std::printf("told: %s\n", box->text().toUtf8().constData());
            std::fflush(stdout);
            box->accept();
        }
    });
    watch->start(20);
}

void playTwiceThenClose()
{
    QWidget* window = shownWindow();
    if (!window) {
        std::printf("no window\n");
        QApplication::closeAllWindows();
        return;
    }
    auto* position = control<QLabel>(window, ControlId::positionLabel);
    for (int playback = 0; playback < 2; ++playback) {
        control<QPushButton>(window, ControlId::playButton)->click();
        const bool ended = QTest::qWaitFor([&] { return position->text() != QStringLiteral("100%"); }, patienceMs) &&
                           QTest::qWaitFor([&] { return position->text() == QStringLiteral("100%"); }, patienceMs);
        if (!ended)
            std::printf("playback %d did not end\n", playback + 1);
    }
    window->close();
}

void scriptTheUser()
{
    answerBoxes();
    QTimer::singleShot(0, qApp, playTwiceThenClose);
    QTimer::singleShot(3 * patienceMs, qApp, [] { QApplication::closeAllWindows(); }); // a stuck step ends the run
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(scriptTheUser)
