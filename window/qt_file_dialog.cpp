// SPDX-License-Identifier: MIT
#include "window/qt_file_dialog.h"

#include "window/qt_file_names.h"
#include "job/file_names.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHash>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTreeView>
#include <QXmlStreamReader>

#include <filesystem>
#include <system_error>

namespace {

// The folder of the last path confirmed in the dialog, as the file system's bytes.
const QString folderKey = QStringLiteral("dialog/folder");
// The size the user last gave the dialog.
const QString sizeKey = QStringLiteral("dialog/size");

// The size of the dialog until the user gives it another: its detail view then shows the
// size, type and date columns whole beside a name column of some forty characters, and the
// dialog fits a 1280x800 screen with room for a panel.
constexpr QSize firstSize{960, 600};
// Room left on the screen for a window manager's frame and title bar around the dialog.
constexpr QSize frameRoom{16, 40};

// Each type as Qt's "音乐文件 (*.mp3)".
QStringList nameFiltersOf(std::span<const FileType> types)
{
    QStringList filters;
    for (const FileType& type : types)
        filters << QString::fromStdString(type.description + " (" + type.pattern + ")");
    return filters;
}

bool isFolder(const std::string& path)
{
    std::error_code ignored;
    return !path.empty() && std::filesystem::is_directory(path, ignored);
}

// Where the first dialog of a run opens: in the folder of the last path confirmed in an
// earlier run, else in the user's music folder, else at home.
QString startingFolder()
{
    const std::string remembered = QSettings().value(folderKey).toByteArray().toStdString();
    if (isFolder(remembered))
        return readableText(remembered);
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty() && QFileInfo(music).isDir())
        return music;
    return QDir::homePath();
}

// The size the user last gave the dialog, else the first size, within the screen's room (a
// smaller screen's than the one it was given on).
QSize openingSize(const QWidget& dialog)
{
    QSize size = QSettings().value(sizeKey).toSize();
    if (!size.isValid())
        size = firstSize;
    if (const QScreen* screen = dialog.screen())
        size = size.boundedTo(screen->availableSize() - frameRoom);
    return size.expandedTo(dialog.minimumSizeHint());
}

// The detail view's size, type and date columns as wide as their contents, whatever Qt's
// own widths (made for English words) or the widths an earlier run left; the name column
// takes the rest. The columns follow the contents as the folder's entries arrive.
void fitColumnsToContents(QFileDialog& dialog)
{
    auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!details)
        return;
    QHeaderView* header = details->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
}

// What the shared MIME database calls a kind of file (its name, "audio/mpeg") in the program's
// language, from the kind's own file there (mime/audio/mpeg.xml); empty where none of those
// files has a comment in that language. Qt's own QMimeType::comment() looks the comments up
// under tags it writes with underscores ("zh_CN"), which shared-mime-info 2.4 (Debian 13) no
// longer uses ("zh-Hans-CN"): there Qt 6.8 words every kind in English. Tags are compared
// with hyphens, as QLocale::uiLanguages() gives them ("zh-Hans-CN", "zh-CN", "zh").
QString kindInTheProgramsLanguage(const QString& kind)
{
    const QStringList languages = QLocale().uiLanguages();
    const QString relative = QStringLiteral("mime/") + kind + QStringLiteral(".xml");
    for (const QString& path : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, relative)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QHash<QString, QString> comments; // by language tag
        for (QXmlStreamReader xml(&file); !xml.atEnd();) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"comment") {
                const QString tag = xml.attributes().value(QStringLiteral("xml:lang")).toString().replace(u'_', u'-');
                comments.insert(tag, xml.readElementText());
            }
        }
        for (const QString& language : languages)
            if (const QString comment = comments.value(language); !comment.isEmpty())
                return comment;
    }
    return {};
}

// The files' kinds and dates in the program's language (QLocale's default), as everything
// else the dialog shows: Qt's file system model words the dates in the system's language ("13
// Dec 2026" under a C locale), and the kinds in English where Qt misses the MIME database's
// translation (see kindInTheProgramsLanguage). The model itself answers so, for screen readers
// too. A file's kind is told by its name, as the dialog's filters choose files.
class DetailsInTheProgramsLanguage : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        // Name, size, type, date modified.
        constexpr int typeColumn = 2;
        constexpr int dateColumn = 3;
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (files && role == Qt::DisplayRole && index.column() == dateColumn)
            return QLocale().toString(files->lastModified(mapToSource(index)), QLocale::ShortFormat);
        if (files && role == Qt::DisplayRole && index.column() == typeColumn && !files->isDir(mapToSource(index)))
            if (const QString kind = kindOf(files->fileInfo(mapToSource(index))); !kind.isEmpty())
                return kind;
        return QIdentityProxyModel::data(index, role);
    }

private:
    // A file's kind in the program's language, each kind read once; empty as above.
    QString kindOf(const QFileInfo& file) const
    {
        const QString kind = QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchExtension).name();
        if (!kinds.contains(kind))
            kinds.insert(kind, kindInTheProgramsLanguage(kind));
        return kinds.value(kind);
    }

    mutable QHash<QString, QString> kinds; // by the kind's name
};

void rememberFolderOf(const std::string& path)
{
    QSettings().setValue(folderKey, QByteArray::fromStdString(std::filesystem::path(path).parent_path().native()));
}

// Qt's file dialog, giving the chosen path as the file system's bytes (see qt_file_names.h).
// Qt lists and checks only the names it can decode; a file or folder whose name it cannot
// decode is chosen by typing the name as the window shows it. So this dialog checks the
// choice itself, by its bytes (refusalOf): the open dialog stays open, with a warning, for a
// file that does not exist, and both dialogs for a folder that does not exist (Qt's save
// dialog would accept a name in it).
class ByteExactFileDialog : public QFileDialog {
public:
    // `proposed`: the path the save dialog proposes, if any, as the file system's bytes.
    explicit ByteExactFileDialog(std::optional<std::string> proposed) : proposed(std::move(proposed)) {}

    const std::string& chosenPath() const { return chosen; }

protected:
    void accept() override
    {
        const QStringList selected = selectedFiles();
        if (selected.isEmpty())
            return;
        if (QFileInfo(selected.first()).isDir()) {
            QFileDialog::accept(); // Qt goes into the folder
            return;
        }
        chosen = bytesOf(selected.first());
        const FileDialogKind kind = acceptMode() == AcceptSave ? FileDialogKind::save : FileDialogKind::open;
        if (const std::optional<std::string> refusal = refusalOf(kind, chosen)) {
            QMessageBox::warning(this, windowTitle(), readableText(*refusal));
            return;
        }
        if (kind == FileDialogKind::save)
            QFileDialog::accept(); // asks before replacing a file
        else
            QDialog::accept();
    }

private:
    // The save dialog takes a new file's name as typed: Qt asks before replacing only the files
    // it lists, so a name must never be matched to one that it does not. The proposed name,
    // confirmed as shown, keeps its own bytes, unless a file that Qt may not have listed has it.
    std::string bytesOf(const QString& selected) const
    {
        if (acceptMode() == AcceptOpen)
            return pathBytes(selected);
        std::error_code ignored;
        if (proposed && selected == readableText(*proposed) && !std::filesystem::exists(*proposed, ignored))
            return *proposed;
        const QFileInfo file(selected);
        return pathBytes(file.absolutePath()) + '/' + QFile::encodeName(file.fileName()).toStdString();
    }

    std::optional<std::string> proposed;
    std::string chosen;
};

} // namespace

std::optional<std::string> QtFileDialog::choose(FileDialogKind kind, std::span<const FileType> types,
                                                const std::optional<std::string>& proposed)
{
    ByteExactFileDialog dialog(proposed);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    // Any file for both: Qt would keep its Open button disabled for a name it cannot list.
    dialog.setAcceptMode(kind == FileDialogKind::open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(nameFiltersOf(types));
    dialog.setProxyModel(new DetailsInTheProgramsLanguage(&dialog));
    if (const std::string& opening = proposed ? *proposed : lastChosen; !opening.empty())
        dialog.selectFile(readableText(opening));
    else
        dialog.setDirectory(startingFolder());
    fitColumnsToContents(dialog);
    const QSize opened = openingSize(dialog);
    dialog.resize(opened);
    const int result = dialog.exec();
    if (dialog.size() != opened) // a size the user gave it
        QSettings().setValue(sizeKey, dialog.size());
    if (result != QDialog::Accepted)
        return std::nullopt;
    lastChosen = dialog.chosenPath();
    rememberFolderOf(lastChosen);
    return lastChosen;
}
