// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QAction;
class QMainWindow;
class QMenu;
class TComparisonColumns;
class TCourseBuilderTree;
class TDesignerDocument;
class TFindBar;
class TPlanTreeModel;
class TResultsDock;
class TWindowComparison;

// File > Compare With... and View > End Comparison: the open archive (the newer snapshot) is
// compared with an older archive or plan document. While the comparison is on, the tree shows
// the three change columns after its own, new plans are marked, View > Sort by Change orders
// the plans by a change column (as a click on its header does), the find bar offers the filter
// of the changed rows, and the results panel shows each node before and after. The comparison
// is made anew after the tree changed (an edit, a regrouping) and ends with the open file.
class TComparisonActions : public QObject
{
    Q_OBJECT
public:
    // Asks for the older snapshot (caption, the file offered first, filter); empty cancels.
    using FileChooser = std::function<QString(const QString &caption, const QString &offered,
                                              const QString &filter)>;

    using StatusSink = std::function<void(const QString &)>;

    // None is owned; owned by the window (Qt parent). showStatus puts a text into the status
    // bar.
    TComparisonActions(TDesignerDocument &document, TCourseBuilderTree &tree, TPlanTreeModel &model,
                       TResultsDock &results, TFindBar &findBar, StatusSink showStatus,
                       QMainWindow &window);
    ~TComparisonActions() override;

    // Puts Compare With... into the File menu (before Close) and End Comparison and Sort by
    // Change into the View menu.
    void AddMenuActions(QMenu &file, QMenu &view);

    // Compares the open document with the older snapshot at path; an error is shown and the
    // window stays as it was.
    void CompareWith(const QString &path);
    void EndComparison();
    bool Active() const { return m_comparison != nullptr; }
    const TWindowComparison *Comparison() const { return m_comparison.get(); }

    // Orders the plans by the change column (0 result, 1 pronunciation, 2 time) as a click on
    // its header does.
    void SortByChange(int changeColumn, bool descending);

    // The newest backup of an archive beside the archive (".zip.bak", the copy saving keeps),
    // or empty.
    static QString NewestBackupBeside(const QString &archive);
    // Tests answer the file dialog.
    void SetFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }

    QAction *CompareAction() const { return m_compare; }
    QAction *EndAction() const { return m_end; }

Q_SIGNALS:
    void activeChanged(bool active);

private:
    void askAndCompare();
    void headerClicked(int column, Qt::MouseButton button);
    // Puts the plans in the order of the sort column once more (after a new comparison).
    void sortAgain();
    void recomputeSoon();
    void recompute();
    void showComparison();

    TDesignerDocument &m_document; // not owned
    TCourseBuilderTree &m_tree;    // not owned
    TPlanTreeModel &m_model;       // not owned
    TResultsDock &m_results;       // not owned
    TFindBar &m_findBar;           // not owned
    QMainWindow &m_window;         // not owned
    StatusSink m_showStatus;
    std::unique_ptr<TWindowComparison> m_comparison;
    std::unique_ptr<TComparisonColumns> m_columns;
    QAction *m_compare = nullptr; // owned (Qt parent)
    QAction *m_end = nullptr;     // owned (Qt parent)
    QMenu *m_sortMenu = nullptr;  // owned by the View menu
    FileChooser m_chooser;
    QTimer m_recompute;
    // The change column this object last ordered the plans by (-1: none, or the plans were
    // ordered otherwise since) and its direction.
    int m_sortedColumn = -1;
    bool m_sortedDescending = false;
    bool m_sorting = false;
    bool m_modelAlive = true;
};
