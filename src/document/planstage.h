// SPDX-License-Identifier: MIT
#pragma once

#include "document/planfiles.h"
#include "document/planformatter.h"

#include <QString>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Finishes the plans of an archive on worker threads while the archive is still being read:
// each plan completed from its course is totalled and formed into bytes by a formatter on a
// worker, and handed on to the consumer on the reading thread strictly in the order of the
// archive. A window of plans is away at a time, so memory holds a few plans, not the archive.
// The plan's nodes stay in the tree meanwhile: nothing else reads or changes them until the
// consumer has the plan.
class TPlanStage : public TPlanSink
{
public:
    struct Finished
    {
        TPlanNode *top = nullptr;
        qint64 nodesBelow = 0; // all levels, as the plan was formed
        bool formed = false;   // the formatter formed it (its nodes below top may go)
        std::string bytes;
    };
    // Receives each finished plan on the reading thread, in archive order.
    using Consumer = std::function<void(TPlanTree &tree, Finished &plan)>;
    // Receives the first blocks of a large plan's bytes before its Finished brings the rest.
    using Spiller = std::function<void(const TPlanNode *top, std::string_view bytes)>;

    // workers 0 finishes every plan on the reading thread itself, as it comes. A large plan is
    // finished there too, once the plans before it are handed on, and its bytes go to spill
    // block by block.
    TPlanStage(int workers, TPlanFormatterFactory factory, Consumer consumer, Spiller spill);
    ~TPlanStage() override;
    TPlanStage(const TPlanStage &) = delete;
    TPlanStage &operator=(const TPlanStage &) = delete;

    // Finishing a plan costs less than reading it and about twice what completing it from the
    // course costs on the reading thread: a quarter of the machine keeps up, and more workers
    // only wait.
    static constexpr int kMostDefaultWorkers = 4;
    // The workers the setting key asks for (0 or more, at most 64); without a valid setting, one
    // for every threadsPerWorker of the machine's threads, 1 to mostByDefault.
    static int ConfiguredWorkers(const QString &key, int threadsPerWorker = 4,
                                 int mostByDefault = kMostDefaultWorkers);
    int Workers() const { return int(m_threads.size()); }

    bool TotalsResults() const override { return true; }
    void PlanCompleted(TPlanTree &tree, TPlanNode *top, const QString &testCaption) override;
    // A plan totalled before (by the document itself): only formed.
    void PlanFinished(TPlanTree &tree, TPlanNode *top) override;
    void ReadingEnded() override;
    // Hands nodes taken out of the tree to the workers to free (on this thread without them).
    void Recycle(std::vector<std::unique_ptr<TPlanNode>> nodes);

private:
    struct Job
    {
        QString testCaption;
        bool total = true;
        Finished result;
        std::exception_ptr error;
        bool started = false; // a worker took it
        bool done = false;
    };
    // Plans with more nodes below the top are large.
    static constexpr qint64 kLargePlanNodes = 1 << 16;
    void add(TPlanTree &tree, TPlanNode *top, const QString &testCaption, bool total);
    static void run(Job &job, TPlanFormatter &formatter, TPlanBytes &bytes);
    void runHere(TPlanTree &tree, Job &job, bool large);
    void work(size_t index);
    // Hands on the finished plans at the front; with wait, first waits until the front one is.
    void handOn(TPlanTree &tree, bool wait);
    void makeFormatters();

    TPlanFormatterFactory m_factory;
    Consumer m_consumer;
    Spiller m_spill;
    size_t m_workerCount;
    size_t m_window;
    TPlanTree *m_tree = nullptr; // of the plans handed over (not owned)
    std::vector<std::unique_ptr<TPlanFormatter>> m_formatters; // one per worker, made at first
    std::mutex m_mutex;
    std::condition_variable m_queued;                // a job waits, or the stage stops
    std::condition_variable m_finished;              // a job is done
    std::deque<std::unique_ptr<Job>> m_inOrder;      // the jobs away, in archive order
    std::deque<Job *> m_waiting;                     // the jobs no worker took yet
    std::vector<std::unique_ptr<TPlanNode>> m_spent; // nodes to free on a worker
    bool m_stop = false;
    std::vector<std::thread> m_threads; // last: started when everything else is ready
};
