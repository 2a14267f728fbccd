// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <functional>

class TBaggage;

// Opens one baggage of a course's baggage list the way the designer does: a local file
// directly; a remote one from a local copy when there is one, else from the server together
// with its core archive ("NAME_CORE.ZIP", unpacked into the local cache folder, whose
// "NAME_CORE.BAG" is then opened).
//
//   TRemoteCourseOpener opener(Baggage());
//   opener.OnStatus = [&](int panel, const QString &text) { statusBar->setText(panel, text); };
//   opener.OnProgress = [&](qint64 maximum, qint64 position) { bar->setRange(...); };
//   opener.OpenBaggage(element);
class TRemoteCourseOpener
{
public:
    // localCacheFolder defaults to the application cache folder, systemCacheFolder to
    // "/var/tmp/tarnlms/"; both are used with a trailing "/".
    explicit TRemoteCourseOpener(TBaggage &bag, const QString &localCacheFolder = {},
                                 const QString &systemCacheFolder = {});

    // Status texts by panel: 0 the activity, 3 the archive being downloaded (empty texts
    // clear them).
    std::function<void(int panel, const QString &text)> OnStatus;
    // Progress (maximum, position): the download, then each entry's percentage (maximum 100).
    std::function<void(qint64 maximum, qint64 position)> OnProgress;

    // Opens the baggage named by a baggage list element (the command line's baggage switches
    // are the caller's business).
    void OpenBaggage(const QString &name);
    // Fetches a core archive and extracts it into the local cache folder, unless every file
    // is there already with its size and a date not older than the entry's.
    void DownloadCoreArchive(const QString &zipName);

    // The name with "_CORE" before its last "." (at its start without ".").
    static QString CoreName(const QString &name);
    const QString &LocalCacheFolder() const { return m_localCache; }

private:
    void Status(int panel, const QString &text) const;
    void Progress(qint64 maximum, qint64 position) const;

    TBaggage &m_bag; // not owned
    QString m_localCache;
    QString m_systemCache;
};
