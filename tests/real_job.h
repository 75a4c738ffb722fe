// SPDX-License-Identifier: MIT
#pragma once

// The whole job wired as the program wires it: the real Qt window, the real preview player
// (libmpg123 and SDL), POSIX file access and the real routing of events to handlers. Tests
// drive it with Qt Test as a user would (clicks, keys, drags, file names pasted into the real
// file dialog) and read back what the window shows.
//
// Everything here waits on conditions (QTest::qWaitFor) with generous limits: playback is
// paced in real time by SDL's dummy driver, and the machine may be busy.

#include "window/mpg123_decoder.h"
#include "window/posix_file_access.h"
#include "window/preview_player_factory.h"
#include "window/qt_feedback.h"
#include "window/qt_main_window.h"
#include "window/std_work_thread.h"
#include "job/job_handlers.h"
#include "job/job_state.h"
#include "engine/position_map.h"
#include "engine/preview_player.h"
#include "shown_stretch.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// Failure messages show a QString as its text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// How long a test waits for something that should happen within a second or so.
inline constexpr int generousWaitMs = 10000;

// Every position report delivered to the play-position label, in order, recorded as it
// reaches the label, just before the label's handler runs.
class ReportRecorder : public QObject {
public:
    explicit ReportRecorder(QWidget* label) { label->installEventFilter(this); }

    std::vector<std::int32_t> values;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == FeedbackEvent::eventType())
            values.push_back(static_cast<FeedbackEvent*>(event)->value);
        return false;
    }
};

// Reports that rise one after another: a single playback, with no restart among them.
inline bool strictlyRising(const std::vector<std::int32_t>& values)
{
    return std::adjacent_find(values.begin(), values.end(), std::greater_equal<>()) == values.end();
}

// The reports from index `from` on.
inline std::vector<std::int32_t> reportsSince(const std::vector<std::int32_t>& reports, std::size_t from)
{
    return {reports.begin() + std::ptrdiff_t(from), reports.end()};
}

// Runs `handle` on the next modal box or dialog that opens above the current one, from inside
// that box's own event loop, whether a click opens it at once or an event queued later does
// (the end of a cut). Should `handle` leave the box open (a failed check), it is rejected, so
// that a failure never leaves the test hanging. `window` outlives the wait.
inline void onNextModalOver(QWidget* window, std::function<void(QWidget* box)> handle)
{
    // A timer fires in whichever event loop runs, the box's own included, so it is polled.
    auto* poll = new QTimer(window);
    poll->setInterval(10);
    const QDeadlineTimer deadline(generousWaitMs);
    QObject::connect(poll, &QTimer::timeout, poll,
                     [poll, handle, deadline, below = QPointer(QApplication::activeModalWidget())] {
                         QWidget* box = QApplication::activeModalWidget();
                         const bool opened = box && box != below;
                         if (!opened && !deadline.hasExpired())
                             return;
                         poll->stop();
                         poll->deleteLater();
                         if (!opened) {
                             ADD_FAILURE() << "no modal box opened";
                             return;
                         }
                         const QPointer<QWidget> guard(box);
                         handle(box);
                         if (auto* dialog = qobject_cast<QDialog*>(guard.data()); dialog && dialog->isVisible())
                             dialog->reject();
                     });
    poll->start();
}

class RealJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        window.connect(handlers);
        window.raiseCreatedAndShow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
        source = folder.filePath(QStringLiteral("源曲.mp3"));
        ASSERT_TRUE(QFile::copy(fixture("cbr_128k.mp3"), source));
    }

    // The player's thread must not outlive the test's files.
    void TearDown() override { player->stop(); }

    static QString fixture(const char* name)
    {
        return QString::fromLocal8Bit(qgetenv("QUORVEL_FIXTURES")) + QLatin1Char('/') + QLatin1String(name);
    }

    QWidget* widget(ControlId control) const { return window.widget(control); }
    QSlider* slider() const { return static_cast<QSlider*>(widget(ControlId::positionSlider)); }
    QString caption(ControlId label) const { return static_cast<QLabel*>(widget(label))->text(); }
    QString content(ControlId box) const { return static_cast<QLineEdit*>(widget(box))->text(); }
    void click(ControlId button) { QTest::mouseClick(widget(button), Qt::LeftButton); }

    // A mark as its label shows it ("37%"); fails the test when the label shows no mark.
    std::int32_t shownMark(ControlId label) const
    {
        QString text = caption(label);
        bool isNumber = false;
        const int mark = text.endsWith(QLatin1Char('%')) ? text.chopped(1).toInt(&isNumber) : 0;
        EXPECT_TRUE(isNumber) << "no mark shown: \"" << text.toStdString() << '"';
        return mark;
    }

    std::size_t reportCount() const { return reports.values.size(); }
    std::int32_t lastReport() const { return reports.values.empty() ? -1 : reports.values.back(); }

    // Waits until the last report handled, one of those after the first `since`, is at least
    // `position`.
    bool waitForReportAtLeast(std::int32_t position, std::size_t since = 0)
    {
        return QTest::qWaitFor([&] { return reportCount() > since && lastReport() >= position; }, generousWaitMs);
    }
    // Waits until `count` more reports than `since` have been handled.
    bool waitForMoreReports(std::size_t since, std::size_t count)
    {
        return QTest::qWaitFor([&] { return reportCount() >= since + count; }, generousWaitMs);
    }
    // Handles the reports already queued, so that what follows sees only newer ones.
    void handleQueuedReports()
    {
        QCoreApplication::sendPostedEvents(widget(ControlId::positionLabel), FeedbackEvent::eventType());
    }

    // The play-position caption and the slider show the last report handled.
    void expectDisplayShowsLastReport() const
    {
        ASSERT_FALSE(reports.values.empty());
        const std::int32_t last = lastReport();
        EXPECT_EQ(caption(ControlId::positionLabel), QString::number(last) + QLatin1Char('%'));
        EXPECT_EQ(slider()->value(), std::clamp(last, 1, 100));
    }

    void onNextModal(std::function<void(QWidget* box)> handle) { onNextModalOver(window.window(), std::move(handle)); }

    // Pastes `name` over the whole of the file dialog's file name box and clicks its Open or
    // Save button. (Typed key by key, a path would be taken over by the box's completer.)
    static void pasteAndAccept(QFileDialog* dialog, const QString& name)
    {
        auto* nameBox = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* fileList = dialog->findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_NE(nameBox, nullptr);
        ASSERT_NE(fileList, nullptr);
        // A dialog opened on a file selects that file in its list once a thread has read the
        // folder. The selection wins over the name box until an edit made in the focused box
        // replaces it, so the paste comes after it, into the focused box, as a user's does.
        // A file that Qt cannot list (its name is not UTF-8) is never selected.
        if (!nameBox->text().isEmpty() && QFileInfo(dialog->directory(), nameBox->text()).isFile()) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return fileList->selectionModel()->hasSelection(); }, generousWaitMs));
        }
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        nameBox->setFocus();
        nameBox->selectAll();
        nameBox->insert(name);
        QTest::mouseClick(dialogButton(dialog, QDialogButtonBox::AcceptRole), Qt::LeftButton);
    }
    static QPushButton* dialogButton(QDialog* dialog, QDialogButtonBox::ButtonRole role)
    {
        const auto* buttons = dialog->findChild<QDialogButtonBox*>();
        for (QAbstractButton* button : buttons ? buttons->buttons() : QList<QAbstractButton*>{})
            if (buttons->buttonRole(button) == role)
                return static_cast<QPushButton*>(button);
        ADD_FAILURE() << "the dialog has no button of role " << role;
        return nullptr;
    }

    // Clicks a browse button and chooses `path` in the file dialog it opens.
    void chooseFile(ControlId browseButton, const QString& path)
    {
        onNextModal([&](QWidget* box) {
            auto* dialog = qobject_cast<QFileDialog*>(box);
            ASSERT_NE(dialog, nullptr);
            pasteAndAccept(dialog, path);
        });
        click(browseButton);
    }

    // Plays from the start mark (the beginning, in a fresh job), takes the start mark once
    // `startAfter` has been reported and the end mark `length` percent later, which starts
    // the audition loop. Each mark is the play position shown when its button is clicked.
    // Returns the marks as their labels show them.
    std::pair<std::int32_t, std::int32_t> playAndMark(std::int32_t startAfter, std::int32_t length)
    {
        click(ControlId::playButton);
        EXPECT_TRUE(waitForReportAtLeast(startAfter));
        click(ControlId::startMarkButton);
        const std::int32_t start = shownMark(ControlId::startMarkLabel);
        EXPECT_EQ(start, lastReport());
        EXPECT_TRUE(waitForReportAtLeast(start + length));
        click(ControlId::endMarkButton);
        const std::int32_t end = shownMark(ControlId::endMarkLabel);
        EXPECT_EQ(end, lastReport());
        return {start, end};
    }

    QTemporaryDir folder;
    QString source; // a copy of a 3-second CBR MP3 file, under a Chinese name

    JobState state;
    std::shared_ptr<PosixFileAccess> files = std::make_shared<PosixFileAccess>();
    PositionMaps maps;
    std::unique_ptr<PreviewPlayer> player = makePreviewPlayer(files, maps);
    StdWorkThread cutThread;
    const FrameDecoderFactory decoders = makeMpg123Decoder;
    QtMainWindow window;
    JobHandlers handlers{{state, window, *player, *files, maps, cutThread, decoders}};
    ReportRecorder reports{widget(ControlId::positionLabel)};
};
