// Result aggregation, grouping of plans, sorting and the placement rule.
#include "app/designerdocument.h"

#include "content/exerciseinterface.h"
#include "plan/nodeproxy3.h"
#include "util/errors.h"

#include <QCollator>
#include <algorithm>

using P = TNodeProp;

namespace {
// Picks the node types whose totals AggregateResults builds from children; every other type is
// handled there as a leaf.
bool IsInnerType(TVexaNodeType type)
{
    return type == inRoot || type == inCourse || type == inFolder || type == inWordFolder;
}

constexpr double kNotApplicableDate = -657434.0;
} // namespace

// Works bottom-up: each child is aggregated first, then its finished totals are added to this
// node. The stops bits travel the other way and tell a node which kinds of propagation some
// ancestor has cut off. Word nodes and word folders return untouched, but a parent still reads
// whatever values they hold.
void TDesignerDocument::AggregateResults(TPlanNode *node, unsigned stops)
{
    TNodeProxy3 &x = *node->Proxy();
    const TVexaNodeType type = x.VexaNodeType();
    if (type == inWord || type == inWordFolder)
        return;
    if (stops & psResult)
        x.SetResultStoppedAbove(true);
    if (stops & psTime)
        x.SetTimeStoppedAbove(true);

    // A container flagged Templates is treated like a leaf: its two result counts are reset and
    // its children are not visited at all.
    if (!IsInnerType(type) || x.Bool(P::Templates)) {
        x.SetInt(P::ContentResultCount, 0);
        x.SetInt(P::PronunciationResultCount, 0);
        int kinds = 0;
        if (type == inExercise)
            kinds = TExerciseInterface::ResultKinds(quint32(x.Int(P::ExerciseOptionBits)),
                                                    quint8(x.Int(P::ExerciseTypeBits)));
        if ((kinds & 1) && !x.IsSentenceExercise())
            x.SetInt(P::ContentResultCount, 1);
        // Bit 1 of kinds yields a content result and bit 2 a pronunciation result. For example,
        // kinds 3 on a non-sentence exercise with Test set gives content 1 and pronunciation 0,
        // unless the type bits equal 9, which counts pronunciation regardless of Test.
        if (((kinds & 2) && !x.Bool(P::Test)) ||
            (type == inExercise && x.Int(P::ExerciseTypeBits) == 9))
            x.SetInt(P::PronunciationResultCount, 1);
        return;
    }

    // The node's own stop flags are added only for its descendants, so the node that stops
    // propagation is not itself marked as stopped above.
    unsigned childStops = stops;
    if (x.Bool(P::StopResultPropagation))
        childStops |= psResult;
    if (x.Bool(P::StopTimePropagation))
        childStops |= psTime;
    // Entry k of totals belongs to entry k of totalProps, so the two orders must stay in step.
    // Summing is done in 64 bits and narrowed to 32 only when stored.
    qint64 totals[6] = {};
    const TNodeProp totalProps[6] = {P::ContentResultCount,    P::PronunciationResultCount,
                                     P::ContentAvailableCount, P::PronunciationAvailableCount,
                                     P::ContentResultSum,      P::PronunciationResultSum};
    // Starting from the child count keeps an empty container from being reported as done.
    bool done = node->ChildCount() > 0;
    int running = 1;
    bool dateCounted = false;
    double latest = 0;
    qint64 elapsed = 0;
    bool bookmarkBelow = false;
    qint64 testDuration = 0;
    for (int i = 0; i < node->ChildCount(); ++i) {
        TPlanNode *child = node->Child(i);
        TNodeProxy3 &c = *child->Proxy();
        // The recursion must come before any total of the child is read, because it is what fills
        // those totals for inner nodes.
        AggregateResults(child, childStops);
        if (c.VexaNodeType() == inExercise && c.Bool(P::Test)) {
            c.SetInt(P::CaptionID, 387749);
            // Only test exercises use up a number: the siblings test, non-test, test get 1, none
            // and 2. Both caption fields must be set before ResolveCaption runs.
            c.SetInt(P::CaptionIndex, running++);
            ResolveCaption(c, Language);
        }
        // A child that stops result propagation keeps its own totals but adds nothing here, and
        // its being unfinished does not hold back this node's done state.
        if (!c.Bool(P::StopResultPropagation)) {
            for (int k = 0; k < 6; ++k)
                totals[k] += c.Int(totalProps[k]);
            done = done && c.IsDone();
        }
        if (!c.Bool(P::StopTimePropagation)) {
            // The dateCounted check lets the first counted child supply the date even if it is
            // negative; comparing with the initial 0 alone would lose it.
            if (!dateCounted || c.Date() >= latest)
                latest = c.Date();
            dateCounted = true;
            elapsed += c.Elapsed();
        }
        if (c.IsBookmarkVisible() || c.IsBookmarkOutline())
            bookmarkBelow = true;
        const qint64 duration = c.Int(P::Duration);
        // A child's own Duration takes precedence over its ExamDuration, which the recursion may
        // just have computed. Children with 10/0 and 0/25 add up to 35. The stop flags have no
        // influence on this sum.
        testDuration += duration != 0 ? duration : c.Int(P::ExamDuration);
    }
    for (int k = 0; k < 6; ++k)
        x.SetInt(totalProps[k], qint32(totals[k]));
    x.SetFloat(P::Date, dateCounted ? latest : 0);
    x.SetBookmarkOutline(bookmarkBelow);
    x.SetInt(P::Elapsed, qint32(elapsed));
    if (x.Bool(P::Test) && !x.Bool(P::MyExams) && !x.Bool(P::Exam) && !x.Bool(P::ExamExercises) &&
        !x.Bool(P::ExamContent)) {
        const qint64 duration = x.Int(P::Duration);
        x.SetInt(P::ExamDuration, qint32(duration != 0 ? duration : testDuration));
    }
    x.SetDone(done);
}

// Fills categories 1 to 4 from the leaves upward; index 0 of the array stays unused so that
// category numbers serve directly as indexes. Children that stop result propagation are left out,
// as in AggregateResults.
void TDesignerDocument::AggregateCategoryResults(TPlanNode *node)
{
    TNodeProxy3 &x = *node->Proxy();
    TCategoryResult triples[5];
    if (node->ChildCount() == 0) {
        const int category =
            TExerciseInterface::CategoryIndexOfBits(x.Int(P::ExerciseCategoryBits));
        // A childless node contributes to at most one category, with both counts at 1 however
        // large its ContentAvailableCount is. A category index outside 1 to 4 leaves all triples
        // zero.
        if (x.Int(P::ContentAvailableCount) > 0 && category >= 1 && category <= 4)
            triples[category] = {qint32(x.Int(P::ContentResultSum)), 1, 1};
    } else {
        for (int i = 0; i < node->ChildCount(); ++i) {
            TPlanNode *child = node->Child(i);
            AggregateCategoryResults(child);
            const TNodeProxy3 &c = *child->Proxy();
            if (c.Bool(P::StopResultPropagation))
                continue;
            for (int k = 1; k <= 4; ++k) {
                const TCategoryResult r = c.GetCategory(k);
                triples[k].ResultSum += r.ResultSum;
                triples[k].ResultCount += r.ResultCount;
                triples[k].AvailableCount += r.AvailableCount;
            }
        }
    }
    // Zero triples on a node without category record read the same; no record is made for them.
    const bool allZero = std::all_of(
        triples + 1, triples + 5, [](const TCategoryResult &r) { return r == TCategoryResult{}; });
    // A node that already has a record goes on even when everything is zero, so that old values
    // are overwritten rather than left behind.
    if (allZero && !x.CategoryResults())
        return;
    for (int k = 1; k <= 4; ++k)
        x.SetCategory(k, triples[k]);
}

// The search starts with the node itself, so an inRoot node returns itself. The result is null for
// a null node or when no ancestor is an inRoot.
TPlanNode *TDesignerDocument::RootNodeOf(TPlanNode *node)
{
    for (TPlanNode *n = node; n; n = n->Parent())
        if (n->Proxy()->VexaNodeType() == inRoot)
            return n;
    return nullptr;
}

// Gives "user (first last)", or "user (last)" without a first name. Without a last name only the
// user name is returned, even if a first name exists. The names go into a single arg call, so a
// "%1" inside one of them is not substituted again.
QString TDesignerDocument::LearnerName(const TNodeProxy3 &x)
{
    const QString user = x.UserName();
    const QString last = x.LastName();
    if (last.isEmpty())
        return user;
    const QString first = x.FirstName();
    if (!first.isEmpty())
        return QStringLiteral("%1 (%2 %3)").arg(user, first, last);
    return QStringLiteral("%1 (%2)").arg(user, last);
}

// Builds a fresh set of inRoot groups, moves every plan under its group, then removes the groups
// left empty. Mode 2 groups by plan name, any other mode by learner.
void TDesignerDocument::GroupTree(int mode)
{
    // While UpdateDepth is raised MoveAllowed answers true, even for plan tops that it otherwise
    // refuses to move. The two guard objects undo both steps in reverse order on every exit,
    // including the throw below: first EndUpdate, then the depth.
    ++UpdateDepth;
    struct LowerDepth
    {
        int &depth;
        ~LowerDepth() { --depth; }
    } lower{UpdateDepth};
    m_tree.BeginUpdate();
    struct EndUpdate
    {
        TPlanTree &tree;
        ~EndUpdate() { tree.EndUpdate(); }
    } end{m_tree};

    m_groupMode = mode;
    // keys[i] belongs to m_plans[i]; the sorted copy exists so that this pairing survives for the
    // lookup further down.
    std::vector<QString> keys;
    keys.reserve(m_plans.size());
    for (const TPlanRecord &plan : m_plans) {
        const TNodeProxy3 &top = *plan.top->Proxy();
        keys.push_back(mode == 2 ? top.Name() : LearnerName(top));
    }
    std::vector<QString> sorted = keys;
    // The stable sort keeps keys that differ only in case in plan order, so the first plan's
    // spelling becomes the group name. "Unit A" followed by "unit a" gives one group called "Unit
    // A".
    std::stable_sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    QHash<QString, TPlanNode *> groups;
    for (const QString &key : sorted) {
        const QString folded = key.toCaseFolded();
        if (groups.contains(folded))
            continue;
        // Groups from an earlier call are not reused, even if the name matches; they lose their
        // plans to the new ones.
        TPlanNode *group = m_tree.AddChild(nullptr);
        group->Proxy()->SetVexaNodeType(inRoot);
        group->Proxy()->SetName(key);
        groups.insert(folded, group);
    }
    std::vector<std::pair<TPlanNode *, TPlanNode *>> moves;
    moves.reserve(m_plans.size());
    for (size_t i = 0; i < m_plans.size(); ++i) {
        TPlanNode *group = groups.value(keys[i].toCaseFolded());
        if (!group)
            throw Exception(QStringLiteral("Could not find target entry!"));
        moves.emplace_back(m_plans[i].top, group);
    }
    m_tree.MoveNodesToEnd(moves);
    for (const auto &[plan, group] : moves)
        m_tree.SetExpanded(group);
    // This has to follow the moves, since the old groups only become empty through them.
    m_tree.DeleteChildrenIf(nullptr, [](TPlanNode *n) {
        return n->Proxy()->VexaNodeType() == inRoot && n->ChildCount() == 0;
    });
    for (int i = 0; i < m_tree.TopLevelCount(); ++i) {
        TPlanNode *n = m_tree.TopLevel(i);
        if (n->Proxy()->VexaNodeType() != inRoot || n->ChildCount() > 0)
            m_tree.SetExpanded(n);
    }
    // Needs the final child lists and the new m_groupMode, both set above. It runs, like the
    // signal after it, while the tree update is still open.
    ComputeGroupResults();
    Q_EMIT groupModeChanged(mode);
}

// Summarises the direct children of each top-level inRoot node. It reads the totals stored on the
// plan nodes and does not recompute them, so those must be up to date beforehand.
void TDesignerDocument::ComputeGroupResults()
{
    for (int g = 0; g < m_tree.TopLevelCount(); ++g) {
        TPlanNode *groupNode = m_tree.TopLevel(g);
        TNodeProxy3 &group = *groupNode->Proxy();
        if (group.VexaNodeType() != inRoot)
            continue;
        const int plans = groupNode->ChildCount();
        if (m_groupMode == 2) {
            TCategoryResult categories[5];
            qint64 sums[2] = {}, counts[2] = {};
            qint64 elapsed = 0;
            for (int i = 0; i < plans; ++i) {
                const TNodeProxy3 &p = *groupNode->Child(i)->Proxy();
                for (int k = 1; k <= 4; ++k) {
                    const TCategoryResult r = p.GetCategory(k);
                    if (r.ResultCount > 0 && r.AvailableCount > 0) {
                        ++categories[k].ResultCount;
                        ++categories[k].AvailableCount;
                        // Each plan enters with its own average, so a plan with many results
                        // weighs no more than one with few. The division drops the fraction: sums
                        // 200 over 3 and 170 over 2 add 66 and 85, stored as sum 151 with count 2.
                        categories[k].ResultSum += r.ResultSum / r.ResultCount;
                    }
                }
                if (p.Int(P::ContentAvailableCount) > 0 && p.Int(P::ContentResultCount) > 0) {
                    ++counts[0];
                    sums[0] += p.ContentPercent();
                }
                if (p.Int(P::PronunciationAvailableCount) > 0 &&
                    p.Int(P::PronunciationResultCount) > 0) {
                    ++counts[1];
                    sums[1] += p.PronunciationPercent();
                }
                elapsed += p.Elapsed();
            }
            for (int k = 1; k <= 4; ++k)
                group.SetCategory(k, categories[k]);
            group.SetInt(P::ContentResultCount, counts[0]);
            group.SetInt(P::ContentAvailableCount, counts[0]);
            group.SetInt(P::ContentResultSum, sums[0]);
            group.SetInt(P::PronunciationResultCount, counts[1]);
            group.SetInt(P::PronunciationAvailableCount, counts[1]);
            group.SetInt(P::PronunciationResultSum, sums[1]);
            // Mode 2 stores the average time per plan, while the other modes store the total. The
            // check avoids dividing by zero for an empty group.
            group.SetInt(P::Elapsed, plans > 0 ? elapsed / plans : 0);
            group.SetFloat(P::Date, kNotApplicableDate);
        } else {
            double latest = 0;
            qint64 elapsed = 0;
            for (int i = 0; i < plans; ++i) {
                const TNodeProxy3 &p = *groupNode->Child(i)->Proxy();
                // Taking the first plan unconditionally lets a negative date win over the initial
                // 0.
                if (i == 0 || p.Date() > latest)
                    latest = p.Date();
                elapsed += p.Elapsed();
            }
            group.SetFloat(P::Date, latest);
            group.SetInt(P::Elapsed, elapsed);
            for (int k = 1; k <= 4; ++k) {
                TCategoryResult r = group.GetCategory(k);
                // A count of -1 fails the "greater than 0" tests used in this file, so the group
                // reads as having no result. The other two fields of the category are kept.
                r.ResultCount = -1;
                group.SetCategory(k, r);
            }
            group.SetInt(P::ContentResultCount, -1);
            group.SetInt(P::PronunciationResultCount, -1);
        }
    }
}

// A null moved asks whether a new child would fit. Courses, folders and word folders can take
// children, but a course can never become a child.
bool TDesignerDocument::CanAcceptChild(TPlanNode *moved, TPlanNode *target) const
{
    if (!target)
        return false;
    const TVexaNodeType type = target->Proxy()->VexaNodeType();
    if (type != inCourse && type != inFolder && type != inWordFolder)
        return false;
    if (moved && moved->Proxy()->VexaNodeType() == inCourse)
        return false;
    if (moved) {
        const quint32 id = moved->Proxy()->ID();
        for (int i = 0; i < target->ChildCount(); ++i) {
            TPlanNode *child = target->Child(i);
            // Skipping the moved node itself allows reordering inside its present parent; any
            // other child with the same ID blocks the move.
            if (child != moved && child->Proxy()->ID() == id)
                return false;
        }
        return target->ChildCount() <= FolderItemLimit;
    }
    return target->ChildCount() < FolderItemLimit;
}

bool TDesignerDocument::MoveAllowed(TPlanNode *node, TPlanNode *target, int attachMode) const
{
    // In these two modes the node is attached beside the target, so the target's parent is what
    // must accept it. Beside a top-level node that parent is null, which CanAcceptChild rejects.
    if (attachMode == 1 || attachMode == 2)
        target = target ? target->Parent() : nullptr;
    // This test comes before the read-only and type checks so that the document's own
    // restructuring, as in GroupTree, passes even when the document is read-only.
    if (UpdateDepth > 0)
        return true;
    if (m_readOnly)
        return false;
    const TVexaNodeType type = node->Proxy()->VexaNodeType();
    if (type == inRoot || type == inCourse)
        return false;
    return CanAcceptChild(node, target);
}

QVariant TDesignerDocument::SortValue(const TPlanNode *node, int column)
{
    const TNodeProxy3 &x = *node->Proxy();
    switch (column) {
    case 0:
        return x.UserName();
    case 4:
        return x.ContentPercent();
    case 5:
        return x.PronunciationPercent();
    case 6:
        return x.Elapsed();
    case 7:
        return x.Date();
    case 11:
    case 12:
    case 13:
    case 14: {
        // Columns 11 to 14 map to categories 1 to 4, so column 13 reads category 3. Without a
        // valid result the value is 0 and sorts level with a real 0 percent.
        const TCategoryResult r = x.GetCategory(column - 10);
        return r.ResultCount > 0 && r.AvailableCount > 0 ? x.CategoryPercent(column - 10) : 0;
    }
    default:
        return {};
    }
}

// Must list the same columns as the cases in SortValue; a column missing there yields an invalid
// value, and all nodes would compare as equal.
bool TDesignerDocument::IsSortableColumn(int column)
{
    return column == 0 || (column >= 4 && column <= 7) || (column >= 11 && column <= 14);
}

void TDesignerDocument::SortTree(int column, bool descending)
{
    if (!IsSortableColumn(column))
        return;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    auto compare = [&](const TPlanNode *a, const TPlanNode *b) {
        const QVariant va = SortValue(a, column), vb = SortValue(b, column);
        if (column == 0)
            return collator.compare(va.toString(), vb.toString());
        const double d = va.toDouble() - vb.toDouble();
        return d < 0 ? -1 : d > 0 ? 1 : 0;
    };
    m_tree.BeginUpdate();
    // Only plan top nodes are ordered; every other node keeps its place among its siblings.
    std::vector<TPlanNode *> parents{nullptr};
    // The parents are collected first so that no children are rearranged during the traversal. The
    // initial null entry stands for the top level.
    m_tree.ForEachPreOrder(nullptr, [&](TPlanNode *n) {
        if (n->ChildCount() > 1)
            parents.push_back(n);
    });
    for (TPlanNode *parent : parents) {
        std::vector<int> slots;
        std::vector<TPlanNode *> courses;
        for (int i = 0; i < m_tree.ChildCount(parent); ++i) {
            TPlanNode *child = m_tree.ChildAt(parent, i);
            if (child->Proxy()->VexaNodeType() == inCourse) {
                // Remembers the positions held by courses so that only these are refilled.
                // Children course B, folder, course A give slots 0 and 2, and sorting ascending by
                // name yields A, folder, B.
                slots.push_back(i);
                courses.push_back(child);
            }
        }
        if (courses.size() < 2)
            continue;
        std::stable_sort(courses.begin(), courses.end(), [&](TPlanNode *a, TPlanNode *b) {
            const int c = compare(a, b);
            // Descending order flips the comparison instead of reversing the list, so courses with
            // equal values keep their relative order in both directions.
            return descending ? c > 0 : c < 0;
        });
        m_tree.PlaceChildren(parent, slots, courses);
    }
    m_tree.EndUpdate();
}
