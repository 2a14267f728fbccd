// SPDX-License-Identifier: MIT
#include "gui/viewexport.h"

#include "document/csvrows.h"
#include "document/designerdocument.h"
#include "gui/coursebuildertree.h"
#include "gui/eventboundary.h"
#include "gui/exportfile.h"
#include "gui/plantreemodel.h"
#include "util/regularfile.h"

#include <QAction>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QTreeView>

// Writes the rows and visible columns of the tree view to a CSV file. The constructor puts the
// action into the menu it is given, and triggering it runs Export with no path. Export settles the
// target first, then checks it, has ViewCsv build the whole table in memory and saves that in one
// call. ViewCsv takes column order and hidden columns from the header, row order from the view's
// current model and hidden rows from the view, while the texts come from the cells by node.
TViewExport::TViewExport(TDesignerDocument &document, TCourseBuilderTree &tree,
                         TPlanTreeModel &model, QMenu &fileMenu, StatusSink showStatus,
                         QWidget &window)
    : QObject(&window), m_document(document), m_tree(tree), m_model(model),
      m_showStatus(std::move(showStatus)), m_window(window),
      m_action(new QAction(tr("Export &CSV..."), this))
{
    m_action->setObjectName(QStringLiteral("FileExportCsvItem"));
    connect(m_action, &QAction::triggered, this, [this] { Export(); });
    QMenu *file = &fileMenu;
    // After the PDF export when the menu has it, else before Close.
    QAction *before = nullptr;
    const QList<QAction *> actions = file->actions();
    for (qsizetype i = 0; i < actions.size(); ++i) {
        // An action can only be inserted before another, so the PDF item's successor is looked up;
        // when the PDF item is last, there is none.
        if (actions[i]->objectName() == QLatin1String("FileExportPdfItem") &&
            i + 1 < actions.size())
            before = actions[i + 1];
        if (!before && actions[i]->objectName() == QLatin1String("FileCloseItem"))
            before = actions[i];
    }
    // With before still null, insertAction appends the action at the end of the menu.
    file->insertAction(before, m_action);
}

void TViewExport::Export(const QString &path)
{
    const QString archive = m_document.ArchiveFile();
    const QString target = !path.isEmpty()
                               ? path
                               : AskExportFile(&m_window, m_document, tr("Export CSV"),
                                               QStringLiteral(".csv"), tr("CSV files (*.csv)"));
    // Without a target the export ends here, with no file and no message.
    if (target.isEmpty())
        return;
    Guarded(&m_window, [&] {
        CheckOutputFile(target, archive.isEmpty() ? QStringList() : QStringList{archive});
        // ViewCsv adds to this number instead of setting it, so it has to start at zero.
        int rows = 0;
        const std::string table = ViewCsv(m_tree, m_model.Cells(), &rows);
        SaveFile(target, QByteArrayView(table.data(), qsizetype(table.size())));
        m_showStatus(tr("Exported %1 %2 to %3")
                         .arg(rows)
                         .arg(rows == 1 ? tr("row") : tr("rows"))
                         .arg(QFileInfo(target).fileName()));
    });
}

std::string TViewExport::ViewCsv(const QTreeView &view, const TCellTexts &cells, int *rowCount)
{
    const QHeaderView *header = view.header();
    std::vector<int> columns;
    // Walking by visual position gives the order on screen: with logical column 2 dragged to the
    // front and column 1 hidden, the list begins 2, 0.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        // The columns a comparison appends are not the cells' own: the rows hold no text for
        // them.
        if (!header->isSectionHidden(logical) && logical < TCellTexts::kColumnCount)
            columns.push_back(logical);
    }
    const TCsvRows rows(cells, std::move(columns));
    std::string out;
    rows.AppendHeader(out);
    // Every row the view has, expanded or not, in its order; hidden rows with their subtrees
    // are left out.
    const QAbstractItemModel *model = view.model();
    if (!model)
        return out;
    // Each entry is a row and its depth. Rows are pushed last to first so that the first is popped
    // first: for A with children A1 and A2, followed by B, the output is A, A1, A2, B.
    std::vector<std::pair<QModelIndex, int>> stack;
    for (int row = model->rowCount() - 1; row >= 0; --row)
        stack.emplace_back(model->index(row, 0), 0);
    while (!stack.empty()) {
        const auto [index, depth] = stack.back();
        stack.pop_back();
        // Skipping before the children are pushed is what drops the whole subtree.
        if (view.isRowHidden(index.row(), index.parent()))
            continue;
        rows.AppendRow(out, TPlanTreeModel::NodeOf(index), depth);
        if (rowCount)
            ++*rowCount;
        for (int row = model->rowCount(index) - 1; row >= 0; --row)
            stack.emplace_back(model->index(row, 0, index), depth + 1);
    }
    return out;
}
