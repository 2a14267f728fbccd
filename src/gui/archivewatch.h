// SPDX-License-Identifier: MIT
#pragma once

#include "archive/archivefingerprint.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

class QAction;
class QLabel;
class QMainWindow;
class TCourseBuilderTree;
class TDesignerDocument;

// Keeps the open archive and the window in step when another program changes the file. While
// there are no unsaved changes it offers to reload the archive, keeping expansion, selection,
// grouping and sort where the nodes still exist; with unsaved changes the status bar says so,
// and saving asks whether to overwrite the other change, save under another name, or cancel.
// The window's own saves are recognised by the archive's fingerprint and never ask.
class TArchiveWatch : public QObject
{
    Q_OBJECT
public:
    // Asks for the name to save under (suggested path); empty cancels.
    using FileChooser = std::function<QString(const QString &suggestion)>;
    // Opens files as the window's command line does.
    using Opener = std::function<void(const QStringList &files)>;

    // Adds its notice to the window's status bar; owned by the window (Qt parent). groupByUsers
    // is the window's grouping command that a reload restores.
    TArchiveWatch(TDesignerDocument &document, TCourseBuilderTree &tree, QAction &groupByUsers,
                  Opener open, QMainWindow &window);

    // Saves the changed plans into the archive, asking first when another program changed it.
    // True when the plans were saved; errors of the save are raised.
    bool Save();
    // Asks for a new name and saves every plan into that archive, which the window then works
    // on. False when cancelled; errors of the save are raised.
    bool SaveAs();
    // Reloads the archive now, keeping the view's state where the nodes still exist.
    void Reload();
    // The status bar panel that tells of a change on disk (hidden while there is none).
    QLabel *Notice() const { return m_notice; }
    // Tests answer the file dialog of "Save As".
    void SetFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }

Q_SIGNALS:
    // The file on disk was looked at after it changed (and a question, if any, answered).
    void examined();

private:
    void arm();
    void fileEvent();
    void examine();
    void setNotice(bool shown);

    TDesignerDocument &m_document; // not owned
    TCourseBuilderTree &m_tree;    // not owned
    QAction &m_groupByUsers;       // not owned
    Opener m_open;
    QMainWindow &m_window; // not owned
    QFileSystemWatcher m_watcher;
    // File events come in bursts while another program writes: the file is looked at once
    // they have settled.
    QTimer m_settle;
    QLabel *m_notice = nullptr; // owned by the status bar
    // The version on disk whose reload the user declined: not offered again.
    TArchiveFingerprint m_declined;
    bool m_asking = false;
    FileChooser m_chooser;
};
