// SPDX-License-Identifier: MIT
// The real file dialog and the help box opened from the real window while the real player
// plays: what the browse buttons do around the dialog, and position reports being handled
// while a modal box waits.
#include "real_job.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include <optional>
#include <vector>

namespace {

using FileDialogTest = RealJobTest;

// Right after a source is chosen the save dialog proposes a new file beside it; the source
// itself may still be typed over the proposal, and replacing it is asked about as for any
// existing file (the cut is what refuses it).
TEST_F(FileDialogTest, TheSaveDialogProposesAClipBesideTheSourceJustChosen)
{
    chooseFile(ControlId::sourceBrowseButton, source);
    ASSERT_EQ(content(ControlId::sourcePathBox), source);

    onNextModal([&](QWidget* box) {
        auto* dialog = qobject_cast<QFileDialog*>(box);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("音乐文件 (*.mp3)")});
        EXPECT_EQ(dialog->directory().canonicalPath(), QDir(folder.path()).canonicalPath());
        EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text(),
                  QStringLiteral("源曲-片段.mp3"));
        QTest::mouseClick(dialogButton(dialog, QDialogButtonBox::AcceptRole), Qt::LeftButton);
    });
    click(ControlId::outputBrowseButton);
    EXPECT_EQ(content(ControlId::outputPathBox), folder.filePath(QStringLiteral("源曲-片段.mp3")));

    onNextModal([&](QWidget* box) {
        auto* dialog = qobject_cast<QFileDialog*>(box);
        ASSERT_NE(dialog, nullptr);
        // Nothing is selected in the list: the name proposed is no file yet.
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QFileInfo(source).fileName());
        onNextModal([&](QWidget* question) {
            auto* confirm = qobject_cast<QMessageBox*>(question);
            ASSERT_NE(confirm, nullptr);
            QTest::mouseClick(confirm->button(QMessageBox::Yes), Qt::LeftButton);
        });
        QTest::mouseClick(dialogButton(dialog, QDialogButtonBox::AcceptRole), Qt::LeftButton);
    });
    click(ControlId::outputBrowseButton);
    EXPECT_EQ(content(ControlId::outputPathBox), source);
}

// One dialog serves both buttons: each use opens on the last path confirmed with either, and a
// cancel leaves that path as it was; but while no output was chosen for the source last
// chosen, the save dialog proposes a clip beside it instead.
TEST_F(FileDialogTest, EachUseOpensOnTheLastPathConfirmedWithEitherButton)
{
    const QString other = folder.filePath(QStringLiteral("另一首.mp3"));
    ASSERT_TRUE(QFile::copy(source, other));
    const QString clip = folder.filePath(QStringLiteral("片段.mp3"));
    const auto clipOf = [](const QString& path) { return path.chopped(4) + QStringLiteral("-片段.mp3"); };
    const auto inFolder = [&](const QString& path) {
        return QDir(folder.path()).canonicalPath() + QLatin1Char('/') + QFileInfo(path).fileName();
    };
    std::vector<QString> openedOn;
    const auto use = [&](ControlId button, std::optional<QString> choice) {
        onNextModal([&](QWidget* box) {
            auto* dialog = qobject_cast<QFileDialog*>(box);
            ASSERT_NE(dialog, nullptr);
            const QString name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            const QString shownFolder = dialog->directory().canonicalPath();
            openedOn.push_back(name.isEmpty() ? QString() : shownFolder + QLatin1Char('/') + name);
            if (choice)
                pasteAndAccept(dialog, *choice);
            else
                QTest::mouseClick(dialogButton(dialog, QDialogButtonBox::RejectRole), Qt::LeftButton);
        });
        click(button);
    };
    use(ControlId::sourceBrowseButton, source);
    use(ControlId::outputBrowseButton, clip);
    use(ControlId::sourceBrowseButton, std::nullopt);
    use(ControlId::sourceBrowseButton, other);
    use(ControlId::outputBrowseButton, std::nullopt);
    EXPECT_EQ(openedOn,
              (std::vector<QString>{QString(), inFolder(clipOf(source)), inFolder(clip), inFolder(clip),
                                    inFolder(clipOf(other))}));
    EXPECT_EQ(content(ControlId::sourcePathBox), other);
    EXPECT_EQ(content(ControlId::outputPathBox), clip);
}

TEST_F(FileDialogTest, CancellingTheSourceDialogStillStopsThePreviewAndClearsTheMarks)
{
    chooseFile(ControlId::sourceBrowseButton, source);
    const std::int32_t end = playAndMark(3, 10).second;
    ASSERT_FALSE(shownStretch(window).isEmpty());

    onNextModal([&](QWidget* box) {
        // All of it is done before the dialog opens.
        EXPECT_EQ(caption(ControlId::startMarkLabel), QString());
        EXPECT_EQ(caption(ControlId::endMarkLabel), QString());
        EXPECT_TRUE(shownStretch(window).isEmpty());
        // A playing preview would report every 30 ms; this quiet spell can only err
        // toward passing on a busy machine.
        handleQueuedReports();
        const std::size_t stopped = reportCount();
        QTest::qWait(400);
        EXPECT_EQ(reportCount(), stopped) << "the preview still plays";
        QTest::mouseClick(dialogButton(static_cast<QDialog*>(box), QDialogButtonBox::RejectRole), Qt::LeftButton);
    });
    click(ControlId::sourceBrowseButton);
    EXPECT_EQ(content(ControlId::sourcePathBox), source);

    // The old source stays chosen, with no marks: Play starts at the beginning and runs
    // through the old end mark without a restart.
    const std::size_t cancelled = reportCount();
    click(ControlId::playButton);
    ASSERT_TRUE(waitForReportAtLeast(end + 5, cancelled));
    const std::vector<std::int32_t> replayed = reportsSince(reports.values, cancelled);
    EXPECT_EQ(replayed.front(), 0);
    EXPECT_TRUE(strictlyRising(replayed)) << ::testing::PrintToString(replayed);
}

struct RefusalCase {
    const char* name;
    ControlId browseButton;
    const char* typed; // in the test's folder
    const char* warning;
};

class RefusedNameTest : public RealJobTest, public ::testing::WithParamInterface<RefusalCase> {};

// The dialog warns about a name it cannot take and stays open; cancelled then, it chose nothing.
TEST_P(RefusedNameTest, TheDialogWarnsAndStaysOpen)
{
    const RefusalCase& c = GetParam();
    onNextModal([&](QWidget* box) {
        auto* dialog = qobject_cast<QFileDialog*>(box);
        ASSERT_NE(dialog, nullptr);
        // A fresh dialog selects nothing that could override the name typed.
        const QString typed = folder.filePath(QString::fromUtf8(c.typed));
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(typed);
        onNextModal([&](QWidget* warning) {
            auto* message = qobject_cast<QMessageBox*>(warning);
            ASSERT_NE(message, nullptr);
            EXPECT_TRUE(message->text().startsWith(QString::fromUtf8(c.warning))) << message->text().toStdString();
            QTest::mouseClick(message->button(QMessageBox::Ok), Qt::LeftButton);
        });
        QTest::mouseClick(dialogButton(dialog, QDialogButtonBox::AcceptRole), Qt::LeftButton);
        EXPECT_TRUE(dialog->isVisible()) << "the dialog took " << typed.toStdString();
    });
    click(c.browseButton);
    EXPECT_EQ(content(ControlId::sourcePathBox), QString());
    EXPECT_EQ(content(ControlId::outputPathBox), QString());
}

INSTANTIATE_TEST_SUITE_P(
    Names, RefusedNameTest,
    ::testing::Values(RefusalCase{"MissingSource", ControlId::sourceBrowseButton, "无.mp3", "文件不存在："},
                      RefusalCase{"SourceInMissingFolder", ControlId::sourceBrowseButton, "无/歌.mp3", "文件夹不存在："},
                      RefusalCase{"OutputInMissingFolder", ControlId::outputBrowseButton, "无/歌.mp3", "文件夹不存在："}),
    [](const auto& info) { return std::string(info.param.name); });

// Closing either box leaves the job as it was: nothing is chosen, the preview goes on.
class ReportsDuringModalBoxTest : public RealJobTest, public ::testing::WithParamInterface<ControlId> {};

TEST_P(ReportsDuringModalBoxTest, CaptionsKeepMovingWhileTheBoxIsOpen)
{
    chooseFile(ControlId::sourceBrowseButton, source);
    click(ControlId::playButton);
    ASSERT_TRUE(waitForReportAtLeast(5));

    onNextModal([&](QWidget* box) {
        EXPECT_TRUE(waitForMoreReports(reportCount(), 5));
        expectDisplayShowsLastReport();
        QTest::keyClick(box, Qt::Key_Escape);
        EXPECT_FALSE(box->isVisible()) << "Esc did not close the box";
    });
    click(GetParam());

    EXPECT_TRUE(window.window()->isVisible()) << "Esc in the box closed the main window";
    EXPECT_EQ(content(ControlId::outputPathBox), QString());
    EXPECT_TRUE(waitForMoreReports(reportCount(), 5)) << "the preview stopped";
    expectDisplayShowsLastReport();
}

INSTANTIATE_TEST_SUITE_P(Boxes, ReportsDuringModalBoxTest,
                         ::testing::Values(ControlId::helpButton, ControlId::outputBrowseButton),
                         [](const auto& info) {
                             return info.param == ControlId::helpButton ? "HelpBox" : "SaveDialog";
                         });

} // namespace
