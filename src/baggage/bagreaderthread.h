// SPDX-License-Identifier: MIT
#pragma once

#include "baggage/bagformat.h"

#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <vector>

// Scans the folder of a folder baggage in the background: every plain file becomes an entry
// (its name in upper case, cut to 12 characters; offset 0; the file's size), sorted by name.
// The baggage object takes the result on the main thread once Finished() is true.
class TBagReaderThread : public QThread
{
public:
    explicit TBagReaderThread(const QString &folder);
    ~TBagReaderThread() override;

    // Asks the scan to end early; its entries are then dropped.
    void Stop() { m_stop.store(true, std::memory_order_relaxed); }
    // True once the scan has ended and its result may be taken.
    bool Finished() const { return m_done.load(std::memory_order_acquire); }

    // The sorted entries and, for each, the real file name. Only after Finished().
    std::vector<TBagEntry> Entries;
    std::vector<QString> FileNames;

    // Called on the scan thread before the folder is listed; tests hold a scan with it.
    static void SetStartHook(std::function<void()> hook);

    // Builds the entry of one file; false when its name has no single-byte form.
    static bool MakeEntry(const QString &fileName, qint64 size, TBagEntry &entry);

protected:
    void run() override;

private:
    QString m_folder;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
};
