// SPDX-License-Identifier: MIT
#include "document/planstage.h"

#include "document/resultaggregator.h"

#include "plan/plantree.h"
#include "util/settings.h"

#include <QThread>
#include <algorithm>

namespace {
// Totals and formats finished plans, on worker threads or on the calling thread, and gives the
// results to the consumer in the order the plans were added. A queued job stands in m_waiting for
// the workers and in m_inOrder, which owns it and keeps the order; handOn takes finished jobs from
// the front. The mutex guards the queues and the jobs' started and done flags. ReadingEnded has to
// follow the last plan, or plans still queued do not reach the consumer.
constexpr int kMostWorkers = 64;
} // namespace

TPlanStage::TPlanStage(int workers, TPlanFormatterFactory factory, Consumer consumer, Spiller spill)
    : m_factory(std::move(factory)), m_consumer(std::move(consumer)), m_spill(std::move(spill)),
      m_workerCount(size_t(std::clamp(workers, 0, kMostWorkers))),
      // Enough plans away that neither side waits for the other while a busy machine is slow
      // to wake a thread.
      m_window(4 * m_workerCount + 4)
{
    // The threads start before any formatter exists. They use one only for a job, and add makes
    // the formatters before it queues the first.
    for (size_t i = 0; i < m_workerCount; ++i)
        m_threads.emplace_back([this, i] { work(i); });
}

TPlanStage::~TPlanStage()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock, so that a worker between its test and its wait cannot miss the
        // wake-up.
        m_stop = true;
    }
    m_queued.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

int TPlanStage::ConfiguredWorkers(const QString &key, int threadsPerWorker, int mostByDefault)
{
    bool ok = false;
    const int configured = SettingValue(key, QString()).toInt(&ok);
    // A missing, unreadable or negative setting falls through to the default, while 0 is accepted
    // and means no worker threads.
    if (ok && configured >= 0)
        return std::min(configured, kMostWorkers);
    // With 8 threads in the machine, 2 per worker and at most 3 workers, 8 / 2 = 4 is cut to 3.
    // The result is at least 1.
    return std::clamp(QThread::idealThreadCount() / std::max(threadsPerWorker, 1), 1,
                      std::max(mostByDefault, 1));
}

void TPlanStage::PlanCompleted(TPlanTree &tree, TPlanNode *top, const QString &testCaption)
{
    add(tree, top, testCaption, true);
}

void TPlanStage::PlanFinished(TPlanTree &tree, TPlanNode *top)
{
    add(tree, top, QString(), false);
}

void TPlanStage::makeFormatters()
{
    if (!m_formatters.empty())
        return;
    // Without workers one formatter is still needed, for the plans formed on the calling thread.
    for (size_t i = 0; i < std::max<size_t>(m_workerCount, 1); ++i)
        m_formatters.push_back(m_factory());
}

void TPlanStage::run(Job &job, TPlanFormatter &formatter, TPlanBytes &bytes)
{
    TPlanNode *top = job.result.top;
    // Totals come before FormPlan, which reads them from the nodes.
    if (job.total) {
        TResultAggregator aggregator(job.testCaption);
        aggregator.AggregateResults(top, psNone);
        aggregator.AggregateCategoryResults(top);
    }
    job.result.nodesBelow = TPlanTree::NodesBelow(top);
    job.result.formed = formatter.FormPlan(*top, bytes);
    // Blocks already spilled are not in the result; for such a plan only the last part is left
    // here.
    job.result.bytes = bytes.Take();
}

void TPlanStage::runHere(TPlanTree &tree, Job &job, bool large)
{
    const TPlanNode *top = job.result.top;
    TPlanBytes bytes =
        large && m_spill ? TPlanBytes([this, top](std::string_view block) { m_spill(top, block); })
                         : TPlanBytes();
    run(job, *m_formatters.front(), bytes);
    m_consumer(tree, job.result);
}

void TPlanStage::add(TPlanTree &tree, TPlanNode *top, const QString &testCaption, bool total)
{
    m_tree = &tree;
    makeFormatters();
    auto job = std::make_unique<Job>();
    job->testCaption = testCaption;
    job->total = total;
    job->result.top = top;
    // A large plan is formed here, after the plans before it, handing its bytes on as they
    // come.
    const bool large = TPlanTree::NodesBelow(top, kLargePlanNodes) > kLargePlanNodes;
    if (m_threads.empty() || large) {
        // Emptying the queue first keeps the order. It also leaves every worker without a job, so
        // runHere can use the first formatter, which belongs to worker 0 as well.
        while (!m_inOrder.empty())
            handOn(tree, true);
        runHere(tree, *job, large);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_waiting.push_back(job.get());
        m_inOrder.push_back(std::move(job));
    }
    m_queued.notify_one();
    // Hands on what is done; a full window waits for its oldest plan.
    handOn(tree, false);
    // Two workers give a window of 12, so adding the twelfth plan waits for the oldest. Workers do
    // not touch m_inOrder, so its size can be read here without the lock.
    while (m_inOrder.size() >= m_window)
        handOn(tree, true);
}

void TPlanStage::ReadingEnded()
{
    while (m_tree && !m_inOrder.empty())
        handOn(*m_tree, true);
}

void TPlanStage::handOn(TPlanTree &tree, bool wait)
{
    for (;;) {
        std::unique_ptr<Job> job;
        {
            std::unique_lock lock(m_mutex);
            if (m_inOrder.empty())
                return;
            if (wait)
                m_finished.wait(lock, [this] { return m_inOrder.front()->done; });
            if (!m_inOrder.front()->done)
                return;
            job = std::move(m_inOrder.front());
            m_inOrder.pop_front();
        }
        // Only the first round may wait. Later rounds take what is already done and stop at the
        // first unfinished plan, even if plans behind it are done.
        wait = false;
        if (job->error) {
            // Nothing after a plan that could not be finished is handed on: the plans away
            // are left in the tree as they are.
            std::unique_lock lock(m_mutex);
            // Jobs not yet started are withdrawn and running ones waited for, because clearing
            // m_inOrder frees jobs that a worker could still be writing to.
            m_waiting.clear();
            m_finished.wait(lock, [this] {
                return std::all_of(m_inOrder.begin(), m_inOrder.end(),
                                   [](const auto &j) { return j->done || !j->started; });
            });
            m_inOrder.clear();
            lock.unlock();
            std::rethrow_exception(job->error);
        }
        m_consumer(tree, job->result);
    }
}

void TPlanStage::Recycle(std::vector<std::unique_ptr<TPlanNode>> nodes)
{
    if (m_threads.empty())
        return; // freed here
    {
        std::lock_guard lock(m_mutex);
        for (std::unique_ptr<TPlanNode> &node : nodes)
            m_spent.push_back(std::move(node));
    }
    m_queued.notify_one();
}

void TPlanStage::work(size_t index)
{
    for (;;) {
        Job *job = nullptr;
        std::vector<std::unique_ptr<TPlanNode>> spent;
        {
            std::unique_lock lock(m_mutex);
            m_queued.wait(lock,
                          [this] { return m_stop || !m_waiting.empty() || !m_spent.empty(); });
            if (m_stop)
                return;
            spent.swap(m_spent);
            if (!m_waiting.empty()) {
                job = m_waiting.front();
                m_waiting.pop_front();
                // Set under the lock that takes the job, so the error path in handOn can tell a
                // running job from a withdrawn one.
                job->started = true;
            }
        }
        // Freed where no one waits for it; the plans after are not held up.
        spent.clear();
        if (!job)
            continue;
        try {
            TPlanBytes bytes;
            run(*job, *m_formatters[index], bytes);
        } catch (...) {
            // An exception leaving the thread would end the program, so it travels in the job and
            // handOn throws it again on the calling thread.
            job->error = std::current_exception();
        }
        {
            std::lock_guard lock(m_mutex);
            // Set under the lock after the result and the error are written, so a thread that sees
            // done also sees both.
            job->done = true;
        }
        m_finished.notify_all();
    }
}
