// SPDX-License-Identifier: MIT
#include "window/qt_file_names.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringList>

#include <filesystem>
#include <optional>
#include <system_error>

namespace {

// Bytes that Qt's own decoding of file names gives back unchanged.
bool isQtText(const QByteArray& bytes)
{
    return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

QString readablePart(const QByteArray& part)
{
    if (isQtText(part))
        return QFile::decodeName(part);
    QStringDecoder gb18030("GB18030");
    return gb18030.isValid() ? QString(gb18030(part)) : QFile::decodeName(part);
}

bool exists(const QByteArray& path)
{
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(path.toStdString(), ignored));
}

// One part of a path. `folder` holds the bytes before it, its slash included: empty for the
// first part of a relative path.
QByteArray partBytes(const QByteArray& folder, const QString& part)
{
    const QByteArray encoded = QFile::encodeName(part);
    if (part.isEmpty() || exists(folder + encoded))
        return encoded;
    std::optional<QByteArray> match;
    std::error_code unreadable; // an unreadable folder has no entries to match
    for (const auto& entry :
         std::filesystem::directory_iterator(folder.isEmpty() ? "." : folder.toStdString(), unreadable)) {
        const QByteArray name = QByteArray::fromStdString(entry.path().filename().native());
        if (readablePart(name) != part)
            continue;
        if (match)
            return encoded; // two entries read alike: neither is meant more than the other
        match = name;
    }
    return match.value_or(encoded);
}

} // namespace

QString readableText(const std::string& bytes)
{
    QStringList parts;
    for (const QByteArray& part : QByteArray::fromStdString(bytes).split('/'))
        parts << readablePart(part);
    return parts.join(QLatin1Char('/'));
}

std::string pathBytes(const QString& path)
{
    QByteArray bytes;
    const QStringList parts = path.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            bytes += '/';
        const QByteArray part = partBytes(bytes, parts[i]);
        bytes += part;
    }
    return bytes.toStdString();
}
