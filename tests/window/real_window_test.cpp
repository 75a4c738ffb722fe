// SPDX-License-Identifier: MIT
// The real window and the real routing of its events over a fake player and fake files: what
// a screen reader reads while a job runs, what happens as the window closes, files dropped
// onto it, and the keys and the wheel that take and move marks.
#include "window/qt_file_names.h"
#include "fakes/fake_files.h"
#include "fakes/song_of_frames.h"
#include "shown_stretch.h"
#include "window_over_fakes.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace {

class RealWindowTest : public ::testing::Test, protected WindowOverFakes {
protected:
    void SetUp() override
    {
        state.sourcePath = "/music/歌.mp3";
        window.connect(handlers);
        window.raiseCreatedAndShow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.window()));
    }

    // A position report, queued by the player and delivered as the label's event.
    void report(std::int32_t value)
    {
        window.playPositionTarget()->post(value);
        QCoreApplication::sendPostedEvents();
    }
    void click(ControlId button) { QTest::mouseClick(window.widget(button), Qt::LeftButton); }
};

struct ReadLabels {
    std::string position;
    std::string startMark;
    std::string endMark;
    std::optional<Mark> current;
};

// What a screen reader reads as a label's name and as its text: what the label shows, while
// its description keeps saying what the label is for, and of a mark's label whether it is the
// current mark.
TEST_F(RealWindowTest, ScreenReadersReadTheValuesTheLabelsShow)
{
    const auto read = [&](ControlId label, std::string purpose) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(window.widget(label));
        EXPECT_EQ(accessible->text(QAccessible::Description).toStdString(), purpose);
        const std::string name = accessible->text(QAccessible::Name).toStdString();
        EXPECT_EQ(name, static_cast<QLabel*>(window.widget(label))->text().toStdString()) << "not what it shows";
        QAccessibleTextInterface* text = accessible->textInterface();
        EXPECT_EQ(text ? text->text(0, text->characterCount()).toStdString() : "no text interface", name);
        return name;
    };
    const auto expectRead = [&](const ReadLabels& expected) {
        const auto current = [&](Mark mark) { return expected.current == mark ? "（当前标记）" : ""; };
        EXPECT_EQ(read(ControlId::positionLabel, "播放位置"), expected.position);
        EXPECT_EQ(read(ControlId::startMarkLabel, "开始位置标记" + std::string(current(Mark::start))), expected.startMark);
        EXPECT_EQ(read(ControlId::endMarkLabel, "结束位置标记" + std::string(current(Mark::end))), expected.endMark);
    };

    expectRead({"0%", "", "", std::nullopt});
    report(20);
    expectRead({"20%", "", "", std::nullopt});
    click(ControlId::startMarkButton);
    expectRead({"20%", "20%", "", Mark::start});
    report(37);
    click(ControlId::endMarkButton);
    expectRead({"37%", "20%", "37%", Mark::end});
    click(ControlId::stopButton);
    expectRead({"37%", "", "", std::nullopt});
}

// Closing the window ends the preview, loop and all, before the window disappears, and a
// report that was already queued, here one of the end mark, starts nothing.
TEST_F(RealWindowTest, AReportQueuedAtTheCloseRestartsNothing)
{
    report(10);
    click(ControlId::startMarkButton);
    report(30);
    click(ControlId::endMarkButton);
    ASSERT_EQ(log.back(), "play /music/歌.mp3 10 looping 10 to 30");
    log.clear();

    window.playPositionTarget()->post(30);
    window.window()->close();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(window.window()->isVisible());
    EXPECT_EQ(log, CallLog{"stop without waiting"});
}

// The text/uri-list of local files, each path escaped byte by byte as file managers do.
QByteArray uriListOf(std::initializer_list<std::string> paths)
{
    QByteArray list;
    for (const std::string& path : paths)
        list += "file://" + QByteArray::fromStdString(path).toPercentEncoding("/") + "\r\n";
    return list;
}

QMimeData* uriDrop(const QByteArray& uriList)
{
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/uri-list"), uriList);
    return data;
}

class DropTest : public RealWindowTest {
protected:
    void SetUp() override
    {
        RealWindowTest::SetUp();
        std::ofstream(folder.file("新歌.mp3")) << "ID3";
        std::ofstream(folder.file("notes.txt")) << "not a song";
        std::filesystem::create_directory(folder.file("专辑.mp3"));
        // A job under way: a stretch armed and looping.
        report(10);
        click(ControlId::startMarkButton);
        report(30);
        click(ControlId::endMarkButton);
        log.clear();
    }

    // Drags `drop` over the source's path box, as a user would drag it onto the window, and
    // drops it there if it is accepted. Gives whether the window accepted it on entering.
    bool dragAndDrop(QMimeData* drop)
    {
        const std::unique_ptr<QMimeData> data(drop);
        QWidget* over = window.widget(ControlId::sourcePathBox);
        const QPoint at = over->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(over, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(over, &move);
        EXPECT_EQ(move.isAccepted(), enter.isAccepted()) << "the cursor changed its mind";
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(over, &dropped);
        EXPECT_TRUE(dropped.isAccepted());
        return true;
    }

    QString shownSource() const { return static_cast<QLineEdit*>(window.widget(ControlId::sourcePathBox))->text(); }

    TempFolder folder;
};

// A dropped MP3 is taken as the source button takes the file chosen in its dialog: the
// preview stops, the marks go, the box shows the file, whose bytes are kept as they are, and
// the player maps it.
TEST_F(DropTest, ADroppedMp3BecomesTheSource)
{
    const std::string gbkName = folder.file("\xb2\xe2\xca\xd4.MP3"); // "测试.MP3" in GBK
    std::ofstream(gbkName) << "ID3";
    for (const std::string& path : {folder.file("新歌.mp3"), gbkName}) {
        SCOPED_TRACE(path);
        log.clear();
        ASSERT_TRUE(dragAndDrop(uriDrop(uriListOf({path}))));
        EXPECT_EQ(log, (CallLog{"stop", "prepare " + path}));
        EXPECT_EQ(state.sourcePath, path);
        EXPECT_EQ(shownSource(), readableText(path));
        EXPECT_FALSE(state.stretchArmed);
        EXPECT_EQ(static_cast<QLabel*>(window.widget(ControlId::startMarkLabel))->text(), QString());
        EXPECT_EQ(static_cast<QLabel*>(window.widget(ControlId::endMarkLabel))->text(), QString());
    }
    EXPECT_EQ(shownSource(), QString::fromStdString(folder.path()) + QStringLiteral("/测试.MP3"));
}

TEST_F(DropTest, ALocalhostUriIsALocalFile)
{
    const std::string path = folder.file("新歌.mp3");
    ASSERT_TRUE(dragAndDrop(uriDrop("# a comment line\r\nfile://localhost" +
                                    QByteArray::fromStdString(path).toPercentEncoding("/") + "\r\n")));
    EXPECT_EQ(state.sourcePath, path);
}

struct RefusedDrop {
    const char* name;
    std::function<QMimeData*(const TempFolder&)> drop;
};

void PrintTo(const RefusedDrop& drop, std::ostream* out)
{
    *out << drop.name;
}

class RefusedDropTest : public DropTest, public testing::WithParamInterface<RefusedDrop> {};

// Anything but one MP3 file is refused as it enters the window, and nothing changes.
TEST_P(RefusedDropTest, IsRefusedOnEntryAndChangesNothing)
{
    EXPECT_FALSE(dragAndDrop(GetParam().drop(folder)));
    EXPECT_EQ(log, CallLog{});
    EXPECT_EQ(state.sourcePath, "/music/歌.mp3");
    EXPECT_TRUE(state.stretchArmed);
}

INSTANTIATE_TEST_SUITE_P(
    Drops, RefusedDropTest,
    testing::Values(
        RefusedDrop{"TextFile", [](const TempFolder& f) { return uriDrop(uriListOf({f.file("notes.txt")})); }},
        RefusedDrop{"FolderNamedLikeAnMp3", [](const TempFolder& f) { return uriDrop(uriListOf({f.file("专辑.mp3")})); }},
        RefusedDrop{"MissingFile", [](const TempFolder& f) { return uriDrop(uriListOf({f.file("无.mp3")})); }},
        RefusedDrop{"TwoFiles",
                    [](const TempFolder& f) { return uriDrop(uriListOf({f.file("新歌.mp3"), f.file("新歌.mp3")})); }},
        RefusedDrop{"WebLink", [](const TempFolder&) { return uriDrop("https://example.com/song.mp3\r\n"); }},
        RefusedDrop{"FileOnAnotherHost",
                    [](const TempFolder& f) { return uriDrop("file://server" + QByteArray::fromStdString(f.file("新歌.mp3"))); }},
        RefusedDrop{"PlainText",
                    [](const TempFolder& f) {
                        auto* data = new QMimeData;
                        data->setText(QString::fromStdString(f.file("新歌.mp3")));
                        return data;
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The mark keys and the wheel through the real window and handlers, over a song of 1000
// frames whose map the job knows, and a player that tells the frame it is heard playing.
class MarkKeysTest : public RealWindowTest {
protected:
    void SetUp() override
    {
        RealWindowTest::SetUp();
        state.songMap = songOfFrames(1000);
        window.window()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.window()));
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    QString shown(ControlId label) const { return static_cast<QLabel*>(window.widget(label))->text(); }
    QString accessibleName(ControlId label) const
    {
        return QAccessible::queryAccessibleInterface(window.widget(label))->text(QAccessible::Name);
    }
};

// [ and ] take the frame heard, , . < > move the current mark, wherever the focus is; each
// label shows its mark's time, and screen readers read it as the label's name, which Qt tells
// them has changed (an assistive tool hears it; offscreen, Qt sends no such news).
TEST_F(MarkKeysTest, KeysTakeAndMoveMarksToTheFrame)
{
    window.widget(ControlId::sourcePathBox)->setFocus();
    player.heard = 400;
    press(Qt::Key_BracketLeft);
    player.heard = 600;
    press(Qt::Key_BracketRight);
    EXPECT_EQ(shown(ControlId::startMarkLabel), QStringLiteral("0:10.45"));
    EXPECT_EQ(shown(ControlId::endMarkLabel), QStringLiteral("0:15.67"));
    EXPECT_EQ(log.back(), "play /music/歌.mp3 frame 400 looping frame 400 to frame 600");

    window.widget(ControlId::positionSlider)->setFocus();
    press(Qt::Key_Period);
    EXPECT_EQ(shown(ControlId::endMarkLabel), QStringLiteral("0:15.70"));
    press(Qt::Key_Less, Qt::ShiftModifier);
    EXPECT_EQ(state.endMark, SongPlace{SongFrame{597}});
    press(Qt::Key_Comma);
    press(Qt::Key_Greater, Qt::ShiftModifier);
    EXPECT_EQ(state.endMark, SongPlace{SongFrame{600}});
    EXPECT_EQ(accessibleName(ControlId::endMarkLabel), QStringLiteral("0:15.67"));
    EXPECT_EQ(log.back(), "play /music/歌.mp3 frame 543 looping frame 400 to frame 600");
    EXPECT_TRUE(window.widget(ControlId::endMarkLabel)->toolTip().startsWith(QStringLiteral("0:15.67 / 0:26.1 (60.0%)\n")));
    EXPECT_EQ(shownStretch(window), QRect(120, 112, 60, 9));
}

// The wheel over a mark's label moves that mark and makes it the current one; with Shift by
// a tenth of a second.
TEST_F(MarkKeysTest, TheWheelMovesTheMarkUnderIt)
{
    player.heard = 400;
    press(Qt::Key_BracketLeft);
    player.heard = 600;
    press(Qt::Key_BracketRight);
    QWidget* startLabel = window.widget(ControlId::startMarkLabel);
    const QPointF at = QRectF(startLabel->rect()).center();
    QWheelEvent up(at, startLabel->mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::ShiftModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(startLabel, &up);
    EXPECT_EQ(state.startMark, SongPlace{SongFrame{408}});
    EXPECT_EQ(state.currentMark, Mark::start);
    press(Qt::Key_Comma);
    EXPECT_EQ(state.startMark, SongPlace{SongFrame{407}});
    EXPECT_EQ(state.endMark, SongPlace{SongFrame{600}});
}

// While a box is open the keys are the box's: no mark is taken or moved.
TEST_F(MarkKeysTest, KeysDoNothingWhileABoxIsOpen)
{
    bool pressed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || QApplication::activeWindow() != box)
            return;
        poll.stop();
        for (const Qt::Key key : {Qt::Key_BracketLeft, Qt::Key_BracketRight, Qt::Key_Period})
            QTest::keyClick(box, key);
        pressed = true;
        box->close();
    });
    poll.start(10);
    player.heard = 400;
    window.tell({"消息", MessageKind::plain, "Quorvel"});
    EXPECT_TRUE(pressed);
    EXPECT_EQ(state.startMark, std::nullopt);
    EXPECT_EQ(state.endMark, std::nullopt);
    EXPECT_EQ(shown(ControlId::startMarkLabel), QString());
}

} // namespace
