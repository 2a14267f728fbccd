// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <utility>

class TPlanNode;
class TPlanTreeBuilder;

// Stops handed down while results are aggregated.
enum TPropagationStop : unsigned { psNone = 0, psResult = 1, psTime = 2 };

// Totals a subtree's results upward: content and pronunciation results, available counts, time,
// date, bookmarks below, the done state, test durations and the category results. Sums are made
// in 64 bits and stored saturated at the 32-bit limits, so a damaged plan cannot wrap a total
// around. Works without recursion at any depth.
class TResultAggregator
{
public:
    // The caption text of numbered tests, numbered in the order of their parent's children.
    static constexpr quint32 kNumberedTestCaptionID = 387749;

    // captions resolves the captions of numbered tests (not owned).
    explicit TResultAggregator(const TPlanTreeBuilder &captions) : m_captions(&captions) {}
    // Numbered tests take testCaption, resolved before: totalling then needs no course, so it
    // may run on any thread.
    explicit TResultAggregator(QString testCaption)
        : m_captions(nullptr), m_testCaption(std::move(testCaption))
    {
    }

    void AggregateResults(TPlanNode *node, unsigned stops);
    void AggregateCategoryResults(TPlanNode *node);
    // The same results as AggregateResults (top, no stops) and AggregateCategoryResults (top),
    // which reading a plan runs on its top node, when only node's subtree changed since: the
    // subtree is totalled again, then each ancestor up to top from its children, without
    // walking the rest of the plan. Nothing above top changes. top is node or an ancestor.
    void AggregateChangedSubtree(TPlanNode *node, TPlanNode *top);
    // Walking up from node, the first node of type root, or nullptr.
    static TPlanNode *RootNodeOf(TPlanNode *node);

private:
    void aggregateInner(TPlanNode *node);
    static void aggregateCategoryNode(TPlanNode *node);

    const TPlanTreeBuilder *m_captions; // not owned; none: m_testCaption
    QString m_testCaption;
};
