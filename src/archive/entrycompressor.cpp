// SPDX-License-Identifier: MIT
#include "archive/entrycompressor.h"

namespace {
// Documents not yet compressed; one larger document is always taken.
constexpr qsizetype kWaitingLimit = 8 << 20;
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

void TEntryCompressor::Add(const QString &entryName, QByteArray document)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(
        lock, [this] { return m_waiting.empty() || m_waitingBytes < kWaitingLimit || m_failure; });
    m_waitingBytes += document.size();
    m_waiting.push_back({entryName, std::move(document)});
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
        const Document next = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_busy = true;
        lock.unlock();
        std::exception_ptr failure;
        TDeflatedEntry entry;
        try {
            entry = TDeflatedEntry::Deflate(next.entryName, next.bytes);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        m_busy = false;
        m_waitingBytes -= next.bytes.size();
        if (failure) {
            m_failure = failure;
            m_changed.notify_all();
            return;
        }
        m_done.push_back(std::move(entry));
        m_changed.notify_all();
    }
}
