// SPDX-License-Identifier: MIT
#pragma once

#include "comparison/snapshotcomparison.h"
#include "document/resultdistribution.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class TDesignerDocument;
class TPlanNode;

// The comparison the window shows: the older snapshot read beside the open document, asked
// through the comparison core (the one the headless compare asks) for the texts and directions
// of the change columns, the marks of new and gone plans, the changed rows, and the older
// distribution of a node for the results panel.
class TWindowComparison
{
public:
    // Reads the older snapshot at path and compares the open document with it; raises the
    // reader's Exception when the file cannot be read completely.
    static std::unique_ptr<TWindowComparison> Compare(const TDesignerDocument &document,
                                                      const QString &olderPath);

    const QString &OlderPath() const { return m_olderPath; }
    const TSnapshotComparison &Core() const { return m_core; }

    // Plans came or went, or the tree was grouped anew: the plans are matched again (also
    // done when first asked after MarkStale).
    void Rematch();
    void MarkStale()
    {
        m_stale = true;
        m_keys.clear();
    }
    // The tree is about to change: the keys kept for its nodes are let go.
    void ForgetKeys() { m_keys.clear(); }

    // The change columns: 0 result, 1 pronunciation, 2 time.
    QString Text(const TPlanNode *node, int column) const;
    // 1 a rise, -1 a fall, 0 no change or none shown.
    int Sign(const TPlanNode *node, int column) const;
    // The change by which a plan sorts; invalid when the row shows none.
    QVariant SortValue(const TPlanNode *node, int column) const;
    // The marks of the row ("new plan, newly done"), and on a group row the plans gone from it.
    QString Hint(const TPlanNode *node) const;
    // The mark drawn in the row's name cell: "new" on a new plan, "1 gone" on a group row that
    // lost plans; its direction (1 new, -1 gone).
    QString Mark(const TPlanNode *node) const;
    int MarkSign(const TPlanNode *node) const;
    // Whether the row changed since the older snapshot (a value or a mark).
    bool Changed(const TPlanNode *node) const;

    int NewPlanCount() const;
    int GonePlanCount() const { return int(m_core.GonePlans().size()); }
    // The gone plans as "learner (course)".
    QStringList GonePlanNames() const;

    // The distribution of node in the older snapshot, counted as the results panel counts the
    // node's own: over the learners at its place, over the plans of a group, or over the units
    // of a plan. Nothing when the older snapshot has neither.
    std::optional<TResultDistribution> Before(const TPlanNode *node, TResultMeasure measure) const;

private:
    TWindowComparison(const TDesignerDocument &document, TOlderSnapshot older,
                      const QString &olderPath);
    static TOlderSnapshot readSnapshot(const QString &path);
    TNodeChange changeOf(const TPlanNode *node) const;
    // The row key of node: from its parent's kept key when there is one (a walk from the top
    // down, as filtering and painting go), else by walking up.
    TSnapshotComparison::RowKey keyOf(const TPlanNode *node) const;
    void freshen() const;
    // The gone plans by the folded key of the group they would stand in now.
    void placeGonePlans();
    QString planName(int olderPlan) const;
    std::optional<TResultDistribution> beforeOverUnits(const TPlanNode *top,
                                                       TResultMeasure measure) const;
    std::optional<TResultDistribution> beforeOfGroup(const TPlanNode *group,
                                                     TResultMeasure measure) const;

    const TDesignerDocument &m_document; // not owned
    mutable TSnapshotComparison m_core;
    QString m_olderPath;
    QHash<QString, QList<int>> m_goneByGroup;
    mutable bool m_stale = false;
    // The keys of inner rows asked for, so that their children are keyed by one lookup.
    mutable QHash<const TPlanNode *, TSnapshotComparison::RowKey> m_keys;
};
