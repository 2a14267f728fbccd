// SPDX-License-Identifier: MIT
#include "gui/archivewatch.h"

#include "document/designerdocument.h"
#include "gui/coursebuildertree.h"
#include "gui/eventboundary.h"
#include "gui/plantreemodel.h"
#include "util/messageservice.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMainWindow>
#include <QSet>
#include <QStatusBar>

namespace {
// Notices when another program changes the open .zip archive, then offers a reload or shows a
// notice in the status bar. Watcher events restart a timer. When it runs out, examine compares the
// file's fingerprint with the document's and decides between nothing, the notice and a question.
// arm points the watcher at the document's current archive and forgets a declined version. Reload
// carries the view's state across the reopening by text keys, and the saving methods ask before a
// foreign change is overwritten.
constexpr int kSettleMs = 250;
// The caption of the questions about a changed archive, translated where shown.
const char *const kCaption = QT_TRANSLATE_NOOP("TArchiveWatch", "Archive Changed");

// Remembers the view's state by the place of each node (group name, plan entry, IDs), which
// stays the same when the archive is read again.
class TViewState
{
public:
    TViewState(const TDesignerDocument &document, TCourseBuilderTree &tree, QAction &groupByUsers)
        : m_document(document), m_tree(tree), m_groupByUsers(groupByUsers)
    {
    }

    // Must run before the archive is opened again. It keeps strings and plain values, not node
    // pointers or indexes, so nothing here depends on the old tree.
    void Save()
    {
        saveExpanded(QModelIndex(), QString());
        const QModelIndexList rows = m_tree.selectionModel()->selectedRows();
        for (const QModelIndex &row : rows) {
            const QString key = keyOf(TPlanTreeModel::NodeOf(row));
            m_selected.insert(key);
            // Stores each ancestor's key: "/g:smith/p:a/12" adds "/g:smith" and "/g:smith/p:a".
            // The search starts at 1 to pass the leading slash. Restore needs these to reach
            // selected nodes under collapsed parents.
            for (qsizetype slash = key.indexOf(QLatin1Char('/'), 1); slash > 0;
                 slash = key.indexOf(QLatin1Char('/'), slash + 1))
                m_onPath.insert(key.left(slash));
        }
        m_current = keyOf(TPlanTreeModel::NodeOf(m_tree.currentIndex()));
        for (qsizetype slash = m_current.indexOf(QLatin1Char('/'), 1); slash > 0;
             slash = m_current.indexOf(QLatin1Char('/'), slash + 1))
            m_onPath.insert(m_current.left(slash));
        m_sortColumn = m_tree.SortColumn();
        m_sortDescending = m_tree.SortDescending();
        m_groupMode = m_document.GroupMode();
    }

    // Grouping and sorting come first, because the walk looks up rows in the tree as it then
    // stands. The current index is set last.
    void Restore()
    {
        if (m_groupMode == 1 && m_document.GroupMode() == 2)
            m_groupByUsers.trigger();
        if (m_sortColumn >= 0)
            m_tree.SetSort(m_sortColumn, m_sortDescending);
        // Cleared first because the walk only adds rows to the selection.
        QItemSelectionModel *selection = m_tree.selectionModel();
        selection->clearSelection();
        restore(QModelIndex(), QString());
        // NoUpdate moves the current index without touching the selection just rebuilt.
        if (m_currentIndex.isValid())
            selection->setCurrentIndex(m_currentIndex, QItemSelectionModel::NoUpdate);
    }

private:
    // One step of a key. The prefixes keep the kinds apart: a plan entry named "12" gives "p:12",
    // a node with ID 12 gives "12". Group names are case-folded, so a group is found again even if
    // the case of its name changed.
    QString part(const TPlanNode *node) const
    {
        const int plan = m_document.PlanFiles().IndexOf(node);
        if (plan >= 0)
            return QStringLiteral("p:") + m_document.Plans()[size_t(plan)].entryName;
        if (node->Proxy()->VexaNodeType() == inRoot)
            return QStringLiteral("g:") + node->Proxy()->Name().toCaseFolded();
        return QString::number(node->Proxy()->ID());
    }

    // Builds the key from the node up to its topmost parent, while saveExpanded and restore build
    // theirs from the top down. Both must give the same text for a node, or selected and current
    // nodes are not found again. A null node gives an empty key, which matches no row since row
    // keys start with a slash.
    QString keyOf(const TPlanNode *node) const
    {
        QString key;
        for (; node; node = node->Parent())
            key.prepend(QLatin1Char('/') + part(node));
        return key;
    }

    // Only expanded nodes are walked into: the cost follows what the user opened.
    void saveExpanded(const QModelIndex &parent, const QString &parentKey)
    {
        // The model the view shows: the tree model, or the filter model while a filter is on.
        const QAbstractItemModel &model = *m_tree.model();
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex index = model.index(row, 0, parent);
            if (!m_tree.isExpanded(index))
                continue;
            const QString key = parentKey + QLatin1Char('/') + part(TPlanTreeModel::NodeOf(index));
            m_expanded.insert(key);
            saveExpanded(index, key);
        }
    }

    // Walks the new rows and applies the saved state by key. Nodes that no longer exist are simply
    // never met, and new ones stay collapsed and unselected.
    void restore(const QModelIndex &parent, const QString &parentKey)
    {
        // The model the view shows: the tree model, or the filter model while a filter is on.
        const QAbstractItemModel &model = *m_tree.model();
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex index = model.index(row, 0, parent);
            const QString key = parentKey + QLatin1Char('/') + part(TPlanTreeModel::NodeOf(index));
            const bool expanded = m_expanded.contains(key);
            // Set for collapsed rows as well, so that a row the reopening left expanded is closed
            // again if it was closed before.
            m_tree.setExpanded(index, expanded);
            if (m_selected.contains(key))
                m_tree.selectionModel()->select(index, QItemSelectionModel::Select |
                                                           QItemSelectionModel::Rows);
            if (key == m_current)
                m_currentIndex = index;
            // A collapsed node is entered only if a selected or current node lies below it. Other
            // collapsed branches are passed over, which keeps the walk short in a large tree.
            if (expanded || m_onPath.contains(key))
                restore(index, key);
        }
    }

    const TDesignerDocument &m_document;
    TCourseBuilderTree &m_tree;
    QAction &m_groupByUsers;
    QSet<QString> m_expanded;
    QSet<QString> m_selected;
    QSet<QString> m_onPath; // ancestors of selected and current nodes
    QString m_current;
    QPersistentModelIndex m_currentIndex;
    int m_sortColumn = -1;
    bool m_sortDescending = false;
    int m_groupMode = 0;
};
} // namespace

// The main window is the QObject parent and so deletes this object. The notice belongs to the
// status bar and starts hidden.
TArchiveWatch::TArchiveWatch(TDesignerDocument &document, TCourseBuilderTree &tree,
                             QAction &groupByUsers, Opener open, QMainWindow &window)
    : QObject(&window), m_document(document), m_tree(tree), m_groupByUsers(groupByUsers),
      m_open(std::move(open)), m_window(window)
{
    setObjectName(QStringLiteral("ArchiveWatch"));
    m_notice = new QLabel(tr("Archive changed on disk"), window.statusBar());
    m_notice->setObjectName(QStringLiteral("ArchiveChangedPanel"));
    m_notice->setToolTip(tr("Another program changed the archive since it was "
                            "opened; saving asks whether to overwrite that change."));
    m_notice->setFrameShape(QFrame::Panel);
    m_notice->setFrameShadow(QFrame::Sunken);
    window.statusBar()->addPermanentWidget(m_notice);
    m_notice->hide();

    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    connect(&m_settle, &QTimer::timeout, this, &TArchiveWatch::examine);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &TArchiveWatch::fileEvent);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &TArchiveWatch::fileEvent);
    // Opening and clearing both lead to arm, so the watch follows the document without its callers
    // having to do anything.
    connect(&document, &TDesignerDocument::archiveOpened, this, &TArchiveWatch::arm);
    connect(&document, &TDesignerDocument::cleared, this, &TArchiveWatch::arm);
    // Save and SaveAs get their path through this function. An empty result means that the user
    // cancelled.
    m_chooser = [this](const QString &suggestion) {
        return QFileDialog::getSaveFileName(&m_window, tr("Save Archive As"), suggestion,
                                            tr("Plan archives (*.zip)"));
    };
}

void TArchiveWatch::arm()
{
    // The file and its folder: a file replaced by renaming another over it is seen through
    // the folder, and its new node is watched from then on.
    if (!m_watcher.files().isEmpty() || !m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.files() + m_watcher.directories());
    setNotice(false);
    m_declined = {};
    const QString archive = m_document.ArchiveFile();
    // Anything but a .zip is left unwatched, including the empty path when no archive is open.
    if (!archive.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
        return;
    const QFileInfo info(archive);
    m_watcher.addPath(info.absolutePath());
    if (info.exists())
        m_watcher.addPath(info.absoluteFilePath());
}

void TArchiveWatch::fileEvent()
{
    // Starting a running timer restarts it, so a burst of events leads to one examination after
    // the last: events at 0, 100 and 200 ms give one at 450 ms.
    m_settle.start();
}

// Runs when the timer expires, not in the watcher's signal, so a file written in several steps is
// usually looked at once. The folder is watched too, so many calls concern other files and end at
// the equal fingerprints.
void TArchiveWatch::examine()
{
    TDesignerDocument &doc = m_document;
    const QString archive = doc.ArchiveFile();
    if (!archive.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
        return;
    // A question is open: looked at again once it is answered.
    if (m_asking) {
        m_settle.start();
        return;
    }
    // A file replaced by a rename is a new node: the watch moves to it.
    const QString absolute = QFileInfo(archive).absoluteFilePath();
    // Removed and added again even if it is still listed, because adding a path that is already
    // watched would not move the watch to the new file.
    if (m_watcher.files().contains(absolute))
        m_watcher.removePath(absolute);
    if (QFileInfo::exists(absolute))
        m_watcher.addPath(absolute);
    const TArchiveFingerprint now = TArchiveFingerprint::Of(archive);
    if (now == doc.PlanFiles().Fingerprint()) {
        setNotice(false);
        Q_EMIT examined();
        return;
    }
    // A version already declined, a file that is gone, or unsaved changes: nothing to reload.
    if (now == m_declined || !now.IsValid() || doc.Modified()) {
        setNotice(true);
        Q_EMIT examined();
        return;
    }
    // Events can still be delivered while the question is open. The flag makes examine wait for
    // another timer interval instead of asking twice.
    m_asking = true;
    const MsgButton answer = MessageService::show(
        tr(kCaption),
        tr("The archive \"%1\" was changed by another program.\n\nReload it?").arg(archive),
        MsgIcon::Question, mbYes | mbNo);
    m_asking = false;
    // Modified is checked again because the document may have changed while the question was open.
    // In that case even a Yes does not reload, and this version counts as declined.
    if (answer == mbYes && !doc.Modified()) {
        Reload();
    } else {
        m_declined = now;
        setNotice(true);
    }
    // Tells listeners that a comparison was completed. The early returns for a non-.zip path and
    // for an open question do not emit it.
    Q_EMIT examined();
}

void TArchiveWatch::Reload()
{
    const QString archive = m_document.ArchiveFile();
    if (archive.isEmpty())
        return;
    TViewState state(m_document, m_tree, m_groupByUsers);
    state.Save();
    // Restore follows the opening inside the same guarded call, so if the opening throws, the
    // saved state is not applied to whatever tree is left.
    Guarded(&m_window, [&] {
        m_open({archive});
        state.Restore();
    });
}

// Returns true once the archive is saved and false when the user cancels the question or the file
// dialog. Without a foreign change it saves at once and asks nothing.
bool TArchiveWatch::Save()
{
    TDesignerDocument &doc = m_document;
    if (!doc.PlanFiles().ChangedOnDisk()) {
        doc.SavePlanArchive();
        setNotice(false);
        return true;
    }
    MessageRequest request;
    request.caption = tr(kCaption);
    request.text = tr("The archive \"%1\" was changed by another program since it "
                      "was opened.\n\nOverwrite the other change, save under "
                      "another name, or cancel?")
                       .arg(doc.ArchiveFile());
    request.icon = MsgIcon::Warning;
    request.buttons = mbYes | mbNo | mbCancel;
    request.buttonLabels = {
        {mbYes, tr("Overwrite")}, {mbNo, tr("Save As...")}, {mbCancel, tr("Cancel")}};
    m_asking = true;
    const MsgButton answer = MessageService::show(request);
    m_asking = false;
    if (answer == mbYes) {
        // The argument true is passed only here, after the user chose to overwrite.
        doc.SavePlanArchive(true);
    } else if (answer == mbNo) {
        const QString path = m_chooser(doc.PlanFiles().BesideArchive(QStringLiteral("-mine.zip")));
        if (path.isEmpty())
            return false;
        doc.SavePlanArchiveAs(path);
        // The document may now name another file, so the watch is set up again from its current
        // path.
        arm();
    } else {
        return false;
    }
    setNotice(false);
    m_declined = {};
    return true;
}

// Asks for a path whether or not the file changed on disk. Cancelling returns false and leaves the
// document, the watch and the notice as they were.
bool TArchiveWatch::SaveAs()
{
    TDesignerDocument &doc = m_document;
    const QString path = m_chooser(doc.PlanFiles().BesideArchive(QStringLiteral("-copy.zip")));
    if (path.isEmpty())
        return false;
    doc.SavePlanArchiveAs(path);
    arm();
    m_declined = {};
    return true;
}

void TArchiveWatch::setNotice(bool shown)
{
    m_notice->setVisible(shown);
}
