// SPDX-License-Identifier: MIT
#include "archive/planarchivereader.h"

#include "plan/plandocument.h"
#include "plan/unitlist.h"
#include "util/errors.h"
#include "util/messageservice.h"
#include "util/stream.h"

TPlanArchiveReader::TPlanArchiveReader(TStream &stream, const QString &name) : m_zip(stream, name)
{
    const auto &entries = m_zip.Entries();
    for (int i = 0; i < int(entries.size()); ++i)
        if (entries[size_t(i)].name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
            m_entries.push_back(i);
    m_thread = std::thread([this] { run(); });
}

TPlanArchiveReader::~TPlanArchiveReader()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool TPlanArchiveReader::isLarge(int entry) const
{
    return m_zip.Entries()[size_t(entry)].size > kLargeEntryBytes;
}

void TPlanArchiveReader::takeHere(int entry, Plan &plan) const
{
    plan.entryName = m_zip.Entries()[size_t(entry)].name;
    plan.entryIndex = entry;
    plan.document.reset();
    plan.stream.reset();
    plan.readProblems = {};
    if (isLarge(entry)) {
        plan.stream = m_zip.OpenEntry(entry);
        return;
    }
    TMemoryStream bytes(m_zip.Read(entry));
    plan.document = ReadPlanDocument(bytes, &plan.readProblems);
}

bool TPlanArchiveReader::Next(Plan &plan)
{
    if (m_taken == m_entries.size())
        return false;
    if (m_sequential) {
        m_lastEntryName = m_zip.Entries()[size_t(m_entries[m_taken])].name;
        takeHere(m_entries[m_taken++], plan);
        return true;
    }
    std::unique_lock lock(m_mutex);
    if (m_ready.empty()) {
        m_consumerWaits = true;
        m_changed.wait(lock, [this] { return !m_ready.empty(); });
        m_consumerWaits = false;
    }
    Item item = std::move(m_ready.front());
    m_ready.pop_front();
    const bool wake = m_producerWaits && m_ready.size() <= kLowWater;
    lock.unlock();
    if (wake)
        m_changed.notify_all();
    ++m_taken;
    m_lastEntryName = m_zip.Entries()[size_t(item.entry)].name;
    if (item.refused) {
        // The thread ended before this document: the archive is the caller's alone from here.
        m_thread.join();
        m_sequential = true;
        takeHere(item.entry, plan);
        return true;
    }
    if (item.error) {
        m_taken = m_entries.size(); // nothing follows a failed document
        std::rethrow_exception(item.error);
    }
    plan.entryName = m_zip.Entries()[size_t(item.entry)].name;
    plan.entryIndex = item.entry;
    plan.document = std::move(item.document);
    plan.readProblems = std::move(item.readProblems);
    plan.stream.reset();
    return true;
}

void TPlanArchiveReader::Recycle(std::unique_ptr<TUnitList> document)
{
    std::lock_guard lock(m_mutex);
    m_spent.push_back(std::move(document));
}

void TPlanArchiveReader::run()
{
    // The reading thread fills the queue up to kAhead documents, then sleeps until it has run
    // down to kLowWater: each side wakes the other only when that one sleeps, a few times per
    // batch instead of twice per document.
    MessageRefusal refusal;
    for (const int entry : m_entries) {
        std::vector<std::unique_ptr<TUnitList>> spent;
        {
            std::unique_lock lock(m_mutex);
            if (m_ready.size() >= kAhead) {
                m_producerWaits = true;
                m_changed.wait(lock, [this] { return m_stop || m_ready.size() <= kLowWater; });
                m_producerWaits = false;
            }
            if (m_stop)
                return;
            spent.swap(m_spent);
        }
        spent.clear();
        Item item;
        item.entry = entry;
        if (isLarge(entry)) {
            item.refused = true; // read by the caller as it builds, never held whole
        } else {
            try {
                TMemoryStream bytes(m_zip.Read(entry));
                item.document = ReadPlanDocument(bytes, &item.readProblems);
            } catch (const EAbort &) {
                item.refused = true; // a message was refused on this thread
            } catch (...) {
                item.error = std::current_exception();
            }
        }
        const bool failed = item.error || item.refused;
        bool wake = false;
        {
            std::lock_guard lock(m_mutex);
            m_ready.push_back(std::move(item));
            wake = m_consumerWaits;
        }
        if (wake)
            m_changed.notify_all();
        if (failed)
            return;
    }
}
