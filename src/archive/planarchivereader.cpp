// SPDX-License-Identifier: MIT
#include "archive/planarchivereader.h"

#include "plan/plandocument.h"
#include "plan/unitlist.h"
#include "util/errors.h"
#include "util/messageservice.h"
#include "util/stream.h"

#include <QThread>
#include <algorithm>

// Hands out the .xml documents of a zip archive in archive order while threads inflate and parse
// ahead. The constructor lists the documents and starts the threads; each claims the next position
// in run, fills an item through readAhead and stores it in m_ready, from whose front Next takes
// it. m_mutex guards the queue and the positions, m_zipMutex the archive. A refused document,
// large ones included, makes Next join the threads and read it and the later ones through
// takeHere. An error caught in readAhead ends the sequence when Next reaches it.
int TPlanArchiveReader::ReadingThreads()
{
    // Reading a document costs about a third of finishing it: a quarter of the machine keeps
    // the builder fed.
    const int ideal = QThread::idealThreadCount();
    // 16 threads give 4 and 8 give 2; below 4 the division gives 0, which the clamp raises to 1.
    return std::clamp(ideal / 4, 1, kMostDefaultThreads);
}

TPlanArchiveReader::TPlanArchiveReader(TStream &stream, const QString &name, Preparer preparer,
                                       int threads)
    : m_zip(stream, name), m_preparer(std::move(preparer))
{
    startThreads(threads);
}

TPlanArchiveReader::TPlanArchiveReader(TStream &stream, const QString &name, DocumentReader reader,
                                       int threads)
    : m_zip(stream, name), m_documentReader(std::move(reader))
{
    startThreads(threads);
}

void TPlanArchiveReader::startThreads(int threads)
{
    const auto &entries = m_zip.Entries();
    qint64 bytes = 0;
    for (int i = 0; i < int(entries.size()); ++i) {
        if (!entries[size_t(i)].name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
            continue;
        m_entries.push_back(i);
        m_bytesBefore.push_back(bytes);
        bytes += std::max<qint64>(entries[size_t(i)].size, 0);
    }
    // One total more than there are documents, so that mayClaim can look up m_claimed + 1 for the
    // last one: sizes 10, 20 and 30 give 0, 10, 30, 60.
    m_bytesBefore.push_back(bytes);
    threads = std::clamp(threads, 1, int(kMostThreads));
    // One thread may be 9 positions ahead, two threads 15, whatever the size of the documents.
    m_ahead = kAheadPerThread * size_t(threads) + 3;
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { run(); });
}

TPlanArchiveReader::~TPlanArchiveReader()
{
    stopThreads();
}

void TPlanArchiveReader::stopThreads()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    // After a refusal Next has already joined the threads, and the destructor comes here again.
    for (std::thread &thread : m_threads)
        if (thread.joinable())
            thread.join();
}

bool TPlanArchiveReader::mayClaim() const
{
    if (m_claimed < m_taken + m_ahead)
        return true;
    // The difference covers the documents from m_taken up to and including the one to be claimed.
    // With one thread, nothing taken and documents of 100 KiB, position 39 is allowed (4000 KiB)
    // and position 40 is not (4100 KiB exceeds 4096). The caller must have checked that m_claimed
    // is a valid position.
    return m_claimed < m_taken + kMostAhead &&
           m_bytesBefore[m_claimed + 1] - m_bytesBefore[m_taken] <= kAheadBytes;
}

bool TPlanArchiveReader::isLarge(int entry) const
{
    return m_zip.Entries()[size_t(entry)].size > kLargeEntryBytes;
}

// Uses the archive without m_zipMutex, so the threads must have been joined. The preparer is not
// run here: the plan carries a document or a stream, and what reading raises goes straight to the
// caller.
void TPlanArchiveReader::takeHere(int entry, Plan &plan) const
{
    plan.entryName = m_zip.Entries()[size_t(entry)].name;
    plan.entryIndex = entry;
    plan.document.reset();
    plan.stream.reset();
    plan.readProblems = {};
    plan.prepared.reset();
    plan.prepareError = nullptr;
    if (isLarge(entry)) {
        plan.stream = m_zip.OpenEntry(entry);
        return;
    }
    TMemoryStream bytes(m_zip.Read(entry));
    plan.document = ReadPlanDocument(bytes, &plan.readProblems);
}

bool TPlanArchiveReader::Next(Plan &plan)
{
    // Read without the lock because only Next changes m_taken; the threads just read it, under
    // m_mutex.
    if (m_taken == m_entries.size())
        return false;
    if (m_sequential) {
        // Set before reading, so that LastEntryName is right even when takeHere raises.
        m_lastEntryName = m_zip.Entries()[size_t(m_entries[m_taken])].name;
        takeHere(m_entries[m_taken++], plan);
        return true;
    }
    std::unique_lock lock(m_mutex);
    if (m_ready.empty() || !m_ready.front().ready) {
        m_consumerWaits = true;
        m_changed.wait(lock, [this] { return !m_ready.empty() && m_ready.front().ready; });
        m_consumerWaits = false;
    }
    Item item = std::move(m_ready.front());
    m_ready.pop_front();
    // Removing the front and advancing m_taken under one lock keeps the front of m_ready at
    // position m_taken, which run relies on to find its slot.
    ++m_taken;
    lock.unlock();
    // A place ahead is free again.
    m_changed.notify_all();
    m_lastEntryName = m_zip.Entries()[size_t(item.entry)].name;
    if (item.refused) {
        // Nothing after this document was taken ahead: the archive is the caller's alone from
        // here; what the threads read beyond it is let go of.
        stopThreads();
        m_ready.clear();
        m_sequential = true;
        takeHere(item.entry, plan);
        return true;
    }
    if (item.error) {
        {
            std::lock_guard relock(m_mutex);
            m_taken = m_entries.size(); // nothing follows a failed document
        }
        std::rethrow_exception(item.error);
    }
    plan.entryName = m_zip.Entries()[size_t(item.entry)].name;
    plan.entryIndex = item.entry;
    plan.document = std::move(item.document);
    plan.readProblems = std::move(item.readProblems);
    plan.prepared = std::move(item.prepared);
    // A preparer's failure is handed over, not raised, and does not end the sequence.
    plan.prepareError = item.prepareError;
    plan.stream.reset();
    return true;
}

void TPlanArchiveReader::Recycle(std::unique_ptr<TUnitList> document)
{
    // No thread is woken for this: the document is freed when a thread next claims a position, or
    // with the reader.
    std::lock_guard lock(m_mutex);
    m_spent.push_back(std::move(document));
}

void TPlanArchiveReader::readAhead(size_t position, Item &item)
{
    const int entry = m_entries[position];
    item.entry = entry;
    if (isLarge(entry)) {
        item.refused = true; // read by the caller as it builds, never held whole
        return;
    }
    try {
        QByteArray data;
        {
            // Only inflating is serialized; parsing goes on outside this lock, in parallel with
            // the other threads.
            std::lock_guard lock(m_zipMutex);
            data = m_zip.Read(entry);
        }
        TMemoryStream bytes(std::move(data));
        if (m_documentReader) {
            ReadResult read =
                m_documentReader(bytes, m_zip.Entries()[size_t(entry)].name, item.readProblems);
            item.prepared = std::move(read.prepared);
            item.prepareError = read.failure;
            return;
        }
        item.document = ReadPlanDocument(bytes, &item.readProblems);
    } catch (const EAbort &) {
        item.refused = true; // a message was refused on this thread
        return;
    } catch (...) {
        item.error = std::current_exception();
        return;
    }
    if (!m_preparer)
        return;
    try {
        item.prepared = m_preparer(*item.document, m_zip.Entries()[size_t(entry)].name);
        // Reached only when the preparer returned; if it raised, the document stays in the item
        // for the caller.
        item.document.reset(); // freed where it was made
    } catch (const EAbort &) {
        // Preparing would show a message: the caller prepares it, and shows it in its turn.
    } catch (...) {
        item.prepareError = std::current_exception();
    }
}

void TPlanArchiveReader::run()
{
    // Each thread takes the next position while the documents read ahead stay within the
    // window, and stops at the first document that failed or was refused: nothing after it is
    // handed over from the threads.
    MessageRefusal refusal;
    for (;;) {
        std::vector<std::unique_ptr<TUnitList>> spent;
        size_t position = 0;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] {
                return m_stop || m_claimed >= m_entries.size() || m_claimed > m_last || mayClaim();
            });
            if (m_stop || m_claimed >= m_entries.size() || m_claimed > m_last)
                return;
            position = m_claimed++;
            // The slot is added in the same step as the claim, so slots stand in position order
            // even when documents finish out of order.
            m_ready.emplace_back();
            spent.swap(m_spent);
        }
        spent.clear();
        Item item;
        readAhead(position, item);
        const bool failed = item.error || item.refused;
        bool wake = false;
        {
            std::lock_guard lock(m_mutex);
            // Positions are claimed in ascending order, so everything before the failed one is
            // already claimed and still gets delivered.
            if (failed)
                m_last = std::min(m_last, position);
            // Next may have moved m_taken to the end after an error; the item is then dropped, as
            // the subtraction would wrap around. Otherwise, with m_taken at 10, position 12 fills
            // slot 2.
            if (position >= m_taken) {
                Item &slot = m_ready[position - m_taken];
                slot = std::move(item);
                slot.ready = true;
                // Next waits only for the front document, so finishing a later one wakes nobody.
                wake = m_consumerWaits && position == m_taken;
            }
        }
        if (wake)
            m_changed.notify_all();
    }
}
