// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// The folder of this process's documents dragged out of the tree as files: a folder named after
// the process id under a per-user base folder in the system's temporary folder. File managers
// copy the files from there, so they stay until the process ends; the folders of processes that
// are no longer running are removed at the next start.
class TDragOutFolder
{
    Q_DECLARE_TR_FUNCTIONS(TDragOutFolder)

public:
    // base: the per-user folder that holds the session folders.
    explicit TDragOutFolder(QString base = DefaultBase());
    ~TDragOutFolder();
    TDragOutFolder(const TDragOutFolder &) = delete;
    TDragOutFolder &operator=(const TDragOutFolder &) = delete;

    // "korvata-designer-<user id>" in the system's temporary folder.
    static QString DefaultBase();
    // Removes the session folders under base whose process is no longer running.
    static void RemoveStaleSessions(const QString &base = DefaultBase());
    // The folder of the running process, used by every drag.
    static TDragOutFolder &Session();

    QString Path() const { return m_path; }
    // Writes the files (name, bytes) of one drag into a new folder of their own, so that a drag
    // never replaces the files of an earlier one. A name is made safe for the file system
    // ("/" becomes "_"), and a name met twice gets " (2)" and so on before its extension.
    // Returns the paths in order; raises an error when a folder or file cannot be written.
    QStringList Write(const std::vector<std::pair<QString, QByteArray>> &files);

private:
    void ensureSession();

    QString m_base;
    QString m_path;
    int m_dragCount = 0;
};
