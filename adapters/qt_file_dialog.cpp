#include "adapters/qt_file_dialog.h"

#include "cutting/file_types.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

// "音乐文件|*.mp3" becomes Qt's "音乐文件 (*.mp3)".
QStringList nameFiltersOf(const std::string& filter)
{
    QStringList filters;
    for (const FileType& type : fileTypesOf(filter))
        filters << QString::fromStdString(type.description + " (" + type.pattern + ")");
    return filters;
}

// Qt's save dialog would accept a name in a folder that does not exist; this one warns and
// stays open, as it does for a missing file in the open dialog.
class ExistingFolderDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

protected:
    void accept() override
    {
        const QStringList chosen = selectedFiles();
        if (!chosen.isEmpty() && !QFileInfo(chosen.first()).absoluteDir().exists()) {
            QMessageBox::warning(this, windowTitle(),
                                 QStringLiteral("文件夹不存在：\n%1").arg(QFileInfo(chosen.first()).absolutePath()));
            return;
        }
        QFileDialog::accept();
    }
};

} // namespace

bool QtFileDialog::run()
{
    ExistingFolderDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (type == open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    }
    dialog.setNameFilters(nameFiltersOf(filter));
    if (!name.empty())
        dialog.selectFile(QString::fromStdString(name));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    name = dialog.selectedFiles().first().toStdString();
    return true;
}
