// SPDX-License-Identifier: MIT
// The real window and the real routing of its events over a fake player and fake files: what
// a screen reader reads while a job runs, what happens as the window closes, and files
// dropped onto it.
#include "window/mpg123_decoder.h"
#include "window/qt_file_names.h"
#include "window/qt_main_window.h"
#include "job/job_handlers.h"
#include "job/job_state.h"
#include "fakes/fake_files.h"
#include "fakes/handler_harness.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

class RealWindowTest : public ::testing::Test {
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

    CallLog log;
    FakePlayer player{log};
    LoggingFileAccess files{log};
    PositionMaps maps;
    FakeWorkThread cutThread{log};
    JobState state;
    QtMainWindow window;
    const FrameDecoderFactory decoders = makeMpg123Decoder;
    JobHandlers handlers{{state, window, player, files, maps, cutThread, decoders}};
};

struct ReadLabels {
    std::string position;
    std::string startMark;
    std::string endMark;
};

// What a screen reader reads as a label's name and as its text: what the label shows, while
// its description keeps saying what the label is for.
TEST_F(RealWindowTest, ScreenReadersReadTheValuesTheLabelsShow)
{
    const auto read = [&](ControlId label, const char* purpose) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(window.widget(label));
        EXPECT_EQ(accessible->text(QAccessible::Description).toStdString(), purpose);
        const std::string name = accessible->text(QAccessible::Name).toStdString();
        EXPECT_EQ(name, static_cast<QLabel*>(window.widget(label))->text().toStdString()) << "not what it shows";
        QAccessibleTextInterface* text = accessible->textInterface();
        EXPECT_EQ(text ? text->text(0, text->characterCount()).toStdString() : "no text interface", name);
        return name;
    };
    const auto expectRead = [&](const ReadLabels& expected) {
        EXPECT_EQ(read(ControlId::positionLabel, "播放位置"), expected.position);
        EXPECT_EQ(read(ControlId::startMarkLabel, "开始位置标记"), expected.startMark);
        EXPECT_EQ(read(ControlId::endMarkLabel, "结束位置标记"), expected.endMark);
    };

    expectRead({"0%", "", ""});
    report(20);
    expectRead({"20%", "", ""});
    click(ControlId::startMarkButton);
    expectRead({"20%", "20%", ""});
    report(37);
    click(ControlId::endMarkButton);
    expectRead({"37%", "20%", "37%"});
    click(ControlId::stopButton);
    expectRead({"37%", "", ""});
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
    EXPECT_EQ(log, CallLog{"stop"});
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
