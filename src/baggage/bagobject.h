// SPDX-License-Identifier: MIT
#pragma once

#include "baggage/bagformat.h"
#include "util/sortedlists.h"
#include "util/stream.h"

#include <QString>
#include <memory>
#include <vector>

class TBagReaderThread;
class TSharedFileHandle;

// Kind bits of an open baggage.
enum TBagKind : quint8 {
    bkFile = 0x01,   // a baggage file (also appended to an executable)
    bkFolder = 0x02, // a folder whose files are the items
    bkRemote = 0x04, // read over HTTP
    bkMemory = 0x08, // opened from a stream and held in memory
};

// One open baggage: its location, header and directory sorted by name.
class TBagObject
{
public:
    TBagObject(quint8 kind, const QString &location);
    // Stops a running folder scan.
    ~TBagObject();
    TBagObject(const TBagObject &) = delete;
    TBagObject &operator=(const TBagObject &) = delete;

    QString Location;   // file path or URL; empty for a folder baggage
    QString FolderPath; // folder of a folder baggage, with a trailing "/"
    quint8 Kind = 0;
    std::vector<TBagEntry> Entries;
    bool Loaded = false; // a folder baggage: its scan has finished
    TBagHeader Header;   // its priority byte is the sort key of the list
    bool Disabled = false;
    std::unique_ptr<TMemoryStream> Data; // the whole baggage when opened from a stream
    // A folder baggage: the real file name of each entry (entries hold upper-case names cut to
    // 12 characters).
    std::vector<QString> FileNames;

    [[nodiscard]] bool HasKind(quint8 kind) const { return (Kind & kind) != 0; }
    qint8 Priority() const { return Header.Priority(); }

    // Finds the entry of a lookup key (ItemLookupKey); lastElement is the name's last element.
    // A folder baggage still being scanned asks its folder directly.
    bool FindItem(QByteArrayView key, QStringView lastElement, int &index);

    // Folder baggages: starts the background scan; Scanning() until its result is taken.
    void StartScan();
    bool Scanning();
    // Blocks until the scan has finished and takes its result.
    void WaitForScan();

    // The baggage file opened once for all item streams of this baggage.
    std::shared_ptr<const TSharedFileHandle> SharedFile();

private:
    void TakeScanResult();
    bool FindInFolder(QByteArrayView key, QStringView lastElement, int &index);

    std::unique_ptr<TBagReaderThread> m_reader;
    std::shared_ptr<const TSharedFileHandle> m_file;
};

// The open baggages ordered by descending priority (Compare is the item's priority minus the
// key's, as signed bytes). Duplicate priorities raise "Duplicate Entry"; deleting or clearing
// frees the objects.
class TBagObjectList : public TSortedList<TBagObject>
{
public:
    ~TBagObjectList() override { Clear(); }

    int Compare(const TBagObject *key, const TBagObject *item) const override
    {
        return int(item->Priority()) - int(key->Priority());
    }

    // Sets Disabled on every baggage.
    void DisableAll();
    // Clears Disabled on every baggage whose location's last element equals name's last
    // element without regard to case.
    void EnableByName(const QString &name);

protected:
    void Notify(TBagObject *item, TListNotification action) override;
};
