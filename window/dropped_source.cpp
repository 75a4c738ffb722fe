// SPDX-License-Identifier: MIT
#include "window/dropped_source.h"

#include "job/file_names.h"

#include <QByteArray>
#include <QList>
#include <QMimeData>

#include <filesystem>
#include <system_error>

namespace {

const QString uriListType = QStringLiteral("text/uri-list");

// The URIs of a text/uri-list: one a line, lines that start with '#' are comments.
QList<QByteArray> urisOf(const QByteArray& list)
{
    QList<QByteArray> uris;
    for (const QByteArray& line : list.split('\n')) {
        const QByteArray uri = line.trimmed();
        if (!uri.isEmpty() && !uri.startsWith('#'))
            uris << uri;
    }
    return uris;
}

// The path of a local file's URI ("file:///music/a%20b.mp3", "file://localhost/..."), its
// escapes decoded to the very bytes they stand for. Decoded by hand: QUrl would give the path
// as text, which cannot hold a name that is not UTF-8.
std::optional<std::string> localPathOf(const QByteArray& uri)
{
    static const QByteArray scheme = "file://";
    if (!uri.startsWith(scheme))
        return std::nullopt;
    QByteArray rest = uri.mid(scheme.size());
    if (rest.startsWith("localhost/"))
        rest = rest.mid(qsizetype(sizeof "localhost") - 1);
    if (!rest.startsWith('/'))
        return std::nullopt; // a file on another host
    return QByteArray::fromPercentEncoding(rest).toStdString();
}

bool isRegularFile(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

} // namespace

std::optional<std::string> droppedSource(const QMimeData& drop)
{
    if (!drop.hasFormat(uriListType))
        return std::nullopt;
    const QList<QByteArray> uris = urisOf(drop.data(uriListType));
    if (uris.size() != 1)
        return std::nullopt;
    const std::optional<std::string> path = localPathOf(uris.first());
    if (!path || !hasMp3Extension(*path) || !isRegularFile(*path))
        return std::nullopt;
    return path;
}
