// SPDX-License-Identifier: MIT
#pragma once

#include "archive/zipreader.h"
#include "plan/unitlist.h"
#include "util/stream.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TStream;
class TUnitList;

// Reads the plan documents of a plan archive (the entries ending with ".xml", in archive order)
// on threads of its own, a few documents ahead of the one taking them, so that unpacking and
// parsing overlap with building the trees; Next hands them over in archive order. What reading a
// document raises is raised again by Next for that document, and nothing after it is read. A
// document whose reading shows a message is read again by Next, with every later one, so that
// messages keep their order.
// A large document is not read ahead: Next hands it over as a stream to be read while its nodes
// are built (memory then holds the nodes, not the document), and reads every later one itself.
class TPlanArchiveReader
{
public:
    // Work done on a reading thread with each document read ahead (building its nodes, say),
    // given the document and its entry name; what it returns comes with the plan. It must need
    // nothing that another thread changes.
    using Preparer = std::function<std::shared_ptr<void>(const TUnitList &, const QString &)>;
    // Instead of reading a document and preparing it, does both in one go on a reading thread,
    // given the entry's bytes, its name and where the reader's skipped problems go. It raises
    // what reading raises (EAbort for a refused message: the document is then read by Next
    // in its turn); what preparing raised comes back as failure, with nothing prepared.
    struct ReadResult
    {
        std::shared_ptr<void> prepared;
        std::exception_ptr failure;
    };
    using DocumentReader =
        std::function<ReadResult(TStream &bytes, const QString &, TUnitListProblems &)>;

    // Opens the archive on stream (not owned; it must outlive the reader); name is used in
    // messages; threads read ahead (1 to 8). Raises EStreamError for a damaged archive.
    TPlanArchiveReader(TStream &stream, const QString &name, Preparer preparer = {},
                       int threads = 1);
    // The same with the documents read ahead by reader, which are then never held whole.
    TPlanArchiveReader(TStream &stream, const QString &name, DocumentReader reader, int threads);
    ~TPlanArchiveReader();
    TPlanArchiveReader(const TPlanArchiveReader &) = delete;
    TPlanArchiveReader &operator=(const TPlanArchiveReader &) = delete;

    struct Plan
    {
        QString entryName;
        int entryIndex = -1; // in the archive
        std::unique_ptr<TUnitList> document;
        // Instead of document for a large entry: the entry's bytes, valid until the next call.
        std::unique_ptr<TStream> stream;
        // What reading the document skipped; none for a stream, whose reader finds it.
        TUnitListProblems readProblems;
        // What the preparer made of the document, which is then let go of (no document); or
        // what it raised. Neither when it showed a message: the document comes as it is.
        std::shared_ptr<void> prepared;
        std::exception_ptr prepareError;
    };
    // The next plan in archive order; false after the last.
    bool Next(Plan &plan);
    // The entry Next took last, also when reading it failed.
    const QString &LastEntryName() const { return m_lastEntryName; }
    // Hands a document back to be freed on the reading thread: memory goes back where it was
    // taken, without the two threads contending for the allocator.
    void Recycle(std::unique_ptr<TUnitList> document);

    // The threads that read ahead by default: a share of the machine's, at least one, at most
    // four.
    static int ReadingThreads();

private:
    static constexpr size_t kAheadPerThread = 6;
    // Beyond that window, small documents are read further ahead while their bytes stay
    // within kAheadBytes, up to kMostAhead of them: the threads go on while the one taking
    // them is held up (opening a course, say) and do not wait for it at every document.
    static constexpr size_t kMostAhead = 48;
    static constexpr qint64 kAheadBytes = qint64(4) << 20;
    static constexpr size_t kMostThreads = 8;
    static constexpr int kMostDefaultThreads = 4;
    static constexpr qint64 kLargeEntryBytes = qint64(4) << 20;
    struct Item
    {
        int entry = -1;
        bool ready = false; // read (or refused, or failed)
        std::unique_ptr<TUnitList> document;
        TUnitListProblems readProblems;
        std::exception_ptr error;
        std::shared_ptr<void> prepared;
        std::exception_ptr prepareError;
        // Reading it would show a message, or it is large: read on the caller's thread.
        bool refused = false;
    };
    void startThreads(int threads);
    void run();
    // Reads the document at position (of m_entries) into item, on a reading thread.
    void readAhead(size_t position, Item &item);
    bool isLarge(int entry) const;
    // Whether a thread may take position m_claimed now (m_mutex held).
    bool mayClaim() const;
    void takeHere(int entry, Plan &plan) const;
    void stopThreads();

    TZipReader m_zip;
    Preparer m_preparer;
    DocumentReader m_documentReader;
    std::vector<int> m_entries;
    std::vector<qint64> m_bytesBefore; // per position: the documents' bytes before it
    size_t m_taken = 0; // positions Next handed over (or reads itself when sequential)
    QString m_lastEntryName;
    bool m_sequential = false; // the threads have ended; the rest is read by Next itself
    size_t m_ahead = 0;        // most positions read ahead of m_taken
    std::mutex m_zipMutex;     // the archive inflates one entry at a time
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // The positions from m_taken on that a thread took, in order; a position's item is filled
    // by its thread.
    std::deque<Item> m_ready;
    size_t m_claimed = 0;                            // the next position a thread takes
    size_t m_last = SIZE_MAX;                        // no position after it is taken
    std::vector<std::unique_ptr<TUnitList>> m_spent; // documents to free on the threads
    bool m_stop = false;
    bool m_consumerWaits = false;       // Next sleeps until a document is ready
    std::vector<std::thread> m_threads; // last: start when everything else is ready
};
