#include "window/qt_file_dialog.h"

#include "window/qt_file_names.h"
#include "job/texts.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <filesystem>

namespace {

// Each type as Qt's "音乐文件 (*.mp3)".
QStringList nameFiltersOf(std::span<const FileType> types)
{
    QStringList filters;
    for (const FileType& type : types)
        filters << QString::fromStdString(type.description + " (" + type.pattern + ")");
    return filters;
}

// Qt's file dialog, giving the chosen path as the file system's bytes (see qt_file_names.h).
// Qt lists and checks only the names it can decode; a file or folder whose name it cannot
// decode is chosen by typing the name as the window shows it. So this dialog checks the
// choice itself, by its bytes: the open dialog stays open, with a warning, for a file that
// does not exist, and both dialogs for a folder that does not exist (Qt's save dialog would
// accept a name in it).
class ByteExactFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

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
        const std::filesystem::path path(chosen);
        std::error_code ignored;
        if (!std::filesystem::is_directory(path.parent_path(), ignored)) {
            refuse(texts::refusedMissingFolder, path.parent_path());
            return;
        }
        if (acceptMode() == AcceptSave) {
            QFileDialog::accept(); // asks before replacing a file
            return;
        }
        // Any existing file but a folder: whether it can be played is the player's to find out.
        if (!std::filesystem::exists(path, ignored) || std::filesystem::is_directory(path, ignored)) {
            refuse(texts::refusedMissingFile, path);
            return;
        }
        QDialog::accept();
    }

private:
    // The save dialog takes a new file's name as typed: Qt asks before replacing only the files
    // it lists, so a name must never be matched to one that it does not.
    std::string bytesOf(const QString& selected) const
    {
        if (acceptMode() == AcceptOpen)
            return pathBytes(selected);
        const QFileInfo file(selected);
        return pathBytes(file.absolutePath()) + '/' + QFile::encodeName(file.fileName()).toStdString();
    }

    void refuse(const char* reason, const std::filesystem::path& path)
    {
        QMessageBox::warning(this, windowTitle(),
                             QString::fromUtf8(reason) + QLatin1Char('\n') + readableText(path.native()));
    }

    std::string chosen;
};

} // namespace

std::optional<std::string> QtFileDialog::choose(FileDialogKind kind, std::span<const FileType> types)
{
    ByteExactFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    // Any file for both: Qt would keep its Open button disabled for a name it cannot list.
    dialog.setAcceptMode(kind == FileDialogKind::open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(nameFiltersOf(types));
    if (!lastChosen.empty())
        dialog.selectFile(readableText(lastChosen));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    lastChosen = dialog.chosenPath();
    return lastChosen;
}
