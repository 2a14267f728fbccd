// SPDX-License-Identifier: MIT
#include "baggage/bagobject.h"

#include "baggage/bagreaderthread.h"
#include "util/sharedfilestream.h"

#include <QDirIterator>
#include <QFileInfo>

// Finds items in one open baggage and swaps in the result of a folder's background scan. StartScan
// gives the folder to a TBagReaderThread. While that runs, FindItem gathers entries on demand, and
// the sorted list replaces them once Scanning() or WaitForScan() takes the result, so an index
// found during the scan is stale afterwards. Entries and FileNames are parallel for a folder and
// must change together. The list class frees its baggages on notification and disables or enables
// them.
TBagObject::TBagObject(quint8 kind, const QString &location) : Location(location), Kind(kind) {}

TBagObject::~TBagObject()
{
    if (m_reader)
        m_reader->Stop(); // the reader's destructor waits for it
}

bool TBagObject::Scanning()
{
    // Asking also moves in the result of a finished scan, so false after a scan means that Entries
    // already holds the sorted list.
    if (m_reader && m_reader->Finished())
        TakeScanResult();
    return m_reader != nullptr;
}

void TBagObject::StartScan()
{
    m_reader = std::make_unique<TBagReaderThread>(FolderPath);
    m_reader->start(QThread::IdlePriority);
}

void TBagObject::WaitForScan()
{
    if (!m_reader)
        return;
    m_reader->wait();
    TakeScanResult();
}

void TBagObject::TakeScanResult()
{
    // Finished() turns true shortly before run() returns, so the thread is joined before its
    // vectors are moved out and it is destroyed.
    m_reader->wait();
    Entries = std::move(m_reader->Entries);
    FileNames = std::move(m_reader->FileNames);
    m_reader.reset();
    Loaded = true;
}

bool TBagObject::FindItem(QByteArrayView key, QStringView lastElement, int &index)
{
    if (Scanning())
        return FindInFolder(key, lastElement, index);
    // This search relies on the scan having sorted with the same CompareItemNames.
    return SortedListFind(
        int(Entries.size()), false,
        [&](int mid) { return CompareItemNames(key, Entries[size_t(mid)].NameBytes()); }, index);
}

// During the scan: the entries found on demand so far, else a file of that name.
bool TBagObject::FindInFolder(QByteArrayView key, QStringView lastElement, int &index)
{
    // Entries found on demand lie in order of discovery, so they are searched one by one.
    for (size_t i = 0; i < Entries.size(); ++i)
        if (CompareItemNames(key, Entries[i].NameBytes()) == 0) {
            index = int(i);
            return true;
        }
    QString fileName;
    const QFileInfo exact(FolderPath + lastElement.toString());
    if (!lastElement.isEmpty() && exact.isFile()) {
        fileName = exact.fileName();
    } else {
        // File names differ in case on this platform: match the way entries are matched.
        QDirIterator it(FolderPath, QDir::Files | QDir::Hidden | QDir::System);
        while (it.hasNext() && fileName.isEmpty()) {
            it.next();
            TBagEntry probe;
            if (TBagReaderThread::MakeEntry(it.fileName(), 0, probe) &&
                CompareItemNames(key, probe.NameBytes()) == 0)
                fileName = it.fileName();
        }
    }
    TBagEntry entry;
    if (fileName.isEmpty() ||
        !TBagReaderThread::MakeEntry(fileName, QFileInfo(FolderPath + fileName).size(), entry))
        return false;
    Entries.push_back(entry);
    FileNames.push_back(fileName);
    index = int(Entries.size()) - 1;
    return true;
}

std::shared_ptr<const TSharedFileHandle> TBagObject::SharedFile()
{
    if (!m_file)
        m_file = std::make_shared<const TSharedFileHandle>(Location);
    return m_file;
}

void TBagObjectList::DisableAll()
{
    for (TBagObject *bag : *this)
        bag->Disabled = true;
}

void TBagObjectList::EnableByName(const QString &name)
{
    const QString wanted = ExtractItemName(name);
    for (TBagObject *bag : *this)
        if (ExtractItemName(bag->Location).compare(wanted, Qt::CaseInsensitive) == 0)
            bag->Disabled = false;
}

// The list's destructor calls Clear() itself, because a call from the base class destructor would
// no longer reach this override.
void TBagObjectList::Notify(TBagObject *item, TListNotification action)
{
    if (action == TListNotification::lnDeleted)
        delete item;
}
