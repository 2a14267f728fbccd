// SPDX-License-Identifier: MIT
#include "commandsupport/planprogress.h"

#include "archive/zipreader.h"
#include "commandsupport/progressline.h"
#include "plan/plantree.h"
#include "util/errors.h"
#include "util/stream.h"

#include <QFileInfo>

namespace {
// The plan documents of the archive, or 0 when it cannot be read (opening it reports why).
qint64 planDocuments(const QString &path)
{
    try {
        TFileStream stream(path, TFileStream::fmOpenRead);
        const TZipReader zip(stream, path);
        qint64 count = 0;
        // Folders and entries with other endings do not count, so the total matches only what can
        // be a plan document.
        for (const TZipReader::Entry &entry : zip.Entries())
            if (!entry.isFolder && entry.name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
                ++count;
        return count;
    } catch (const Exception &) {
        return 0;
    }
}
} // namespace

TPlanProgress::TPlanProgress(TProgressLine &line, TPlanSink *next) : m_line(line), m_next(next) {}

void TPlanProgress::Begin(const QStringList &files)
{
    qint64 total = 0;
    // Counting opens the archive an extra time, so it is done only when a line is shown. Otherwise
    // the total stays 0.
    if (m_line.Active()) {
        for (const QString &file : files) {
            if (file.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) {
                if (QFileInfo(file).isFile())
                    total = planDocuments(file);
                // The search ends at the first ".zip" even when that is no local file.
                break;
            }
        }
    }
    m_line.Begin(QStringLiteral("reading"), total);
}

void TPlanProgress::PlanFinished(TPlanTree &tree, TPlanNode *top)
{
    // Counted before the plan goes on, because a sink may take the nodes below top out of the
    // tree.
    Count(top, TPlanTree::NodesBelow(top));
    if (m_next)
        m_next->PlanFinished(tree, top);
}

void TPlanProgress::Count(const TPlanNode *top, qint64 nodesBelow)
{
    // The top is a row as well: 4 nodes below it make 5 rows.
    const qint64 rows = nodesBelow + 1;
    m_rows += rows;
    m_planRows.insert(top, rows);
    m_line.Update(++m_plans, m_rows);
}
