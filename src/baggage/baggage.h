// SPDX-License-Identifier: MIT
#pragma once

#include "baggage/baggagestream.h"
#include "baggage/bagobject.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class TBaggageRemote;

// The baggage container: the open baggages (files, baggages appended to executables, folders,
// baggages held in memory), item lookup by name across all of them (highest priority first),
// and item streams.
//
//   TBaggage bag;
//   bag.Initialize("/BAG=/data/course.bag");   // opens the baggage and its chain
//   if (bag.FileExists("INTRO.ADB"))
//       auto s = bag.CreateStream("INTRO.ADB");
//
// Errors are EBaggage with the messages of the format; a failed open adds nothing and leaves
// the baggages opened before open.
class TBaggage
{
public:
    // Reads the scrambling key from the setting "Baggage/ScrambleKey" (default 0x5A). Every
    // container reads remote baggages (THttpRemote) and installs the media hook codes
    // "BAG " and "EXE " on Initialize.
    TBaggage();
    ~TBaggage();
    TBaggage(const TBaggage &) = delete;
    TBaggage &operator=(const TBaggage &) = delete;

    // Opens the baggage of a switch text: "/BAG=" is dropped, one level of surrounding double
    // or single quotes removed, and the rest goes to Open. Installs the media hook first.
    void Initialize(const QString &text);
    // "/BAG=" plus the program's own path when it carries a baggage, and every later argument
    // that contains "/BAG=" (unless skipSwitches); each text beginning with "/BAG=" (any case)
    // is passed to Initialize in order. arguments[0] is the program's path.
    void InitFromCommandLine(bool skipSwitches, const QStringList &arguments);
    // The same with the process's command line.
    void InitFromCommandLine(bool skipSwitches);
    // Opens a baggage: from stream when given (copied into memory); a ".bag", ".exe" or ".dll"
    // location as a baggage file with its chain (executable, ".bag", ".?.bag" siblings,
    // references); any other location as a folder baggage scanned in the background.
    void Open(const QString &location, TStream *stream = nullptr);
    // Closes every baggage and removes the media hook codes this container installed.
    void Clear();

    // The baggage holding the item and the entry's index, or nullptr with index -1.
    TBagObject *Lookup(const QString &name, int &index);
    // With no baggage open: whether the file exists. Otherwise whether an open baggage holds
    // the item (or, with RemoteFallback, its remote archive exists).
    bool FileExists(const QString &name);
    // Opens an item as a stream that the caller owns.
    std::unique_ptr<TBaggageStream> CreateStream(const QString &name,
                                                 TBaggageStreamOptions options = {});
    // True when at least one open baggage is a baggage file.
    [[nodiscard]] bool HasKindFile() const;

    // Reads 32 bytes at the stream's position: 0 for a baggage ("QZBL"), the location word at
    // offset 28 of an "MZ"/"QZ" file, else -1. -2 becomes 0 unless keepMarker.
    static qint32 GetBaggageLocation(TStream &stream, bool keepMarker);
    // The file at path carries a baggage (location neither 0 nor -1; -2 counts as none). With
    // followSibling and location -128 the ".bag" file's location must be readable, else
    // EBaggage "Could not read baggage location \"%s\"!".
    [[nodiscard]] bool HasBaggage(const QString &path, bool followSibling);
    // The file's location word with the marker kept is neither 0 nor -1.
    [[nodiscard]] bool IsMarkedExecutable(const QString &path);
    [[nodiscard]] static bool IsHttpUrl(const QString &text);
    [[nodiscard]] static bool IsHttpBagUrl(const QString &text);
    static QString ExtractItemName(const QString &text) { return ::ExtractItemName(text); }

    // Reads the header record from the stream (EBaggage on a bad header).
    static void ReadHeader(TStream &stream, TBagHeader &header);
    // Reads header and directory into bag; Entries are sorted unless presorted.
    static void ReadDirectory(TBagObject &bag, TStream &stream, qint32 &continuation,
                              bool presorted, qint64 &lowestOffset, qint64 &highestEnd);

    // When SaveFolder is set, writes data to SaveFolder plus the name's last element.
    void SaveItemCopy(const QString &name, const QByteArray &data);

    // The open baggages, highest priority first.
    TBagObjectList &Objects() { return m_objects; }
    void DisableAll() { m_objects.DisableAll(); }
    void EnableByName(const QString &name) { m_objects.EnableByName(name); }

    bool Tagged() const { return m_tagged; }
    void SetTagged(bool tagged) { m_tagged = tagged; }
    bool RaiseErrors() const { return m_raiseErrors; }
    void SetRaiseErrors(bool raise) { m_raiseErrors = raise; }
    bool FollowReferences() const { return m_followReferences; }
    void SetFollowReferences(bool follow) { m_followReferences = follow; }
    // Impersonated file access is not available on this platform: while set, opening a local
    // file fails with a clear error.
    bool Impersonate() const { return m_impersonate; }
    void SetImpersonate(bool impersonate) { m_impersonate = impersonate; }
    QString ImpersonationUser, ImpersonationDomain, ImpersonationPassword;
    const QString &SaveFolder() const { return m_saveFolder; }
    void SetSaveFolder(const QString &folder) { m_saveFolder = folder; }
    bool RemoteFallback() const { return m_remoteFallback; }
    void SetRemoteFallback(bool fallback) { m_remoteFallback = fallback; }
    const QString &RemoteBase() const { return m_remoteBase; }
    void SetRemoteBase(const QString &base) { m_remoteBase = base; }
    const QString &CourseName() const { return m_courseName; }
    void SetCourseName(const QString &name) { m_courseName = name; }

    // The one-byte key of scrambled items.
    quint8 ScrambleKey() const { return m_scrambleKey; }

    // Statistics of all item streams: bytes requested and milliseconds spent reading. Open
    // streams keep their own counts (a read costs no shared atomic update); the totals add
    // them to those of the streams already closed, so they are exact whenever asked for.
    qint64 BytesRequested() const;
    qint64 ReadMilliseconds() const;
    // Adds to the totals reads that no open stream counts.
    void AddReadStatistics(qint64 bytes, qint64 nanoseconds);

    // Remote reading (HTTP streams, URL cache); nullptr until a remote component is set.
    TBaggageRemote *Remote() const { return m_remote.get(); }
    void SetRemote(std::unique_ptr<TBaggageRemote> remote);
    // The media hook: install runs before every Initialize; Clear runs remove once for every
    // install not yet removed.
    void SetMediaHook(std::function<void()> install, std::function<void()> remove);
    // Trace hook for fixed checkpoint labels; nothing is formatted while none is set.
    void SetCheckpointHook(std::function<void(const QString &)> hook);
    [[nodiscard]] bool HasCheckpointHook() const { return bool(m_checkpoint); }
    void Checkpoint(const char *label) const;
    void Checkpoint(const QString &text) const;
    // Trace hook for the raw headers of every HTTP request and response.
    void SetHttpMessageHook(std::function<void(const QString &)> hook);
    [[nodiscard]] bool HasHttpMessageHook() const { return bool(m_httpMessage); }
    void HttpMessage(const QString &text) const;

private:
    friend class TBaggageStream;
    // Every open item stream is listed, so that the totals can include its counts; a closing
    // stream adds its counts to the totals.
    void AttachStream(TBaggageStream &stream);
    void DetachStream(TBaggageStream &stream);

    void OpenStream(const QString &location, TStream &stream);
    void OpenFolder(const QString &location);
    void OpenFileChain(const QString &location);
    // Adds a new baggage; a duplicate priority raises "Duplicate Entry" and frees it.
    void AddObject(std::unique_ptr<TBagObject> bag);
    // The priority of a baggage opened now: the number of open baggages as a signed byte.
    qint8 NextPriority() const;
    // Raised when RaiseErrors, else shown in a message box "Baggage".
    void ReportBeyondSize(const QString &message) const;

    TBagObjectList m_objects;
    bool m_tagged = false;
    mutable std::mutex m_statisticsLock; // guards the stream list and the closed totals
    TBaggageStream *m_streams = nullptr; // not owned: the open streams, a linked list
    qint64 m_bytesRequested = 0;         // of closed streams and AddReadStatistics
    qint64 m_readNanoseconds = 0;        // summed finer than reported
    bool m_raiseErrors = true;
    bool m_impersonate = false;
    bool m_followReferences = true;
    QString m_saveFolder;
    bool m_remoteFallback = false;
    QString m_remoteBase;
    QString m_courseName;
    quint8 m_scrambleKey = 0x5A;
    std::unique_ptr<TBaggageRemote> m_remote;
    std::function<void()> m_installMediaHook;
    std::function<void()> m_removeMediaHook;
    std::function<void(const QString &)> m_checkpoint;
    std::function<void(const QString &)> m_httpMessage;
    int m_mediaHookInstalls = 0; // Initialize calls whose media hook Clear has not removed
};

// The container of the current course, installed by its owner (SetCurrentBaggage). Raises
// EBaggage "No baggage container is current." when none is installed.
TBaggage &Baggage();
// Makes the container the one Baggage() returns (not owned); nullptr removes it.
void SetCurrentBaggage(TBaggage *container);
