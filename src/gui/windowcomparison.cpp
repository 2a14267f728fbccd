// SPDX-License-Identifier: MIT
#include "gui/windowcomparison.h"

#include "document/designerdocument.h"
#include "plan/nodeproxy3.h"
#include "plan/vexanodetype.h"
#include "util/errors.h"

#include <QCoreApplication>
#include <algorithm>

namespace {
// Answers what changed between the open document and an older snapshot, for the rows, marks and
// results panel of the window. Compare reads the snapshot, and the core matches its plans with the
// document's. Questions about a row go through changeOf, which builds on keyOf and the keys kept
// in m_keys, while marks of gone plans come from m_goneByGroup. Both depend on the current
// matching, so a stale comparison is matched again by freshen before they are read. Before takes
// one of three routes, for a group row, a plan's top row or a row inside a plan.
bool isGroupRow(const TPlanNode *node)
{
    return !node->Parent() && node->Proxy()->VexaNodeType() == inRoot;
}

// Adds an older row's totals of a measure to a learner's or a unit's totals, as the results
// panel adds a node's.
void addRow(TResultDistribution::Totals &totals, const TShownRow &row, TResultMeasure measure)
{
    // The measure selects sum, count and available; elapsed and done are the same for both
    // measures.
    const bool content = measure == TResultMeasure::Content;
    totals.Add(content ? row.contentSum : row.pronunciationSum,
               content ? row.contentCount : row.pronunciationCount,
               content ? row.contentAvailable : row.pronunciationAvailable, row.elapsed, row.done);
}
} // namespace

std::unique_ptr<TWindowComparison> TWindowComparison::Compare(const TDesignerDocument &document,
                                                              const QString &olderPath)
{
    // The snapshot is read before the object is made, so a failed read leaves no half-built
    // comparison. The constructor is private, hence new instead of make_unique.
    return std::unique_ptr<TWindowComparison>(
        new TWindowComparison(document, readSnapshot(olderPath), olderPath));
}

TOlderSnapshot TWindowComparison::readSnapshot(const QString &path)
{
    // A file of another kind would be passed over by the reader, and every plan would look
    // new: it is refused instead. The copy that saving keeps ("plans.zip.bak") is an archive.
    const auto endsWith = [&path](const char *suffix) {
        return path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
    };
    // Case does not matter, so "PLANS.ZIP" passes, but "plans.xml.bak" is refused.
    if (!endsWith(".zip") && !endsWith(".xml") && !endsWith(".zip.bak"))
        throw Exception(QStringLiteral("Unsupported file extension!"));
    return TOlderSnapshot::Read(path);
}

TWindowComparison::TWindowComparison(const TDesignerDocument &document, TOlderSnapshot older,
                                     const QString &olderPath)
    : m_document(document), m_core(document, std::move(older)), m_olderPath(olderPath)
{
    placeGonePlans();
}

void TWindowComparison::Rematch()
{
    // The kept keys come from the previous matching and must not be used with the new one.
    m_keys.clear();
    m_core.Rematch();
    placeGonePlans();
    // Cleared last: if matching throws, a stale comparison stays stale and the next question tries
    // again.
    m_stale = false;
}

// Delays the matching until an answer is needed, so several MarkStale calls in a row cost one
// rematch. A method that reads m_core, m_keys or m_goneByGroup has to come through here first.
void TWindowComparison::freshen() const
{
    if (m_stale)
        const_cast<TWindowComparison *>(this)->Rematch();
}

void TWindowComparison::placeGonePlans()
{
    m_goneByGroup.clear();
    const int mode = m_document.GroupMode();
    // In other modes the map stays empty, so no row is marked as having lost plans.
    if (mode != 1 && mode != 2)
        return;
    // The key is case-folded, and the lookups fold the group row's name the same way, so "Group A"
    // and "group a" share one list.
    for (int plan : m_core.GonePlans())
        m_goneByGroup[m_core.GroupKeyOf(plan, mode).toCaseFolded()].append(plan);
}

TSnapshotComparison::RowKey TWindowComparison::keyOf(const TPlanNode *node) const
{
    const TPlanNode *parent = node->Parent();
    const auto kept = parent ? m_keys.constFind(parent) : m_keys.constEnd();
    const TSnapshotComparison::RowKey key =
        kept != m_keys.constEnd() ? m_core.ChildKey(*kept, node) : m_core.KeyOf(node);
    // Leaves are not kept, since no child will ask for their key. The map holds bare node
    // pointers, so it must be emptied before nodes go away, or a new node at the same address
    // would find an old key.
    if (node->ChildCount() > 0)
        m_keys.insert(node, key);
    return key;
}

TNodeChange TWindowComparison::changeOf(const TPlanNode *node) const
{
    // Must precede keyOf: a rematch empties m_keys, and a key made before it would belong to the
    // old matching.
    freshen();
    return m_core.ChangeOf(node, keyOf(node));
}

QString TWindowComparison::Text(const TPlanNode *node, int column) const
{
    const TNodeChange change = changeOf(node);
    switch (column) {
    case 0:
        return TSnapshotComparison::ResultDeltaText(change.content);
    case 1:
        return TSnapshotComparison::ResultDeltaText(change.pronunciation);
    case 2:
        return TSnapshotComparison::TimeDeltaText(change.elapsed);
    default:
        return {};
    }
}

int TWindowComparison::Sign(const TPlanNode *node, int column) const
{
    const QVariant value = SortValue(node, column);
    // A row without a value gets 0, the same as a row whose value did not change.
    if (!value.isValid())
        return 0;
    const double delta = value.toDouble();
    return delta > 0 ? 1 : delta < 0 ? -1 : 0;
}

QVariant TWindowComparison::SortValue(const TPlanNode *node, int column) const
{
    const TNodeChange change = changeOf(node);
    switch (column) {
    case 0:
        // A change of exactly 0 is still a valid value; only a missing one gives an invalid
        // QVariant.
        return change.content ? QVariant(*change.content) : QVariant();
    case 1:
        return change.pronunciation ? QVariant(*change.pronunciation) : QVariant();
    case 2:
        return change.elapsed ? QVariant(*change.elapsed) : QVariant();
    default:
        return {};
    }
}

QString TWindowComparison::planName(int olderPlan) const
{
    // The index refers to the older snapshot's plans, not to the document's, and must be in range.
    const TOlderSnapshot::Plan &plan = m_core.Older().Plans()[size_t(olderPlan)];
    const QString learner = plan.learnerName.isEmpty() ? plan.userName : plan.learnerName;
    return QStringLiteral("%1 (%2)").arg(learner, plan.course);
}

QStringList TWindowComparison::GonePlanNames() const
{
    freshen();
    QStringList names;
    for (int plan : m_core.GonePlans())
        names << planName(plan);
    return names;
}

QString TWindowComparison::Hint(const TPlanNode *node) const
{
    // changeOf also freshens, so the gone plans read below belong to the current matching.
    QString hint = TSnapshotComparison::MarksText(changeOf(node));
    if (isGroupRow(node)) {
        const QList<int> gone = m_goneByGroup.value(node->Proxy()->Name().toCaseFolded());
        QStringList names;
        for (int plan : gone)
            names << planName(plan);
        if (!names.isEmpty()) {
            if (!hint.isEmpty())
                hint += QLatin1Char('\n');
            hint += QCoreApplication::translate("TWindowComparison",
                                                "Gone since the older snapshot: %1")
                        .arg(names.join(QStringLiteral(", ")));
        }
    }
    return hint;
}

QString TWindowComparison::Mark(const TPlanNode *node) const
{
    freshen();
    // New is tested first and wins over a count of gone plans.
    if (m_core.IsNewPlan(node))
        return QCoreApplication::translate("TWindowComparison", "new");
    if (isGroupRow(node)) {
        const qsizetype gone = m_goneByGroup.value(node->Proxy()->Name().toCaseFolded()).size();
        if (gone > 0)
            return QCoreApplication::translate("TWindowComparison", "%1 gone").arg(gone);
    }
    return {};
}

int TWindowComparison::MarkSign(const TPlanNode *node) const
{
    freshen();
    // Once a new plan is ruled out, a mark that is not empty can only be the gone count, hence -1.
    return m_core.IsNewPlan(node) ? 1 : Mark(node).isEmpty() ? 0 : -1;
}

bool TWindowComparison::Changed(const TPlanNode *node) const
{
    // The mark counts on its own: a group row whose values are equal is still changed when a plan
    // left it.
    return changeOf(node).IsChange() || !Mark(node).isEmpty();
}

int TWindowComparison::NewPlanCount() const
{
    freshen();
    int count = 0;
    for (const TPlanRecord &plan : m_document.Plans())
        count += m_core.IsNewPlan(plan.top);
    return count;
}

std::optional<TResultDistribution> TWindowComparison::Before(const TPlanNode *node,
                                                             TResultMeasure measure) const
{
    freshen();
    // Group rows are handled before a key is asked for, as they stand above the plans and have no
    // plan of their own.
    if (isGroupRow(node))
        return beforeOfGroup(node, measure);
    const TSnapshotComparison::RowKey key = m_core.KeyOf(node);
    if (!key.top)
        return std::nullopt;
    if (key.top == node)
        return beforeOverUnits(node, measure);
    // Every learner of the older snapshot at the node's place, whatever plan the node's own
    // plan matched (a new plan's nodes have places the older plans had).
    const TOlderSnapshot &older = m_core.Older();
    const std::optional<quint32> place =
        older.Places().Find(node, [&key](const TPlanNode *up) { return up == key.top; });
    // A place the older snapshot lacks gives a distribution over no learners, which differs from
    // the nullopt returned when there is nothing to compare.
    if (!place)
        return TResultDistribution::FromTotals({});
    return older.DistributionAt(*place, measure);
}

std::optional<TResultDistribution> TWindowComparison::beforeOverUnits(const TPlanNode *top,
                                                                      TResultMeasure measure) const
{
    // The same units as the plan's own picture, as the older plan showed them; units the
    // older plan did not have are left out.
    const int olderPlan = m_core.OlderPlanOf(top);
    // A negative index means that no older plan was matched with this one.
    if (olderPlan < 0)
        return std::nullopt;
    const TOlderSnapshot &older = m_core.Older();
    std::vector<TResultDistribution::Totals> items;
    std::vector<std::pair<const TPlanNode *, std::optional<quint32>>> pending;
    // When the older snapshot lacks the course, every child is pushed without a place and skipped
    // below, leaving a distribution over no units.
    const std::optional<quint32> topPlace = older.Places().FindCourse(top->Proxy()->Name());
    for (int i = top->ChildCount() - 1; i >= 0; --i)
        pending.emplace_back(top->Child(i), topPlace ? older.Places().FindChild(
                                                           *topPlace, top->Child(i)->Proxy()->ID())
                                                     : std::nullopt);
    while (!pending.empty()) {
        const auto [node, place] = pending.back();
        pending.pop_back();
        // An invisible node, or one without an older place, is dropped together with everything
        // under it.
        if (!node->Visible() || !place)
            continue;
        // Only leaves are added. Inner nodes are just descended into, so a unit is not counted
        // again through its parents.
        if (node->ChildCount() == 0) {
            // Having a place is not enough: the matched plan must have a row there, and the entry
            // is created only then, so no empty item enters the distribution.
            if (const TShownRow *row = older.Row(olderPlan, *place))
                addRow(items.emplace_back(), *row, measure);
            continue;
        }
        for (int i = node->ChildCount() - 1; i >= 0; --i)
            pending.emplace_back(node->Child(i),
                                 older.Places().FindChild(*place, node->Child(i)->Proxy()->ID()));
    }
    return TResultDistribution::FromTotals(items);
}

std::optional<TResultDistribution> TWindowComparison::beforeOfGroup(const TPlanNode *group,
                                                                    TResultMeasure measure) const
{
    // The older plans of the group: those matched with the group's plans and those gone from
    // it, each by its top row, a learner's plans taken together.
    const TOlderSnapshot &older = m_core.Older();
    // Maps a learner to a position in learners. If plans 4 and 7 belong to the same learner, the
    // first creates a slot and the second adds to it, giving one item instead of two. Positions
    // stay valid while the vector grows, where pointers would not.
    QHash<int, int> slotOfLearner;
    std::vector<TResultDistribution::Totals> learners;
    const auto add = [&](int plan) {
        auto slot = slotOfLearner.constFind(older.LearnerOf(plan));
        if (slot == slotOfLearner.constEnd()) {
            slot = slotOfLearner.insert(older.LearnerOf(plan), int(learners.size()));
            learners.emplace_back();
        }
        addRow(learners[size_t(*slot)], older.Plans()[size_t(plan)].top, measure);
    };
    // A new plan has no older match and adds nothing.
    for (int i = 0; i < group->ChildCount(); ++i)
        if (const int plan = m_core.OlderPlanOf(group->Child(i)); plan >= 0)
            add(plan);
    // Gone plans have no row under the group any more, so the loop above cannot reach them.
    for (int plan : m_goneByGroup.value(group->Proxy()->Name().toCaseFolded()))
        add(plan);
    return TResultDistribution::FromTotals(learners);
}
