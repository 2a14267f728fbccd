// SPDX-License-Identifier: MIT
#pragma once

#include "document/nodeplaces.h"
#include "document/resultdistribution.h"

#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class TDesignerDocument;
class TNodeProxy3;
class TPlanNode;
struct TPlanRecord;
class TPlanSink;

// What one row showed in a snapshot, as far as a comparison needs it: the shown content and
// pronunciation results (percent, -1 when the cell shows none or "n/a"), the time spent in
// seconds, and whether the row was done and whether it was started (shows a result or time).
struct TShownRow
{
    // The raw totals behind the shown results (sum, result count, available count), as the
    // results panel's distributions take them; a count of -1 is "n/a".
    qint64 contentSum = 0;
    qint64 pronunciationSum = 0;
    qint32 contentCount = 0;
    qint32 contentAvailable = 0;
    qint32 pronunciationCount = 0;
    qint32 pronunciationAvailable = 0;

    qint16 content = -1;
    qint16 pronunciation = -1;
    qint32 elapsed = 0;
    bool done = false;
    bool started = false;

    // The values the tree shows for node now (its totals for an inner node).
    static TShownRow Of(const TNodeProxy3 &node);
};

// How one shown row of the newer tree changed since the older snapshot.
struct TNodeChange
{
    enum Flag : quint8 {
        NewlyDone = 1,    // done now, not done before
        NewlyStarted = 2, // shows a result or time now, showed neither before
        Lowered = 4,      // a shown result fell or vanished, or the row is no longer done
        NewNode = 8,      // the place (course + ID path) is only in the newer plan
        NewPlan = 16,     // the row is the top node of a plan only in the newer snapshot
    };

    // False when the row has nothing to be compared with: a row of a new plan below its top, a
    // group that the older snapshot does not have, a node outside the plans. Such a row shows
    // empty changes (a new plan's top still carries NewPlan).
    bool compared = false;
    // Points of the shown percent (newer - older); empty when either side shows none.
    std::optional<int> content;
    std::optional<int> pronunciation;
    // Seconds added (newer - older; may be negative after a reset); empty when not compared.
    std::optional<qint64> elapsed;
    quint8 flags = 0;

    bool Has(Flag flag) const { return flags & flag; }
    // Whether anything changed: a change of a shown value or any flag.
    bool IsChange() const;
};

// The older of two snapshots of plans, held compactly: per plan its identity (entry name,
// learner, course, learner name as shown) and, per row of the plan (keyed by place = course +
// ID path), the values of TShownRow; per group key the group's shown values in both groupings.
// Built from plans as the document reads them; the document's tree is not kept.
class TOlderSnapshot
{
public:
    struct Plan
    {
        QString entryName;
        QString userName;    // the learner (`UserName`)
        QString course;      // the `Name` of the plan's top node
        QString learnerName; // as the tree shows the learner (the key when grouped by users)
        TShownRow top;
        int topType = 0;   // the node type of the plan's top node
        int entryRank = 0; // how many plans of the snapshot carry the same entry name, 1 = unique
    };

    TOlderSnapshot();
    ~TOlderSnapshot();
    TOlderSnapshot(TOlderSnapshot &&) noexcept;
    TOlderSnapshot &operator=(TOlderSnapshot &&) noexcept;

    // Reads an archive (.zip, also the backup "NAME.zip.bak" that saving leaves beside it) or a
    // plan document (.xml) with a document of its own, as the window reads it (each plan completed
    // against its course), keeps what the comparison needs and lets the document go. Messages go
    // through the message service; a file that cannot be read completely raises an Exception naming
    // it (EAbort when the reason was shown already). observer (not owned, may be null) sees every
    // finished plan first, as a progress line does.
    static TOlderSnapshot Read(const QString &path, TPlanSink *observer = nullptr);
    // The same with the plans of an archive read ahead and finished by that many worker threads
    // (0: all on the calling thread); the snapshot does not depend on it.
    static TOlderSnapshot Read(const QString &path, TPlanSink *observer, int workers);
    // The workers the setting "Compare/WorkerThreads" asks for (as the export's setting is
    // read); what Read uses without a count.
    static int ConfiguredWorkers();
    // Takes the snapshot of an open document: its plans and, when it is grouped, the group
    // values of both groupings (made on copies of the plans' top nodes; the tree is left as
    // it is).
    static TOlderSnapshot Capture(const TDesignerDocument &doc);

    const std::vector<Plan> &Plans() const { return m_plans; }
    const TNodePlaces &Places() const { return m_places; }
    // The row of plan at place; nothing when the plan has no node there.
    const TShownRow *Row(int plan, quint32 place) const;
    // All rows at place with the plans they belong to, in plan order (the "before"
    // distribution of a node).
    struct PlacedRow
    {
        int plan;
        TShownRow row;
    };
    std::span<const PlacedRow> RowsAt(quint32 place) const;
    // The distribution of a measure at place over the snapshot's learners, as the results
    // panel computes it for the open tree (a learner's plans taken together).
    TResultDistribution DistributionAt(quint32 place,
                                       TResultMeasure measure = TResultMeasure::Content) const;
    // The learner of a plan (a number; plans of one learner name, without case, share it).
    int LearnerOf(int plan) const { return m_learnerOfPlan[size_t(plan)]; }
    // The shown values of the group with that key (compared without case) in a grouping (1 by
    // users, 2 by courses); nothing when there was no such group.
    const TShownRow *Group(int groupMode, const QString &key) const;
    // Bytes held, for the memory budget.
    qint64 HeldBytes() const;

private:
    class Builder;
    TNodePlaces m_places;
    std::vector<Plan> m_plans;
    std::vector<std::vector<PlacedRow>> m_rowsAt; // the rows of each place, in plan order
    std::vector<int> m_learnerOfPlan;
    QHash<QString, TShownRow> m_groups[2]; // by folded key; [0] by users, [1] by courses
};

// The comparison of an older snapshot with the newer document (the open tree): matches their
// plans and answers, for every shown row of the newer tree, how it changed. Plans match by
// entry name when it is unique in both snapshots, else by learner (`UserName`) and course (the
// top node's `Name`, both without case) when that pair is unique in both (a plan document opened
// alone is one plan, its entry name the file's name); nodes match by place
// as the results panel matches them. Values of the newer tree are read when asked, so edits
// show at once; call Rematch after plans were added or removed. A group row compares the
// group's own shown totals with those of the older group of the same key in the current
// grouping; a folder or plan row its own totals, never a sum of changes. The headless compare
// and the window's Δ columns both ask this class.
class TSnapshotComparison
{
public:
    // newer is not owned and must outlive the comparison.
    TSnapshotComparison(const TDesignerDocument &newer, TOlderSnapshot older);

    void Rematch();
    const TOlderSnapshot &Older() const { return m_older; }

    // The older plan matched with the newer plan whose top node is top; -1 for a new plan or a
    // node that is no plan top.
    int OlderPlanOf(const TPlanNode *top) const;
    bool IsNewPlan(const TPlanNode *top) const;
    // The older plans no newer plan matched, in their order.
    const std::vector<int> &GonePlans() const { return m_gonePlans; }
    // The group key of an older plan in a grouping (1 users, 2 courses).
    QString GroupKeyOf(int olderPlan, int groupMode) const;

    // The key of a row for walking a tree from the top down: the newer plan's top it lies in
    // (null outside plans), the matched older plan (-1) and its place in the older snapshot
    // (nothing when the older snapshot has no such place).
    struct RowKey
    {
        const TPlanNode *top = nullptr;
        int olderPlan = -1;
        std::optional<quint32> place;
    };
    // The key of any node, found by walking up from it (cost: its depth).
    RowKey KeyOf(const TPlanNode *node) const;
    // The key of child from the key of its parent (cost: one lookup).
    RowKey ChildKey(const RowKey &parent, const TPlanNode *child) const;

    // How node changed; key is KeyOf(node) or made with ChildKey.
    TNodeChange ChangeOf(const TPlanNode *node, const RowKey &key) const;
    TNodeChange ChangeOf(const TPlanNode *node) const { return ChangeOf(node, KeyOf(node)); }

    // What changed in one plan of the newer tree (top: its top node).
    struct PlanSummary
    {
        int newlyDone = 0;    // exercises (leaves) newly done
        int newlyStarted = 0; // exercises newly started
        int lowered = 0;      // exercises whose result was lowered
        qint64 timeAdded = 0; // the plan's time added, seconds
        bool olderDone = false;
        bool isNew = false;
    };
    PlanSummary SummaryOf(const TPlanNode *top) const;
    // Whether a plan stalled: it is matched, the older one was not done, and fewer than
    // exercises of it were newly done.
    static bool IsStalled(const PlanSummary &summary, int exercises);

    // The texts of the change columns, as the CSV and the window show them: "+20", "-5", "0"
    // and empty; time as "+0:20" / "-1:02:03" in the tree's time format; the marks joined by
    // ", " ("new plan", "new node", "newly done", "newly started", "lowered").
    static QString ResultDeltaText(const std::optional<int> &delta);
    static QString TimeDeltaText(const std::optional<qint64> &seconds);
    static QString MarksText(const TNodeChange &change);
    // The same texts appended as UTF-8, for writing many rows without making strings.
    static void AppendResultDeltaText(std::string &out, const std::optional<int> &delta);
    static void AppendTimeDeltaText(std::string &out, const std::optional<qint64> &seconds);
    static void AppendMarksText(std::string &out, const TNodeChange &change);
    // The marks of a gone plan's row.
    static QString GoneMarksText() { return QStringLiteral("gone plan"); }

    // Column captions of the change columns.
    static QString ResultColumnName() { return QStringLiteral("\u0394 Result"); }
    static QString PronunciationColumnName() { return QStringLiteral("\u0394 Pronunciation"); }
    static QString TimeColumnName() { return QStringLiteral("\u0394 Time"); }
    static QString MarksColumnName() { return QStringLiteral("Change"); }

private:
    TNodeChange compare(const TShownRow &now, const TShownRow *before) const;
    const TShownRow *olderGroup(const TPlanNode *node) const;

    const TDesignerDocument &m_newer; // not owned
    TOlderSnapshot m_older;
    QHash<const TPlanNode *, int> m_olderOfTop; // newer plan top -> older plan, -1 when new
    std::vector<int> m_gonePlans;
};
