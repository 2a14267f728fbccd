// SPDX-License-Identifier: MIT
#include "tables/tablesource_p.h"

#include "util/sharedfilestream.h"

#include <QDir>
#include <QFileInfo>

#include "baggage/baggage.h"
#include "tables/atable.h"

namespace TableSource {

namespace {

// A table reads the container it was given; it never falls back to another course's.
TBaggage &containerOf(TBaggage *baggage)
{
    if (!baggage)
        throw ETableError(QStringLiteral("TATable.Open: No baggage container!"));
    return *baggage;
}

} // namespace

bool ItemExists(TBaggage *baggage, const QString &path)
{
    return containerOf(baggage).FileExists(path);
}

std::unique_ptr<TStream> CreateItemStream(TBaggage *baggage, const QString &path)
{
    // An item of a remote baggage is downloaded whole in one request in the background and
    // kept in the URL cache, so that record by record reading costs no request per field, and
    // the next run reads the cached copy. The container drops both options for local items.
    return containerOf(baggage).CreateStream(path, TBaggageStreamOption::ReadAhead |
                                                       TBaggageStreamOption::CacheAfterRead);
}

QString ResolveExternalFile(const QString &path)
{
    QString normal = path;
    normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QFileInfo(normal).isFile())
        return normal;
    // Walk the components, each matched exactly or else case-insensitively.
    const bool absolute = normal.startsWith(QLatin1Char('/'));
    QString current = absolute ? QStringLiteral("/") : QString();
    const QStringList parts = normal.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QDir dir(current.isEmpty() ? QStringLiteral(".") : current);
        QString next = dir.exists(part) ? part : QString();
        if (next.isEmpty()) {
            const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden |
                                                      QDir::System | QDir::NoDotAndDotDot);
            for (const QString &entry : entries)
                if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                    next = entry;
                    break;
                }
        }
        if (next.isEmpty())
            return {};
        current = current.isEmpty() ? next : QDir(current).filePath(next);
    }
    return QFileInfo(current).isFile() ? current : QString();
}

std::unique_ptr<TStream> OpenExternalFile(const QString &path)
{
    // Mapped: a move to a record costs a copy instead of a system call. A key search touches
    // pages all over the file; giving regions back between its probes would double its cost.
    return std::make_unique<TSharedFileStream>(
        std::make_shared<const TSharedFileHandle>(path, TSharedFileHandle::WholeFile), true);
}

} // namespace TableSource
