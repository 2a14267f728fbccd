// SPDX-License-Identifier: MIT
#include "document/resultdistribution.h"

#include "plan/plantree.h"

#include <QHash>
#include <algorithm>
#include <climits>

// Condenses results of many nodes into a histogram, mean, median, time and done count. Compute
// folds the nodes of one learner into one Totals, while ComputeOverNodes gives each node its own;
// both read nodes through add and finish in fromTotals. The histogram bin is the percent divided
// by 10 and clamped, so 57 falls into bin 5, 100 into bin 9 and -15 into bin 0.
int TResultDistribution::BinOf(int percent)
{
    return std::clamp(percent / 10, 0, kBins - 1);
}

void TResultDistribution::Totals::Add(qint64 nodeSum, qint64 nodeCount, qint64 nodeAvailable,
                                      qint64 nodeSeconds, bool nodeDone)
{
    // A count of -1 marks a group summary, not a result.
    if (nodeCount > 0) {
        sum += nodeSum;
        count += nodeCount;
        available += std::max<qint64>(0, nodeAvailable);
    }
    // Time and done state count even when the node has no result; negative seconds add nothing.
    seconds += std::max<qint64>(0, nodeSeconds);
    done = done && nodeDone;
}

void TResultDistribution::add(Totals &totals, const TNodeProxy3 &x, TResultMeasure measure)
{
    const bool content = measure == TResultMeasure::Content;
    totals.Add(
        x.Int(content ? TNodeProp::ContentResultSum : TNodeProp::PronunciationResultSum),
        x.Int(content ? TNodeProp::ContentResultCount : TNodeProp::PronunciationResultCount),
        x.Int(content ? TNodeProp::ContentAvailableCount : TNodeProp::PronunciationAvailableCount),
        x.Elapsed(), x.IsDone());
}

TResultDistribution TResultDistribution::Compute(std::span<const TResultIndex::Match> nodes,
                                                 const TResultIndex &index, TResultMeasure measure)
{
    // Learners in the order met; a small map since a place has a few hundred matches at most.
    QHash<int, int> slotOfLearner;
    std::vector<Totals> learners;
    learners.reserve(nodes.size());
    for (const TResultIndex::Match &match : nodes) {
        const int learner = index.LearnerOf(match.plan);
        auto slot = slotOfLearner.constFind(learner);
        // A learner met for the first time gets the current size as slot, which is the index of
        // the entry appended right after.
        if (slot == slotOfLearner.constEnd()) {
            slot = slotOfLearner.insert(learner, int(learners.size()));
            learners.emplace_back();
        }
        add(learners[size_t(*slot)], *match.node->Proxy(), measure);
    }
    return fromTotals(learners);
}

TResultDistribution TResultDistribution::ComputeOverNodes(std::span<const TPlanNode *const> nodes,
                                                          TResultMeasure measure)
{
    std::vector<Totals> items(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i)
        add(items[i], *nodes[i]->Proxy(), measure);
    return fromTotals(items);
}

TResultDistribution TResultDistribution::fromTotals(const std::vector<Totals> &learners)
{
    TResultDistribution d;
    d.m_learners = int(learners.size());
    std::vector<int> percents;
    percents.reserve(learners.size());
    for (const Totals &t : learners) {
        d.m_totalSeconds += t.seconds;
        if (t.done)
            ++d.m_done;
        // The count check also guards the division. Sum 145 over count 2 gives 72, cut rather than
        // rounded.
        if (t.count > 0 && t.available > 0)
            percents.push_back(int(std::clamp<qint64>(t.sum / t.count, INT_MIN, INT_MAX)));
    }
    d.m_scored = int(percents.size());
    // Without any result mean, median and histogram stay 0; the steps below need at least one
    // percent.
    if (percents.empty())
        return d;
    qint64 total = 0;
    for (int percent : percents) {
        ++d.m_histogram[size_t(BinOf(percent))];
        total += percent;
    }
    d.m_mean = double(total) / double(percents.size());
    const size_t mid = percents.size() / 2;
    // Only a partial sort: the element at mid is the one a full sort would put there, and nothing
    // before it is larger.
    std::nth_element(percents.begin(), percents.begin() + mid, percents.end());
    d.m_median = percents[mid];
    if (percents.size() % 2 == 0) {
        // For an even number the lower middle is therefore the largest element before mid. From
        // 40, 90, 60, 70 mid holds 70, below is 60 and the median is 65.
        const int below = *std::max_element(percents.begin(), percents.begin() + mid);
        d.m_median = (double(below) + percents[mid]) / 2;
    }
    return d;
}
