// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPersistentModelIndex>
#include <QStringList>
#include <vector>

class QMimeData;
class TDesignerDocument;
class TEditActions;

// Drops of data from outside the tree (`ExternalDrop`): dropped files (local files of a
// "text/uri-list") and virtual files ("FileGroupDescriptor" with "FileContents"). The drop only
// records them and posts "OrvProcessDroppedFiles" or "OrvProcessDroppedIStream" to the window;
// the messages then open each of them: a ".zip" archive adds its plans, a ".xml" plan document
// is placed at the drop target. The documents placed by one message are one undo step.
class TExternalDrop : public QObject
{
    Q_OBJECT
public:
    // window: receives the posted messages (not owned; the parent of this object).
    TExternalDrop(TDesignerDocument &document, TEditActions &actions, QObject *window);

    // Whether the data holds dropped files or virtual files.
    static bool Accepts(const QMimeData *data);

    struct DroppedStream
    {
        QString name;
        QByteArray bytes;
    };
    const QStringList &DroppedFiles() const { return m_droppedFiles; }
    const std::vector<DroppedStream> &DroppedStreams() const { return m_droppedStreams; }
    int DropMode() const { return m_dropMode; }

public Q_SLOTS:
    // The drop of data on target (invalid: empty space) with drop mode 1 above, 2 on, 3 below
    // (0 nowhere).
    void Drop(const QModelIndex &target, int dropMode, const QMimeData *data);
    // The handlers of the two messages.
    void ProcessDroppedFiles();
    void ProcessDroppedStreams();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Batch;

    TDesignerDocument &m_document; // not owned
    TEditActions &m_actions;       // not owned
    QObject *m_window;             // not owned
    QStringList m_droppedFiles;
    std::vector<DroppedStream> m_droppedStreams;
    int m_dropMode = 0;
    // The target node; a node deleted before the message is handled leaves no target.
    QPersistentModelIndex m_dropTarget;
};
