// SPDX-License-Identifier: MIT
#pragma once

#include "document/resultindex.h"

#include <array>
#include <span>
#include <vector>

class TNodeProxy3;
class TPlanNode;

// Which result a distribution counts: the content result (the "result" column) or the
// pronunciation result.
enum class TResultMeasure { Content, Pronunciation };

// How the learners of an archive did on one place of the learning path: a histogram of their
// results in tenths, how many are done, mean and median result, and the time they spent.
// Each learner counts once: when a learner has the place in several plans, those nodes are
// taken together (results summed, time added, done when done in every one). A learner's
// result is the percent the tree shows for it (sum divided by count, cut to a whole number);
// a learner without a result to show is counted for time and done state but not for results.
class TResultDistribution
{
public:
    static constexpr int kBins = 10;

    // The distribution over the nodes given (matches of one place, or the plans under a
    // group node); the index tells the learner of each plan.
    static TResultDistribution Compute(std::span<const TResultIndex::Match> nodes,
                                       const TResultIndex &index,
                                       TResultMeasure measure = TResultMeasure::Content);

    // Learners with the place.
    int Learners() const { return m_learners; }
    int Done() const { return m_done; }
    int NotDone() const { return m_learners - m_done; }
    // Learners with a result; the histogram counts them by result in tenths: bin i holds
    // results from 10 i to below 10 (i + 1), the last bin also 100 (results outside 0 to 100
    // fall into the first or last bin).
    int Scored() const { return m_scored; }
    const std::array<int, kBins> &Histogram() const { return m_histogram; }
    // Mean and median result of the learners with a result; 0 without any.
    double Mean() const { return m_mean; }
    double Median() const { return m_median; }
    // Seconds spent, over all learners with the place, and per learner.
    qint64 TotalSeconds() const { return m_totalSeconds; }
    double MeanSeconds() const { return m_learners > 0 ? double(m_totalSeconds) / m_learners : 0; }

    // The distribution over single nodes, each counted on its own (the leaves of one
    // learner's plan): Learners() then counts the nodes.
    static TResultDistribution ComputeOverNodes(std::span<const TPlanNode *const> nodes,
                                                TResultMeasure measure = TResultMeasure::Content);

    static int BinOf(int percent);

    // One counted item: a learner's nodes taken together, or one node.
    struct Totals
    {
        qint64 sum = 0;
        qint64 count = 0;
        qint64 available = 0;
        qint64 seconds = 0;
        bool done = true;

        // Adds one node's values of a measure (its sum, result count and available count),
        // its time and done state; a count of -1 ("n/a") or 0 adds no result.
        void Add(qint64 nodeSum, qint64 nodeCount, qint64 nodeAvailable, qint64 nodeSeconds,
                 bool nodeDone);
    };
    // The distribution over items totalled elsewhere (nodes kept from an older snapshot).
    static TResultDistribution FromTotals(const std::vector<Totals> &items)
    {
        return fromTotals(items);
    }

private:
    static void add(Totals &totals, const TNodeProxy3 &x, TResultMeasure measure);
    static TResultDistribution fromTotals(const std::vector<Totals> &items);

    int m_learners = 0;
    int m_done = 0;
    int m_scored = 0;
    std::array<int, kBins> m_histogram{};
    double m_mean = 0;
    double m_median = 0;
    qint64 m_totalSeconds = 0;
};
