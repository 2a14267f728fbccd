// SPDX-License-Identifier: MIT
#include "archive/entrycompressor.h"

#include <algorithm>

namespace {
// Documents waiting for the thread: enough to ride out a large plan, few enough for memory.
constexpr size_t kWaitingLimit = 4;
constexpr int kMostThreads = 16;
} // namespace

TEntryCompressor::TEntryCompressor(int threads)
{
    const int count = std::clamp(threads, 1, kMostThreads);
    // Each thread beyond the first adds one waiting place: one thread gives a limit of 4, sixteen
    // give 19.
    m_waitingLimit = kWaitingLimit + size_t(count) - 1;
    for (int i = 0; i < count; ++i)
        m_threads.emplace_back([this] { run(); });
}

TEntryCompressor::~TEntryCompressor()
{
    {
        const std::lock_guard lock(m_mutex);
        m_finishing = true;
        // Documents not yet begun are dropped; a thread only completes the one in hand before it
        // is joined.
        m_waiting.clear();
    }
    m_changed.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

void TEntryCompressor::Add(const QString &entryName, std::function<QByteArray()> document,
                           int entryIndex)
{
    std::unique_lock lock(m_mutex);
    // A failure also ends the wait, because the threads then return and might never make room.
    m_changed.wait(lock, [this] { return m_waiting.size() < m_waitingLimit || m_failure; });
    // The order is read before the slot is appended, so it is that slot's index: 0 for the first
    // document.
    m_waiting.push_back({entryName, std::move(document), entryIndex, m_done.size()});
    m_done.emplace_back();
    m_changed.notify_all();
}

std::vector<TDeflatedEntry> TEntryCompressor::Finish()
{
    std::unique_lock lock(m_mutex);
    m_finishing = true;
    m_changed.notify_all();
    // After a failure the documents in hand are still awaited: one of them may precede the failed
    // one and replace it as the failure reported.
    m_changed.wait(lock, [this] { return (m_waiting.empty() || m_failure) && m_busy == 0; });
    if (m_failure)
        std::rethrow_exception(m_failure);
    return std::move(m_done);
}

void TEntryCompressor::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_waiting.empty() || m_finishing || m_failure; });
        if (m_waiting.empty() || m_failure)
            return;
        Document next = std::move(m_waiting.front());
        m_waiting.pop_front();
        // Counted under the same lock as the removal, so Finish cannot see an empty queue and no
        // work while a document is in hand.
        ++m_busy;
        lock.unlock();
        std::exception_ptr failure;
        TDeflatedEntry entry;
        try {
            entry = TDeflatedEntry::Deflate(next.entryName, next.make());
            entry.entryIndex = next.entryIndex;
        } catch (...) {
            failure = std::current_exception();
        }
        next.make = nullptr; // what the document was written from goes here, not on the caller
        lock.lock();
        --m_busy;
        if (failure) {
            // The earliest document that failed is the one reported.
            if (!m_failure || next.order < m_failureOrder) {
                m_failure = failure;
                m_failureOrder = next.order;
            }
            m_changed.notify_all();
            return;
        }
        // Threads may finish out of order, so the slot is found by index, under the lock because
        // Add can move the vector's storage.
        m_done[next.order] = std::move(entry);
        m_changed.notify_all();
    }
}
