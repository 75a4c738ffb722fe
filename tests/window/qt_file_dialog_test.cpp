// SPDX-License-Identifier: MIT
// Where the real file dialog opens at the first use of a run: the folder confirmed last in an
// earlier run, else the user's music folder, else home; and at what size: one that shows its
// columns whole on a 1280x800 screen (the offscreen screen this test runs on), else the size the
// user last gave it. Each run is a fresh dialog object; the settings are Qt's test settings, apart
// from the user's own.
#include "window/qt_file_dialog.h"
#include "fakes/fake_files.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMetaObject>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

const FileType musicFiles[] = {{"音乐文件", "*.mp3"}};

class DialogFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The music folder is found under home, and nowhere else.
        qputenv("HOME", QByteArray::fromStdString(home.path()));
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_MUSIC_DIR");
        QSettings().clear(); // nothing confirmed in an earlier run
    }

    // Opens a fresh dialog, as the first use in a new run does; gives the folder it opens in
    // and confirms `file` in it, or cancels.
    static QString firstFolderOfARun(std::optional<std::string> file = std::nullopt)
    {
        QString opened;
        QTimer::singleShot(0, [&] {
            QWidget* box = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&] { return (box = QApplication::activeModalWidget()) != nullptr; }, 10000));
            auto* dialog = qobject_cast<QFileDialog*>(box);
            ASSERT_NE(dialog, nullptr);
            opened = dialog->directory().absolutePath();
            if (!file) {
                dialog->reject();
                return;
            }
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromStdString(*file));
            QMetaObject::invokeMethod(dialog, &QDialog::accept); // as its Open button does
        });
        QtFileDialog dialog;
        const std::optional<std::string> chosen = dialog.choose(FileDialogKind::open, musicFiles, std::nullopt);
        EXPECT_EQ(chosen, file);
        return opened;
    }

    TempFolder home;
    TempFolder elsewhere;
};

TEST_F(DialogFolderTest, TheVeryFirstRunOpensInTheMusicFolderOrElseAtHome)
{
    EXPECT_EQ(firstFolderOfARun(), QString::fromStdString(home.path()));
    std::filesystem::create_directory(home.file("Music"));
    EXPECT_EQ(firstFolderOfARun(), QString::fromStdString(home.file("Music")));
}

TEST_F(DialogFolderTest, ANewRunOpensInTheFolderOfThePathConfirmedLast)
{
    const std::string file = elsewhere.file("歌.mp3");
    std::ofstream(file) << "ID3";
    EXPECT_EQ(firstFolderOfARun(file), QString::fromStdString(home.path()));
    EXPECT_EQ(firstFolderOfARun(), QString::fromStdString(elsewhere.path()));
    EXPECT_EQ(firstFolderOfARun(), QString::fromStdString(elsewhere.path())) << "a cancel forgets the folder";
}

TEST_F(DialogFolderTest, AFolderThatIsGoneFallsBackToTheMusicFolder)
{
    std::filesystem::create_directory(home.file("Music"));
    std::filesystem::create_directory(elsewhere.file("专辑"));
    const std::string file = elsewhere.file("专辑/歌.mp3");
    std::ofstream(file) << "ID3";
    firstFolderOfARun(file);
    std::filesystem::remove_all(elsewhere.file("专辑"));
    EXPECT_EQ(firstFolderOfARun(), QString::fromStdString(home.file("Music")));
}

// --- Its size ----------------------------------------------------------------------------

// Opens a fresh dialog on a file, runs `look` on it once its folder is listed, then cancels.
void lookAtDialogOn(const std::string& file, std::function<void(QFileDialog&, QTreeView&)> look)
{
    QTimer::singleShot(0, [&] {
        QWidget* box = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (box = QApplication::activeModalWidget()) != nullptr; }, 10000));
        auto* dialog = qobject_cast<QFileDialog*>(box);
        ASSERT_NE(dialog, nullptr);
        auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(details, nullptr);
        EXPECT_TRUE(details->isVisible()) << "the dialog opens in its detail view";
        EXPECT_TRUE(QTest::qWaitFor([&] { return details->model()->rowCount(details->rootIndex()) > 0; }, 10000));
        QTest::qWait(50); // the columns follow the entries listed
        look(*dialog, *details);
        dialog->reject();
    });
    QtFileDialog dialog;
    EXPECT_EQ(dialog.choose(FileDialogKind::save, musicFiles, file), std::nullopt);
}

TEST_F(DialogFolderTest, TheFirstDialogShowsEveryColumnWholeOnA1280By800Screen)
{
    const std::string file = elsewhere.file("一首名字相当长的歌曲（现场版）.mp3");
    std::ofstream(file) << std::string(123456, 'x');
    lookAtDialogOn(file, [](QFileDialog& dialog, QTreeView& details) {
        EXPECT_LE(dialog.frameGeometry().width(), 1280);
        EXPECT_LE(dialog.frameGeometry().height(), 800);
        const QHeaderView& header = *details.header();
        const QAbstractItemView& view = details; // where the size a column's cells need is public
        for (int column = 0; column < header.count(); ++column) {
            const QString name = details.model()->headerData(column, Qt::Horizontal).toString();
            EXPECT_GE(header.sectionSize(column), view.sizeHintForColumn(column)) << name.toStdString();
            EXPECT_GE(header.sectionSize(column), header.sectionSizeHint(column)) << name.toStdString();
        }
        EXPECT_LE(header.length(), details.viewport()->width()) << "no column lies past the view's edge";
    });
}

TEST_F(DialogFolderTest, TheDialogOpensAtTheSizeTheUserLastGaveItWithinTheScreen)
{
    const std::string file = elsewhere.file("歌.mp3");
    std::ofstream(file) << "ID3";
    QSize firstSize;
    lookAtDialogOn(file, [&](QFileDialog& dialog, QTreeView&) {
        firstSize = dialog.size();
        dialog.resize(1100, 700);
    });
    lookAtDialogOn(file, [](QFileDialog& dialog, QTreeView&) {
        EXPECT_EQ(dialog.size(), QSize(1100, 700));
        dialog.resize(1500, 1000); // a larger screen's
    });
    lookAtDialogOn(file, [](QFileDialog& dialog, QTreeView&) {
        EXPECT_LE(dialog.frameGeometry().width(), 1280);
        EXPECT_LE(dialog.frameGeometry().height(), 800);
    });
    QSettings().clear();
    lookAtDialogOn(file, [&](QFileDialog& dialog, QTreeView&) { EXPECT_EQ(dialog.size(), firstSize); });
}

// --- Its language ---------------------------------------------------------------------------

// The row of the detail view that shows `name`.
QModelIndex rowNamed(const QTreeView& details, const QString& name)
{
    const QAbstractItemModel& model = *details.model();
    for (int row = 0; row < model.rowCount(details.rootIndex()); ++row)
        if (const QModelIndex index = model.index(row, 0, details.rootIndex()); index.data().toString() == name)
            return index;
    return {};
}

// Under a locale that is not Chinese (this test runs under C.UTF-8) the detail view speaks
// Chinese as the window does: a folder's type, a file's type and the dates, which screen
// readers read from the model too.
TEST_F(DialogFolderTest, TheDetailViewTellsTypesAndDatesInChinese)
{
    const std::string file = elsewhere.file("歌.mp3");
    std::ofstream(file) << "ID3";
    std::filesystem::create_directory(elsewhere.file("专辑"));
    const QDateTime modified(QDate(2026, 12, 13), QTime(9, 5));
    {
        QFile song(QString::fromStdString(file));
        ASSERT_TRUE(song.open(QIODevice::ReadWrite));
        ASSERT_TRUE(song.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    lookAtDialogOn(file, [&](QFileDialog&, QTreeView& details) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return rowNamed(details, QStringLiteral("专辑")).isValid(); }, 10000));
        const QModelIndex folderRow = rowNamed(details, QStringLiteral("专辑"));
        const QModelIndex songRow = rowNamed(details, QStringLiteral("歌.mp3"));
        ASSERT_TRUE(songRow.isValid());
        constexpr int typeColumn = 2;
        constexpr int dateColumn = 3;
        EXPECT_EQ(folderRow.siblingAtColumn(typeColumn).data().toString(), QStringLiteral("文件夹"));
        EXPECT_EQ(songRow.siblingAtColumn(typeColumn).data().toString(), QStringLiteral("MP3 音频"));
        const QString chineseDate = QLocale(QLocale::Chinese, QLocale::China).toString(modified, QLocale::ShortFormat);
        EXPECT_NE(chineseDate, QLocale::system().toString(modified, QLocale::ShortFormat));
        EXPECT_EQ(songRow.siblingAtColumn(dateColumn).data().toString(), chineseDate); // 2026/12/13 09:05
    });
}

// A kind of file is told in the program's language however the MIME database tags its comments:
// "zh_CN" (shared-mime-info 2.2, Debian 12) or "zh-Hans-CN" (2.4, Debian 13, where Qt 6.8 itself
// finds neither). A user's file of the database without such a comment leaves it to the
// system's ("MP3 音频").
struct KindCase {
    const char* tag;
    const char* shown;
};

class KindTags : public DialogFolderTest, public testing::WithParamInterface<KindCase> {};

TEST_P(KindTags, TheDialogFindsTheKindsCommentInTheProgramsLanguage)
{
    const std::filesystem::path usersKinds =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString() + "/mime/audio";
    std::filesystem::create_directories(usersKinds);
    std::ofstream(usersKinds / "mpeg.xml")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        << "<mime-type xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\" type=\"audio/mpeg\">\n"
        << "  <comment>MP3 audio</comment>\n"
        << "  <comment xml:lang=\"" << GetParam().tag << "\">整段音频</comment>\n"
        << "</mime-type>\n";
    const std::string file = elsewhere.file("歌.mp3");
    std::ofstream(file) << "ID3";
    lookAtDialogOn(file, [&](QFileDialog&, QTreeView& details) {
        const QModelIndex songRow = rowNamed(details, QStringLiteral("歌.mp3"));
        ASSERT_TRUE(songRow.isValid());
        constexpr int typeColumn = 2;
        EXPECT_EQ(songRow.siblingAtColumn(typeColumn).data().toString(), QString::fromUtf8(GetParam().shown));
    });
}

INSTANTIATE_TEST_SUITE_P(MimeDatabases, KindTags,
                         testing::Values(KindCase{"zh_CN", "整段音频"}, KindCase{"zh-Hans-CN", "整段音频"},
                                         KindCase{"fr", "MP3 音频"}));

} // namespace
