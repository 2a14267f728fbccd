// SPDX-License-Identifier: MIT
#include "baggage/bagreaderthread.h"

#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>
#include <numeric>

namespace {
// Lists a folder on a background thread and publishes its files as sorted baggage entries. run()
// works on local vectors, fills the public ones after sorting, and sets m_done last; the owner may
// touch the results only after that. A stopped scan also sets m_done but leaves the results empty.
std::function<void()> &StartHook()
{
    static std::function<void()> hook;
    return hook;
}
} // namespace

void TBagReaderThread::SetStartHook(std::function<void()> hook)
{
    StartHook() = std::move(hook);
}

TBagReaderThread::TBagReaderThread(const QString &folder) : m_folder(folder) {}

TBagReaderThread::~TBagReaderThread()
{
    // The thread uses the members until run() returns, so it must have ended before they are
    // destroyed.
    Stop();
    wait();
}

bool TBagReaderThread::MakeEntry(const QString &fileName, qint64 size, TBagEntry &entry)
{
    QByteArray name;
    // The name is cut after the conversion because upper case can be longer: "ß" becomes "SS". For
    // example, "readme_first.txt" is stored as "README_FIRST".
    if (!EncodeItemName(QStringView(fileName.toUpper()).left(kBagNameMax), name))
        return false;
    entry = TBagEntry();
    entry.SetNameBytes(name);
    // The size field has 32 bits, so a file of 5,000,000,000 bytes is entered as 4,294,967,295.
    entry.SetSize(quint32(qBound<qint64>(0, size, 0xFFFFFFFF)));
    return true;
}

void TBagReaderThread::run()
{
    if (StartHook())
        StartHook()();
    constexpr size_t kGrowth = 512;
    std::vector<TBagEntry> entries;
    std::vector<QString> names;
    entries.reserve(kGrowth);
    QDirIterator it(m_folder, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext() && !m_stop.load(std::memory_order_relaxed)) {
        it.next();
        const QFileInfo info = it.fileInfo();
        TBagEntry entry;
        if (!MakeEntry(info.fileName(), info.size(), entry))
            continue;
        if (entries.size() == entries.capacity())
            entries.reserve(entries.size() + kGrowth);
        entries.push_back(entry);
        names.push_back(info.fileName());
    }
    if (!m_stop.load(std::memory_order_relaxed)) {
        // Sorting indices lets one order serve both vectors: names B, A, C give 1, 0, 2. Files
        // whose cut names are equal keep their listing order.
        std::vector<size_t> order(entries.size());
        std::iota(order.begin(), order.end(), size_t(0));
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return CompareItemNames(entries[a].NameBytes(), entries[b].NameBytes()) < 0;
        });
        Entries.reserve(order.size());
        FileNames.reserve(order.size());
        for (size_t i : order) {
            Entries.push_back(entries[i]);
            FileNames.push_back(names[i]);
        }
    }
    // The release store pairs with the acquire in Finished(), which makes the filled vectors
    // visible to the thread that sees true.
    m_done.store(true, std::memory_order_release);
}
