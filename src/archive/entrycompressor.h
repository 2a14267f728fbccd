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

// Writes and compresses documents for zip entries on a thread of its own, in the order they are
// added, while the caller goes on with the next plan. Add waits while a few documents wait, so
// memory holds a handful of plans, not an archive.
class TEntryCompressor
{
public:
    TEntryCompressor();
    ~TEntryCompressor();
    TEntryCompressor(const TEntryCompressor &) = delete;
    TEntryCompressor &operator=(const TEntryCompressor &) = delete;

    // Makes the entry's document on the thread (the function owns what it writes from, which
    // is let go of there too). entryIndex binds it to one entry of the archive (see
    // TDeflatedEntry).
    void Add(const QString &entryName, std::function<QByteArray()> document, int entryIndex = -1);
    // Waits for every document added and gives the entries in the order added; raises what
    // compressing raised. The compressor takes no documents afterwards.
    std::vector<TDeflatedEntry> Finish();

private:
    struct Document
    {
        QString entryName;
        std::function<QByteArray()> make;
        int entryIndex = -1;
    };
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Document> m_waiting;
    bool m_busy = false; // a document is being made and compressed
    std::vector<TDeflatedEntry> m_done;
    std::exception_ptr m_failure;
    bool m_finishing = false;
    std::thread m_thread;
};
