// SPDX-License-Identifier: MIT
#include "archive/entrycompressor.h"

namespace {
// Documents waiting for the thread: enough to ride out a large plan, few enough for memory.
constexpr size_t kWaitingLimit = 4;
} // namespace

TEntryCompressor::TEntryCompressor() : m_thread([this] { run(); }) {}

TEntryCompressor::~TEntryCompressor()
{
    {
        const std::lock_guard lock(m_mutex);
        m_finishing = true;
        m_waiting.clear();
    }
    m_changed.notify_all();
    m_thread.join();
}

void TEntryCompressor::Add(const QString &entryName, std::function<QByteArray()> document,
                           int entryIndex)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_waiting.size() < kWaitingLimit || m_failure; });
    m_waiting.push_back({entryName, std::move(document), entryIndex});
    m_changed.notify_all();
}

std::vector<TDeflatedEntry> TEntryCompressor::Finish()
{
    std::unique_lock lock(m_mutex);
    m_finishing = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return (m_waiting.empty() && !m_busy) || m_failure; });
    if (m_failure)
        std::rethrow_exception(m_failure);
    return std::move(m_done);
}

void TEntryCompressor::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_waiting.empty() || m_finishing; });
        if (m_waiting.empty())
            return;
        Document next = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_busy = true;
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
        m_busy = false;
        if (failure) {
            m_failure = failure;
            m_changed.notify_all();
            return;
        }
        m_done.push_back(std::move(entry));
        m_changed.notify_all();
    }
}
