// SPDX-License-Identifier: MIT
#pragma once

#include "archive/deflatedentry.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Writes and compresses documents for zip entries on threads of its own while the caller goes
// on with the next plan, and gives them in the order they are added. Add waits while a few
// documents wait, so memory holds a handful of plans, not an archive.
class TEntryCompressor
{
public:
    // threads: how many documents are made and compressed at a time (1 to 16).
    explicit TEntryCompressor(int threads = 1);
    ~TEntryCompressor();
    TEntryCompressor(const TEntryCompressor &) = delete;
    TEntryCompressor &operator=(const TEntryCompressor &) = delete;

    // Makes the entry's document on the thread (the function owns what it writes from, which
    // is let go of there too). entryIndex binds it to one entry of the archive (see
    // TDeflatedEntry).
    void Add(const QString &entryName, std::function<QByteArray()> document, int entryIndex = -1);
    // Waits for every document added and gives the entries in the order added; raises what
    // compressing raised (for the earliest document that failed). The compressor takes no
    // documents afterwards.
    std::vector<TDeflatedEntry> Finish();

private:
    struct Document
    {
        QString entryName;
        std::function<QByteArray()> make;
        int entryIndex = -1;
        size_t order = 0; // its place in m_done
    };
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Document> m_waiting;
    size_t m_waitingLimit = 0;
    int m_busy = 0;                     // documents being made and compressed
    std::vector<TDeflatedEntry> m_done; // in the order added
    std::exception_ptr m_failure;
    size_t m_failureOrder = 0;
    bool m_finishing = false;
    std::vector<std::thread> m_threads; // last: started when everything else is ready
};
