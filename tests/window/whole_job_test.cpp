// SPDX-License-Identifier: MIT
// A whole job through the real window and the real player on a real MP3 file: playing,
// the play-position display, marking, the audition loop, Stop, the slider, and the cut.
#include "fakes/fake_files.h"
#include "real_job.h"
#include "slider_geometry.h"

#include "engine/mp3_framing.h"
#include "engine/xing_frame.h"

#include <QMessageBox>
#include <QProgressBar>
#include <QScopeGuard>
#include <QStyle>

#include <filesystem>

namespace {

// How many times the reports went back: each new pass of the loop goes back to the start mark.
std::size_t passesBegun(const std::vector<std::int32_t>& values)
{
    std::size_t count = 0;
    for (std::size_t i = 1; i < values.size(); ++i)
        count += values[i] < values[i - 1] ? 1 : 0;
    return count;
}

using WholeJobTest = RealJobTest;

TEST_F(WholeJobTest, TheMarkedStretchLoopsUntilStopClearsTheMarks)
{
    chooseFile(ControlId::sourceBrowseButton, source);
    ASSERT_EQ(content(ControlId::sourcePathBox), source);

    const auto [start, end] = playAndMark(20, 25);
    ASSERT_LT(end, 100);
    expectDisplayShowsLastReport();
    const std::size_t armed = reportCount();

    EXPECT_EQ(shownStretch(window), QRect(3 * start, 112, 3 * (end - start), 9));

    // The player goes back to the start mark where it reaches the end mark, pass after pass:
    // the reports rise from the start mark to just before the end mark, then again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return passesBegun(reportsSince(reports.values, armed)) >= 3; },
                                generousWaitMs));
    expectDisplayShowsLastReport();
    const std::vector<std::int32_t> looped = reportsSince(reports.values, armed);
    EXPECT_GE(*std::min_element(looped.begin(), looped.end()), start - 1);
    EXPECT_LT(*std::max_element(looped.begin(), looped.end()), end) << ::testing::PrintToString(looped);
    for (std::size_t i = 1; i < looped.size(); ++i) {
        if (looped[i] < looped[i - 1]) {
            EXPECT_LE(looped[i], start) << ::testing::PrintToString(looped);
        }
    }

    click(ControlId::stopButton);
    EXPECT_EQ(caption(ControlId::startMarkLabel), QString());
    EXPECT_EQ(caption(ControlId::endMarkLabel), QString());
    EXPECT_TRUE(shownStretch(window).isEmpty());
    handleQueuedReports();
    expectDisplayShowsLastReport(); // Stop leaves the last position shown

    // With the marks gone, Play starts at the beginning and runs through the old end mark
    // to the end of the file.
    const std::size_t stopped = reportCount();
    click(ControlId::playButton);
    ASSERT_TRUE(waitForReportAtLeast(100, stopped));
    const std::vector<std::int32_t> replayed = reportsSince(reports.values, stopped);
    EXPECT_EQ(replayed.front(), 0);
    EXPECT_TRUE(strictlyRising(replayed)) << ::testing::PrintToString(replayed);
    expectDisplayShowsLastReport();
}

// The times of a source show as soon as it is taken, before anything plays: the start-up
// file's, then a dropped file's in their place.
TEST_F(WholeJobTest, TheTimesShowOnceASourceIsTakenWithoutPlaying)
{
    const auto sliderTipEndsWith = [&](const char* length) {
        return QTest::qWaitFor([&] { return slider()->toolTip().endsWith(QLatin1String(length)); }, generousWaitMs);
    };
    handlers.openAtStart(QFile::encodeName(source).toStdString());
    ASSERT_TRUE(sliderTipEndsWith(" / 0:03.0")) << slider()->toolTip().toStdString();
    EXPECT_EQ(widget(ControlId::positionLabel)->toolTip(), QStringLiteral("0:00.0 / 0:03.0"));

    const QString longer = folder.filePath(QStringLiteral("长曲.mp3"));
    ASSERT_TRUE(QFile::copy(fixture("quiet_then_loud.mp3"), longer));
    handlers.sourceDropped(QFile::encodeName(longer).toStdString());
    EXPECT_EQ(slider()->toolTip(), QString()) << "the old source's times stayed";
    ASSERT_TRUE(sliderTipEndsWith(" / 0:12.0")) << slider()->toolTip().toStdString();
    EXPECT_TRUE(reports.values.empty()) << "something played";
}

// A terabyte of hole after a few layer I frames is taken and played like any short song: its
// map passes the hole over and grows only with the frames found.
TEST_F(WholeJobTest, ATerabyteSparseSourceIsTakenAndPlayed)
{
    const QString huge = folder.filePath(QStringLiteral("huge.mp3"));
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    for (int i = 0; i < 8; ++i) {
        QByteArray frame(312, '\0'); // MPEG 1 layer I, 288 kbit/s, 44.1 kHz
        frame.replace(0, 4, QByteArray("\xFF\xFF\x90\x00", 4));
        file.write(frame);
    }
    ASSERT_TRUE(file.resize(qint64{1} << 40));
    file.close();

    chooseFile(ControlId::sourceBrowseButton, huge);
    ASSERT_EQ(content(ControlId::sourcePathBox), huge);
    click(ControlId::playButton);
    ASSERT_TRUE(waitForReportAtLeast(100));
    EXPECT_EQ(reports.values.front(), 0);
    expectDisplayShowsLastReport();
}

class SliderTest : public RealJobTest {
protected:
    void SetUp() override
    {
        RealJobTest::SetUp();
        chooseFile(ControlId::sourceBrowseButton, source);
        slider()->setFocus();
    }
    QPoint handleCentre() const { return sliderPartCentre(slider(), QStyle::SC_SliderHandle); }
};

TEST_F(SliderTest, EndPlaysTheLastMomentsAndHomePlaysFromTheBeginning)
{
    QTest::keyClick(slider(), Qt::Key_End);
    EXPECT_EQ(caption(ControlId::positionLabel), QStringLiteral("100%"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastReport() == 100; }, generousWaitMs));
    EXPECT_EQ(reports.values, (std::vector<std::int32_t>{99, 100}));
    expectDisplayShowsLastReport();

    const std::size_t ended = reportCount();
    QTest::keyClick(slider(), Qt::Key_Home);
    EXPECT_EQ(caption(ControlId::positionLabel), QStringLiteral("1%"));
    ASSERT_TRUE(waitForMoreReports(ended, 5));
    const std::vector<std::int32_t> fromHome = reportsSince(reports.values, ended);
    EXPECT_LE(fromHome.front(), 1);
    EXPECT_TRUE(strictlyRising(fromHome)) << ::testing::PrintToString(fromHome);
    expectDisplayShowsLastReport();
}

TEST_F(SliderTest, DraggingPlaysFromWhereTheThumbIsReleased)
{
    const QPoint grabbed = handleCentre();
    const QPoint released(slider()->width() * 6 / 10, grabbed.y());
    QTest::mousePress(slider(), Qt::LeftButton, {}, grabbed);
    QTest::mouseMove(slider(), released);
    QTest::mouseRelease(slider(), Qt::LeftButton, {}, released);
    const std::int32_t position = slider()->value();
    ASSERT_GT(position, 40);
    ASSERT_LT(position, 80);
    EXPECT_EQ(caption(ControlId::positionLabel), QString::number(position) + QLatin1Char('%'));

    ASSERT_TRUE(waitForReportAtLeast(position + 5));
    // Grabbing the thumb plays nothing; the move and the release each play from the new
    // position, so every report lies at or above one below it.
    EXPECT_LE(reports.values.front(), position);
    EXPECT_GE(*std::min_element(reports.values.begin(), reports.values.end()), position - 1)
        << ::testing::PrintToString(reports.values);
    expectDisplayShowsLastReport();
}

class CutTest : public RealJobTest {
protected:
    // Clicks the cut button and closes its success message, which shows with the bar full once
    // the cut's thread has written the output; the bar is empty again once the message is
    // closed.
    void cutAndConfirmSuccess()
    {
        auto* progressBar = static_cast<QProgressBar*>(widget(ControlId::cutProgressBar));
        bool confirmed = false;
        onNextModal([&](QWidget* box) {
            auto* message = qobject_cast<QMessageBox*>(box);
            ASSERT_NE(message, nullptr);
            EXPECT_EQ(message->text(), QStringLiteral("分割成功!"));
            EXPECT_EQ(message->windowTitle(), QStringLiteral("Quorvel1.0版提示您..."));
            EXPECT_EQ(message->icon(), QMessageBox::Information);
            EXPECT_EQ(progressBar->value(), 100);
            QTest::mouseClick(message->button(QMessageBox::Ok), Qt::LeftButton);
            confirmed = true;
        });
        click(ControlId::cutButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return confirmed && !state.runningCut; }, generousWaitMs));
        EXPECT_EQ(progressBar->value(), 0);
    }

    // The output ends in the source's frames from the frame the start mark names up to the one
    // the end mark names, after a few to warm the decoder up and an Info frame of its own that
    // counts them all. Paths are the file system's bytes.
    void expectMarkedStretchWritten(const std::string& sourcePath, const std::string& outputPath, std::int32_t start,
                                    std::int32_t end)
    {
        const std::string sourceBytes = readFile(sourcePath);
        const auto map = buildPositionMap(*files->openSource(sourcePath).file);
        const std::string output = readFile(outputPath);
        const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(output.data()), output.size());
        const auto header = mp3::parseFrameHeader(bytes);
        ASSERT_TRUE(header);
        const auto infoFrame = mp3::readXingFrame(bytes.first(header->frameBytes), *header);
        ASSERT_TRUE(infoFrame && infoFrame->frameCount && infoFrame->byteCount);
        EXPECT_EQ(*infoFrame->byteCount, output.size());
        const std::uint64_t first = map->frameAt(start);
        const std::uint64_t last = map->frameAt(end);
        EXPECT_GT(*infoFrame->frameCount, last - first);
        EXPECT_TRUE(output.ends_with(sourceBytes.substr(map->offsetOf(first), map->offsetOf(last) - map->offsetOf(first))));
    }
};

TEST_F(CutTest, ACutDuringTheAuditionWritesTheMarkedBytesAndPlaybackGoesOn)
{
    chooseFile(ControlId::sourceBrowseButton, source);
    // A name without an extension is taken as it is typed.
    const QString output = folder.filePath(QStringLiteral("clip"));
    chooseFile(ControlId::outputBrowseButton, output);
    ASSERT_EQ(content(ControlId::outputPathBox), output);

    const auto [start, end] = playAndMark(10, 30);
    ASSERT_FALSE(shownStretch(window).isEmpty());
    cutAndConfirmSuccess();
    expectMarkedStretchWritten(QFile::encodeName(source).toStdString(), QFile::encodeName(output).toStdString(),
                               start, end);

    const std::size_t closed = reportCount();
    EXPECT_TRUE(waitForMoreReports(closed, 5)) << "the audition stopped with the cut";
}

// A source and an output folder named in GBK, as unpacked from a Windows archive. Qt's dialog
// cannot list them; typed as the boxes show them, they are found by their bytes, played and cut.
TEST_F(CutTest, NamesInGbkAreChosenPlayedAndCut)
{
    const std::string gbkTest = "\xb2\xe2\xca\xd4"; // "测试" in GBK
    const std::string folderBytes = QFile::encodeName(folder.path()).toStdString();
    const std::string sourceBytes = folderBytes + "/" + gbkTest + ".mp3";
    std::filesystem::copy_file(QFile::encodeName(source).toStdString(), sourceBytes);
    std::filesystem::create_directory(folderBytes + "/" + gbkTest);
    // QTemporaryDir cannot remove names that Qt cannot decode.
    const auto removeGbkNames = qScopeGuard([&] {
        std::filesystem::remove(sourceBytes);
        std::filesystem::remove_all(folderBytes + "/" + gbkTest);
    });

    const QString shownSource = folder.filePath(QStringLiteral("测试.mp3"));
    chooseFile(ControlId::sourceBrowseButton, shownSource);
    EXPECT_EQ(content(ControlId::sourcePathBox), shownSource);
    EXPECT_EQ(state.sourcePath, sourceBytes);
    // A new file in the GBK folder keeps the name typed for it.
    const QString shownOutput = folder.filePath(QStringLiteral("测试/片段.mp3"));
    const std::string outputBytes = folderBytes + "/" + gbkTest + "/片段.mp3";
    chooseFile(ControlId::outputBrowseButton, shownOutput);
    EXPECT_EQ(content(ControlId::outputPathBox), shownOutput);
    EXPECT_EQ(state.outputPath, outputBytes);

    const auto [start, end] = playAndMark(10, 30);
    cutAndConfirmSuccess();
    expectMarkedStretchWritten(sourceBytes, outputBytes, start, end);
}

} // namespace
