// SPDX-License-Identifier: MIT
#pragma once

#include "archive/deflatedentry.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

// Compresses documents for zip entries on a thread of its own, in the order they are added,
// while the caller goes on with the next plan. Add waits while the documents not yet compressed
// hold more than a few megabytes, so memory holds a handful of plans, not an archive.
class TEntryCompressor
{
public:
    TEntryCompressor();
    ~TEntryCompressor();
    TEntryCompressor(const TEntryCompressor &) = delete;
    TEntryCompressor &operator=(const TEntryCompressor &) = delete;

    void Add(const QString &entryName, QByteArray document);
    // Waits for every document added and gives the entries in the order added; raises what
    // compressing raised. The compressor takes no documents afterwards.
    std::vector<TDeflatedEntry> Finish();

private:
    struct Document
    {
        QString entryName;
        QByteArray bytes;
    };
    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Document> m_waiting;
    qsizetype m_waitingBytes = 0; // of the waiting documents and the one being compressed
    bool m_busy = false;          // a document is being compressed
    std::vector<TDeflatedEntry> m_done;
    std::exception_ptr m_failure;
    bool m_finishing = false;
    std::thread m_thread;
};
