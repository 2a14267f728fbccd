// SPDX-License-Identifier: MIT
#include "baggage/readaheadjob.h"

#include "util/messageservice.h"

#include <cstring>

// Downloads one range of an HTTP stream on its own thread while a reader copies out the parts that
// have arrived. Run reads into m_data and then publishes the outcome; Wait sleeps on the byte
// count in m_state until its range is covered. Stop raises the flag in the same state and joins
// the thread.
TReadAheadJob::TReadAheadJob(THttpStream &source, qint64 start, qint64 size)
    : m_source(source), m_start(start), m_size(size),
      m_data(new char[size_t(std::max<qint64>(size, 1))])
{
    m_thread = std::thread([this] { Run(); });
}

TReadAheadJob::~TReadAheadJob()
{
    Stop();
}

void TReadAheadJob::Run()
{
    // A question (retry?) cannot be asked from here; the reader repeats the read itself.
    MessageRefusal refusal;
    bool ok = false;
    try {
        m_source.SetAheadState(&m_state);
        m_source.Seek(m_start, soBeginning);
        ok = m_source.Read(m_data.get(), m_size) == m_size;
    } catch (const std::exception &) {
    }
    // Also reached after an exception: the source outlives the job and must not keep a pointer to
    // m_state.
    m_source.SetAheadState(nullptr);
    {
        const std::lock_guard lock(m_lock);
        m_failed = !ok;
    }
    // Set before the count, so a reader that sees the final -1 also sees m_done and gives up
    // instead of sleeping on -1.
    m_done.store(true, std::memory_order_release);
    // A changed count wakes a waiting reader: the whole size, or -1 for a failure.
    m_state.available.store(ok ? m_size : -1, std::memory_order_release);
    m_state.available.notify_all();
}

bool TReadAheadJob::Wait(qint64 position, void *buffer, qint64 count)
{
    // Position 1000 with count 24 needs 1024 bytes from the start.
    const qint64 needed = position + count;
    for (;;) {
        const qint64 available = m_state.available.load(std::memory_order_acquire);
        if (available >= needed)
            break;
        if (m_done.load(std::memory_order_acquire) && available == -1)
            return false;
        m_state.available.wait(available, std::memory_order_acquire);
    }
    std::memcpy(buffer, m_data.get() + position, size_t(count));
    return true;
}

void TReadAheadJob::Stop()
{
    m_state.stop.store(true, std::memory_order_release);
    if (m_thread.joinable())
        m_thread.join();
}

bool TReadAheadJob::Succeeded() const
{
    const std::lock_guard lock(m_lock);
    return m_done.load(std::memory_order_acquire) && !m_failed;
}
