// SPDX-License-Identifier: MIT
#pragma once

#include "document/designerdocument.h"

#include <QHash>
#include <QStringList>

class TProgressLine;

// Shows the reading of a plan archive on a progress line: the share of the archive's plan
// documents finished and the rows read so far. Every plan then goes on to next (not owned, may
// be null), the command's own sink.
class TPlanProgress : public TPlanSink
{
public:
    TPlanProgress(TProgressLine &line, TPlanSink *next = nullptr);

    // Starts the reading step of the command's files: the percent counts the plan documents of
    // the first local ".zip" among them.
    void Begin(const QStringList &files);
    void PlanFinished(TPlanTree &tree, TPlanNode *top) override;
    // Counts a plan finished elsewhere, with the nodes it had below its top then; the plan goes
    // on to no sink.
    void Count(const TPlanNode *top, qint64 nodesBelow);

    // The rows of the plans read so far, and those below one plan's top as it was read.
    qint64 Rows() const { return m_rows; }
    qint64 RowsOf(const TPlanNode *top) const { return m_planRows.value(top); }

private:
    TProgressLine &m_line;
    TPlanSink *m_next;
    qint64 m_plans = 0;
    qint64 m_rows = 0;
    QHash<const TPlanNode *, qint64> m_planRows;
};
