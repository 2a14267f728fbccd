// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cctype>

namespace apptest {

// The resident size of this process's mappings of path, in bytes (from /proc/self/smaps);
// -1 when the system does not tell.
inline qint64 MappedResidentBytes(const QString &path)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray target = QFile::encodeName(QFileInfo(path).canonicalFilePath());
    qint64 total = 0;
    bool inside = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        if (!line.isEmpty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
            line.contains('-') && !line.startsWith("Rss"))
            inside = line.endsWith(target);
        else if (inside && line.startsWith("Rss:"))
            total += line.mid(4).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return total;
}

} // namespace apptest
