// SPDX-License-Identifier: MIT
#pragma once

#include "baggage/httpstream.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class THttpStream;

// The background download of one HTTP item into memory: the whole item in one request, its
// progress visible to the reader as it arrives.
class TReadAheadJob
{
public:
    // Starts the thread; source (not owned) must outlive the job.
    TReadAheadJob(THttpStream &source, qint64 start, qint64 size);
    // Stops a running download and waits for the thread.
    ~TReadAheadJob();
    TReadAheadJob(const TReadAheadJob &) = delete;
    TReadAheadJob &operator=(const TReadAheadJob &) = delete;

    // Waits until the bytes [position, position + count) have arrived or the download ended;
    // copies them and returns true. False when the download failed before they arrived.
    bool Wait(qint64 position, void *buffer, qint64 count);
    void Stop();
    bool Succeeded() const;
    qint64 Size() const { return m_size; }
    const char *Data() const { return m_data.get(); }
    // The finished download, taken out of the job.
    std::unique_ptr<char[]> TakeData() { return std::move(m_data); }

    bool completionDone = false; // the reader ran the completion work

private:
    void Run();

    THttpStream &m_source; // not owned
    qint64 m_start;
    qint64 m_size;
    std::unique_ptr<char[]> m_data;
    THttpAheadState m_state; // its count wakes the reader as bytes arrive
    mutable std::mutex m_lock;
    std::atomic_bool m_done{false};
    bool m_failed = false; // guarded by m_lock
    std::thread m_thread;
};
