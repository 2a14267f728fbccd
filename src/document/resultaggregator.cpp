// SPDX-License-Identifier: MIT
#include "document/resultaggregator.h"

#include "document/plantreebuilder.h"

#include "content/exerciseinterface.h"
#include "plan/nodeproxy3.h"
#include "plan/plantree.h"

#include <algorithm>
#include <climits>
#include <vector>

using P = TNodeProp;

namespace {
// Folders, courses and the like take their totals from their children in aggregateInner. Other
// types keep results of their own.
bool IsInnerType(TVexaNodeType type)
{
    return type == inRoot || type == inCourse || type == inFolder || type == inWordFolder;
}

// The Templates flag turns even a folder or course into a leaf: its children are not walked and
// add nothing to it. An exercise counts as a leaf even when it has children.
bool IsLeaf(const TNodeProxy3 &x)
{
    return !IsInnerType(x.VexaNodeType()) || x.Bool(P::Templates);
}

// Narrows a 64-bit total to the 32-bit property: 3,000,000,000 is stored as 2,147,483,647 instead
// of wrapping to a negative number.
qint32 Saturated(qint64 value)
{
    return qint32(std::clamp<qint64>(value, INT_MIN, INT_MAX));
}

// Sets only the two result counts of a leaf, each to 0 or 1; its sums and available counts stay as
// stored. Both are reset first, so a leaf that is no exercise, such as a Templates folder, ends
// with 0 and 0.
void AggregateLeaf(TNodeProxy3 &x)
{
    const TVexaNodeType type = x.VexaNodeType();
    x.SetInt(P::ContentResultCount, 0);
    x.SetInt(P::PronunciationResultCount, 0);
    int kinds = 0;
    if (type == inExercise)
        kinds = TExerciseInterface::ResultKinds(quint32(x.Int(P::ExerciseOptionBits)),
                                                quint8(x.Int(P::ExerciseTypeBits)));
    // Bit 1 of kinds stands for a content result, bit 2 for a pronunciation result, so kinds 3 can
    // set both counts.
    if ((kinds & 1) && !x.IsSentenceExercise())
        x.SetInt(P::ContentResultCount, 1);
    // The Test flag suppresses the pronunciation count, except for an exercise whose type bits
    // equal 9, which gets it whatever kinds and Test say.
    if (((kinds & 2) && !x.Bool(P::Test)) ||
        (type == inExercise && x.Int(P::ExerciseTypeBits) == 9))
        x.SetInt(P::PronunciationResultCount, 1);
}
} // namespace

// Works in two passes: the first walks down, marks nodes with the stops they inherit and records
// the order; the second goes through that order backwards, setting leaves with AggregateLeaf and
// the others with aggregateInner. An explicit stack replaces recursion, so depth is limited by
// memory only.
void TResultAggregator::AggregateResults(TPlanNode *node, unsigned stops)
{
    // The nodes to total in pre-order with the stops they inherit; they are totalled in reverse,
    // so that every child is done before its parent.
    struct Item
    {
        TPlanNode *node;
        unsigned stops;
    };
    std::vector<Item> order;
    std::vector<Item> pending{{node, stops}};
    while (!pending.empty()) {
        const Item item = pending.back();
        pending.pop_back();
        TNodeProxy3 &x = *item.node->Proxy();
        // A skipped node never enters order, but its parent still reads the values stored in it
        // when it is totalled.
        const TVexaNodeType type = x.VexaNodeType();
        // Words and word folders are left unchanged, with their subtrees.
        if (type == inWord || type == inWordFolder)
            continue;
        // The marks are only ever set here, never cleared, and come from the ancestors' stops; a
        // node's own stop flags do not mark the node itself.
        if (item.stops & psResult)
            x.SetResultStoppedAbove(true);
        if (item.stops & psTime)
            x.SetTimeStoppedAbove(true);
        order.push_back(item);
        if (IsLeaf(x))
            continue;
        // The node's own flags join the inherited stops for its children only. Once set, a stop
        // holds for everything further down.
        unsigned childStops = item.stops;
        if (x.Bool(P::StopResultPropagation))
            childStops |= psResult;
        if (x.Bool(P::StopTimePropagation))
            childStops |= psTime;
        // Pushed last to first, so the first child is popped first and order is a true pre-order.
        for (int i = item.node->ChildCount() - 1; i >= 0; --i)
            pending.push_back({item.node->Child(i), childStops});
    }
    // For A with children B and D, and C below B, order is A, B, C, D and the totals run D, C, B,
    // A.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        TNodeProxy3 &x = *it->node->Proxy();
        if (IsLeaf(x))
            AggregateLeaf(x);
        else
            aggregateInner(it->node);
    }
}

// Totals one level only: it reads the stored values of the direct children, which must be up to
// date before the call. It also writes to the children, numbering the tests among them.
void TResultAggregator::aggregateInner(TPlanNode *node)
{
    TNodeProxy3 &x = *node->Proxy();
    static constexpr TNodeProp kCounts[4] = {P::ContentResultCount, P::PronunciationResultCount,
                                             P::ContentAvailableCount,
                                             P::PronunciationAvailableCount};
    qint64 counts[4] = {};
    qint64 sums[2] = {};
    // A node without children is not done. With children it starts as done, and each child that
    // passes its results on can undo that; children that stop them have no say.
    bool done = node->ChildCount() > 0;
    int running = 1;
    bool dateCounted = false;
    double latest = 0;
    qint64 elapsed = 0;
    bool bookmarkBelow = false;
    qint64 testDuration = 0;
    for (int i = 0; i < node->ChildCount(); ++i) {
        TNodeProxy3 &c = *node->Child(i)->Proxy();
        // Only exercises with the Test flag take a number, so with test, plain exercise, test the
        // captions get indexes 1 and 2.
        if (c.VexaNodeType() == inExercise && c.Bool(P::Test)) {
            c.SetInt(P::CaptionID, kNumberedTestCaptionID);
            c.SetInt(P::CaptionIndex, running++);
            if (m_captions)
                m_captions->ResolveCaption(c);
            else
                c.SetCaption(m_testCaption);
        }
        // A child that stops its results is left out of the counts, the sums and the done state
        // alike, while its time may still count.
        if (!c.Bool(P::StopResultPropagation)) {
            for (int k = 0; k < 4; ++k)
                counts[k] += c.Int(kCounts[k]);
            sums[0] += c.Int(P::ContentResultSum);
            sums[1] += c.Int(P::PronunciationResultSum);
            done = done && c.IsDone();
        }
        // The first counted date is taken whatever its value, so the starting 0 of latest never
        // competes with a real date.
        if (!c.Bool(P::StopTimePropagation)) {
            if (!dateCounted || c.Date() >= latest)
                latest = c.Date();
            dateCounted = true;
            elapsed += c.Elapsed();
        }
        // Bookmarks ignore both stops. An outline on a child counts as well, which carries the
        // mark up level by level.
        if (c.IsBookmarkVisible() || c.IsBookmarkOutline())
            bookmarkBelow = true;
        // A child's own duration wins; ExamDuration fills in when it is 0. Children with durations
        // 20 and 0, the second with ExamDuration 15, give 35.
        const qint64 duration = c.Int(P::Duration);
        testDuration += duration != 0 ? duration : c.Int(P::ExamDuration);
    }
    for (int k = 0; k < 4; ++k)
        x.SetInt(kCounts[k], Saturated(counts[k]));
    x.SetInt(P::ContentResultSum, Saturated(sums[0]));
    x.SetInt(P::PronunciationResultSum, Saturated(sums[1]));
    x.SetFloat(P::Date, dateCounted ? latest : 0);
    x.SetBookmarkOutline(bookmarkBelow);
    x.SetInt(P::Elapsed, Saturated(elapsed));
    // Only a test with none of the four exam flags gets its ExamDuration derived; on other nodes
    // the stored value stays. A nonzero Duration of its own takes precedence over the children's
    // sum.
    if (x.Bool(P::Test) && !x.Bool(P::MyExams) && !x.Bool(P::Exam) && !x.Bool(P::ExamExercises) &&
        !x.Bool(P::ExamContent)) {
        const qint64 duration = x.Int(P::Duration);
        x.SetInt(P::ExamDuration, Saturated(duration != 0 ? duration : testDuration));
    }
    x.SetDone(done);
}

// Unlike AggregateResults this walk enters every node, also words, word folders and the children
// of leaves.
void TResultAggregator::AggregateCategoryResults(TPlanNode *node)
{
    // Children before parents: the nodes in pre-order, totalled in reverse.
    std::vector<TPlanNode *> order;
    std::vector<TPlanNode *> pending{node};
    while (!pending.empty()) {
        TPlanNode *n = pending.back();
        pending.pop_back();
        order.push_back(n);
        for (int i = n->ChildCount() - 1; i >= 0; --i)
            pending.push_back(n->Child(i));
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        aggregateCategoryNode(*it);
}

// Fills the four category records of one node, from its own result when it has no children, else
// from the children's records. Those must be totalled first.
void TResultAggregator::aggregateCategoryNode(TPlanNode *n)
{
    {
        TNodeProxy3 &x = *n->Proxy();
        // Categories run from 1 to 4 and serve as the index directly, so row 0 stays unused.
        qint64 triples[5][3] = {}; // sum, result count, available count
        if (n->ChildCount() == 0) {
            const int category =
                TExerciseInterface::CategoryIndexOfBits(x.Int(P::ExerciseCategoryBits));
            // A childless node counts as one available result and one result in its category;
            // without an available result, or with a category outside 1 to 4, it adds zeros.
            if (x.Int(P::ContentAvailableCount) > 0 && category >= 1 && category <= 4) {
                triples[category][0] = x.Int(P::ContentResultSum);
                triples[category][1] = triples[category][2] = 1;
            }
        } else {
            for (int i = 0; i < n->ChildCount(); ++i) {
                const TNodeProxy3 &c = *n->Child(i)->Proxy();
                // A child without category results adds only zeros.
                if (c.Bool(P::StopResultPropagation) || !c.HasCategoryResults())
                    continue;
                for (int k = 1; k <= 4; ++k) {
                    const TCategoryResult r = c.GetCategory(k);
                    triples[k][0] += r.ResultSum;
                    triples[k][1] += r.ResultCount;
                    triples[k][2] += r.AvailableCount;
                }
            }
        }
        TCategoryResult results[5];
        for (int k = 1; k <= 4; ++k)
            results[k] = {Saturated(triples[k][0]), Saturated(triples[k][1]),
                          Saturated(triples[k][2])};
        // Zero triples on a node without category record read the same; no record is made.
        const bool allZero = std::all_of(results + 1, results + 5, [](const TCategoryResult &r) {
            return r == TCategoryResult{};
        });
        // A node that already has a record is still overwritten with zeros, otherwise old totals
        // would remain after its results went away.
        if (allZero && !x.HasCategoryResults())
            return;
        for (int k = 1; k <= 4; ++k)
            x.SetCategory(k, results[k]);
    }
}

void TResultAggregator::AggregateChangedSubtree(TPlanNode *node, TPlanNode *top)
{
    // Totalling from the top does not descend into words, word folders and leaves: below the
    // highest of them on the path it would leave the nodes as they are, so the work starts
    // there.
    std::vector<TPlanNode *> path; // ancestors of the start up to top, nearest first
    TPlanNode *start = node;
    // Stops at top, or at a node without parent; top itself ends up in path unless a higher start
    // replaced it.
    for (TPlanNode *n = node; n != top && n->Parent(); n = n->Parent()) {
        TPlanNode *parent = n->Parent();
        const TNodeProxy3 &x = *parent->Proxy();
        // The loop goes on after a hit, so the highest such ancestor wins. Clearing path drops the
        // ancestors below it, which now lie inside the start's subtree.
        if (x.VexaNodeType() == inWord || x.VexaNodeType() == inWordFolder || IsLeaf(x)) {
            start = parent;
            path.clear();
        } else {
            path.push_back(parent);
        }
    }
    // The stops the start inherits: those of its ancestors below top and of top itself, as
    // the walk down from top hands them on.
    unsigned stops = psNone;
    for (TPlanNode *a : path) {
        if (a->Proxy()->Bool(P::StopResultPropagation))
            stops |= psResult;
        if (a->Proxy()->Bool(P::StopTimePropagation))
            stops |= psTime;
    }
    // Results come before categories, because aggregateInner can set the available count of a
    // childless folder to 0, and the category step reads that count.
    AggregateResults(start, stops);
    AggregateCategoryResults(start);
    // Nearest ancestor first, so each one reads a child that has just been totalled; siblings off
    // the path keep their stored totals.
    for (TPlanNode *a : path) {
        aggregateInner(a);
        aggregateCategoryNode(a);
    }
}

// The node itself is tested too, and a null node gives nullptr.
TPlanNode *TResultAggregator::RootNodeOf(TPlanNode *node)
{
    for (TPlanNode *n = node; n; n = n->Parent())
        if (n->Proxy()->VexaNodeType() == inRoot)
            return n;
    return nullptr;
}
