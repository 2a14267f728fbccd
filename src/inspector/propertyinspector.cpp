// SPDX-License-Identifier: MIT
#include "inspector/propertyinspector.h"

#include "inspector/propertyeditlink.h"
#include "inspector/propertyinspectormodel.h"
#include "inspector/propertylook.h"
#include "propertyeditors/propertyeditorregistry.h"
#include "propertyeditors/structuredproperties.h"
#include "util/errors.h"
#include "util/messageservice.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Pale background of rows whose value differs from its default.
const QColor kNonDefaultBackground(250, 255, 230);
const QColor kNoDefaultName(128, 0, 0); // maroon

// Paints name and value cells through the row's property editor.
class TPropertyCellDelegate : public QStyledItemDelegate
{
public:
    // The grid becomes the Qt parent, so the delegate is destroyed with it and m_grid stays valid
    // for the delegate's whole life.
    explicit TPropertyCellDelegate(TPropertyInspector *grid)
        : QStyledItemDelegate(grid), m_grid(grid)
    {
    }

    // Layers each cell from back to front: background, the owner's AfterCellPaint hook, text, then
    // grid lines. A later layer covers an earlier one, so the order matters. Indexes without an
    // editor are left unpainted.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        TPropertyEditor *editor = m_grid->InspectorModel()->Editor(index);
        if (!editor)
            return;
        painter->save();
        const bool selected = option.state & QStyle::State_Selected;
        // A property with no default is never treated as changed, so it doesn't get the pale
        // background. Selection takes precedence over that background.
        const bool nonDefault = !editor->NoDefault() && !editor->IsDefault();
        if (selected)
            painter->fillRect(option.rect, option.palette.color(QPalette::Highlight));
        else if (nonDefault)
            painter->fillRect(option.rect, kNonDefaultBackground);
        if (m_grid->AfterCellPaint)
            m_grid->AfterCellPaint(*painter, option.rect, index);
        TPaintState state;
        state.Palette = option.palette;
        state.Selected = selected;
        // The right edge is pulled in by one pixel to keep the text off the vertical grid line.
        // With a margin of 4, a name starts 4 pixels into its cell and a value, shifted by 3 more
        // below, starts at 7.
        const QRect text = option.rect.adjusted(m_grid->TextMargin(), 0, -1, 0);
        if (index.column() == 0) {
            state.Enabled = editor->IsEnabled();
            state.Color = editor->NoDefault() ? kNoDefaultName : m_grid->PropertyColor();
            TPropertyLook::PaintName(*editor, *painter, text, state);
        } else {
            state.Enabled = editor->IsEnabled() && !editor->IsUnassigned();
            state.Color = m_grid->ValueColor();
            TPropertyLook::PaintValue(*editor, *painter, text.adjusted(3, 0, 0, 0), state);
        }
        // Grid lines.
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        if (index.column() == 0)
            painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }

    // Measures the full text plus a margin on both sides: 60 pixels of text with a margin of 4
    // gives a width of 68. The editor has the last word on the height and is passed the font
    // height plus 4 as the default.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        TPropertyEditor *editor = m_grid->InspectorModel()->Editor(index);
        const QFontMetrics metrics(option.font);
        const int defaultHeight = metrics.height() + 4;
        if (!editor)
            return QSize(8, defaultHeight);
        QString text = index.column() == 0 ? editor->PropertyName() : editor->DisplayText();
        QFont font = option.font;
        // A value that differs from its default is measured in bold, which usually needs more
        // width than the normal font.
        if (index.column() == 1 && !editor->NoDefault() && !editor->IsDefault())
            font.setBold(true);
        const int width = QFontMetrics(font).horizontalAdvance(text) + 2 * m_grid->TextMargin();
        return QSize(width, editor->RowHeight(defaultHeight));
    }

private:
    TPropertyInspector *m_grid; // not owned: our parent
};

} // namespace

TPropertyInspector::TPropertyInspector(QWidget *parent)
    : QTreeView(parent), m_model(new TPropertyInspectorModel(this))
{
    RegisterStandardPropertyEditors();
    setModel(m_model);
    setItemDelegate(new TPropertyCellDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIndentation(18);
    setRootIsDecorated(true);
    setExpandsOnDoubleClick(true);
    setAllColumnsShowFocus(true);
    setFrameShape(QFrame::NoFrame);
    setBackgroundRole(QPalette::Button);
    viewport()->setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    header()->setSectionsClickable(false);
    header()->setMinimumSectionSize(10);
    header()->setStretchLastSection(true);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    // One change link serves all trustees. The sender is ignored because onTrusteeChanged compares
    // the generation of every trustee itself.
    m_changeLink.OnChange = [this](TPropertyTrustee *) { onTrusteeChanged(); };
}

// Unregisters first so that no trustee calls back into a grid being destroyed. The link is deleted
// at once, not later as in dropLink, because it holds a plain pointer to this grid.
TPropertyInspector::~TPropertyInspector()
{
    for (TPropertyTrustee *trustee : m_trustees)
        trustee->UnregisterChangeLink(&m_changeLink);
    if (m_link) {
        m_link->CancelEdit();
        delete m_link;
    }
}

// Ends the edit without storing. Deletion is deferred because the call may come from inside one of
// the link's own events, while clearing m_link at once lets a new edit start immediately.
void TPropertyInspector::dropLink()
{
    if (!m_link)
        return;
    m_link->CancelEdit();
    m_link->deleteLater();
    m_link = nullptr;
}

void TPropertyInspector::SetTrustees(const std::vector<TPropertyTrustee *> &trustees)
{
    // Repainting is held back until the rows are complete, so the emptied grid doesn't flicker
    // between the two sets.
    setUpdatesEnabled(false);
    // The link points to an editor owned by the model's rows, so it has to go before the model is
    // cleared.
    dropLink();
    for (TPropertyTrustee *trustee : m_trustees)
        trustee->UnregisterChangeLink(&m_changeLink);
    m_trustees.clear();
    m_model->Clear();
    m_trustees = trustees;
    m_generations.clear();
    // Kept parallel to m_trustees, one number per trustee at the same position. onTrusteeChanged
    // relies on this to notice a rebuilt property set.
    for (TPropertyTrustee *trustee : m_trustees)
        m_generations.push_back(trustee->Generation());
    if (!m_trustees.empty()) {
        m_model->SetEditors(CreateEditors(m_trustees, this, InspectorKindMask));
        for (TPropertyTrustee *trustee : m_trustees)
            trustee->RegisterChangeLink(&m_changeLink);
        m_model->Sort(m_nonDefaultsFirst);
    }
    setUpdatesEnabled(true);
}

void TPropertyInspector::SetColumnWidths(int name, int value)
{
    m_columnsSized = true;
    header()->resizeSection(0, name);
    header()->resizeSection(1, value);
}

void TPropertyInspector::showEvent(QShowEvent *event)
{
    QTreeView::showEvent(event);
    // The name column starts at half the width unless the owner has set the widths.
    if (!m_columnsSized) {
        m_columnsSized = true;
        header()->resizeSection(0, std::max(10, width() / 2));
    }
}

void TPropertyInspector::SetPropertyColor(const QColor &color)
{
    m_propertyColor = color;
    viewport()->update();
}

void TPropertyInspector::SetValueColor(const QColor &color)
{
    m_valueColor = color;
    viewport()->update();
}

void TPropertyInspector::SetNonDefaultsFirst(bool on)
{
    if (m_nonDefaultsFirst == on)
        return;
    m_nonDefaultsFirst = on;
    m_model->Sort(on);
}

void TPropertyInspector::SetTextMargin(int margin)
{
    m_textMargin = margin;
    viewport()->update();
}

TPropertyEditLink *TPropertyInspector::EditLink() const
{
    return m_link;
}

// Null when no row is focused, since the model returns no editor for an invalid index. The
// property getters below depend on that.
TPropertyEditor *TPropertyInspector::FocusedEditor() const
{
    return m_model->Editor(currentIndex());
}

QString TPropertyInspector::PropertyName() const
{
    const TPropertyEditor *editor = FocusedEditor();
    return editor ? editor->PropertyName() : QString();
}

QString TPropertyInspector::PropertyDescription() const
{
    const TPropertyEditor *editor = FocusedEditor();
    return editor && editor->SingleBinding() ? editor->Description() : QString();
}

QModelIndex TPropertyInspector::IndexOfProperty(const QString &name) const
{
    return m_model->IndexOfName(name);
}

void TPropertyInspector::showError(const QString &message)
{
    QString title = QGuiApplication::applicationDisplayName();
    if (title.isEmpty())
        title = QCoreApplication::applicationName();
    MessageService::show(title, message, MsgIcon::Error, mbOK);
}

// Each trustee has its own try block, so a failure in one is shown and the remaining ones are
// still evaluated. EAbort is swallowed without a message.
void TPropertyInspector::evaluateConditions()
{
    for (TPropertyTrustee *trustee : m_trustees) {
        try {
            trustee->EvaluateConditions();
        } catch (const EAbort &) {
        } catch (const Exception &e) {
            showError(e.message());
        }
    }
}

// --- editing ---------------------------------------------------------------------------------

bool TPropertyInspector::edit(const QModelIndex &, EditTrigger, QEvent *)
{
    // Editing goes through the edit link only.
    return false;
}

// Any edit still open is dropped here without storing, so callers that want its value must call
// EndEditing first. A disabled row, or one whose link can't prepare a control, ends up with no
// link at all.
void TPropertyInspector::beginEdit(const QModelIndex &row)
{
    dropLink();
    const QModelIndex index = row.siblingAtColumn(1);
    TPropertyEditor *editor = m_model->Editor(index);
    if (!editor || !editor->IsEnabled())
        return;
    auto *link = new TPropertyEditLink(this, index);
    if (!link->PrepareEdit()) {
        // The link was never published in m_link and its control was never shown, so it can be
        // deleted directly.
        delete link;
        return;
    }
    m_link = link;
    // Restarts the release tracking for this edit. When a click starts the edit, the button
    // release of that same click is the one that starts the timer.
    m_releaseSeen = false;
    m_releaseTimer.invalidate();
    link->UpdateBounds();
    link->BeginEdit();
}

bool TPropertyInspector::EndEditing()
{
    if (!m_link)
        return true;
    // Storing a value can trigger signals and refreshes that replace m_link or destroy the link,
    // so the work goes through a guarded local pointer that turns null if the object is gone.
    QPointer<TPropertyEditLink> link = m_link;
    try {
        link->EndEdit();
    } catch (const EAbort &) {
    } catch (const Exception &e) {
        // The control is hidden before the message appears. The rejected text is discarded and the
        // edit is not resumed.
        if (link)
            link->CancelEdit();
        showError(e.message());
        if (link)
            link->deleteLater();
        m_link = nullptr;
        return false;
    }
    if (link)
        link->deleteLater();
    m_link = nullptr;
    return true;
}

void TPropertyInspector::CancelEditing()
{
    dropLink();
}

// Every focus change passes through here, whether from mouse, keyboard or setCurrentIndex. It
// stores the old row's value, announces the new row and then opens its edit.
void TPropertyInspector::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeView::currentChanged(current, previous);
    // Both sides are reduced to column 0, so moving between the name and value cells of one row
    // keeps the edit open.
    if (m_link && QModelIndex(m_link->Row()).siblingAtColumn(0) != current.siblingAtColumn(0))
        EndEditing();
    if (!current.isValid())
        return;
    Q_EMIT OnEditNode();
    // A link still present here belongs to the same row, or was opened by a handler of OnEditNode,
    // and is kept.
    if (!m_link)
        beginEdit(current);
}

// Steps through the rows as displayed, so children of expanded rows are visited and those of
// collapsed rows are skipped. The edit itself starts through currentChanged.
bool TPropertyInspector::MoveFocus(int step)
{
    const QModelIndex current = currentIndex();
    const QModelIndex next = step < 0 ? indexAbove(current) : indexBelow(current);
    if (!current.isValid() || !next.isValid())
        return false;
    setCurrentIndex(next.siblingAtColumn(0));
    scrollTo(next);
    return true;
}

void TPropertyInspector::PostFocus(const QModelIndex &row)
{
    // Only the latest row is remembered. If two rows are posted before the event loop runs, the
    // first queued call focuses the second row and the other call finds nothing to do. A
    // persistent index also turns invalid if its row is removed meanwhile.
    m_pendingFocus = row.siblingAtColumn(0);
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_pendingFocus.isValid())
                return;
            const QModelIndex target = m_pendingFocus;
            // Cleared before the focus moves, so that a row posted by a handler during the move
            // isn't lost.
            m_pendingFocus = QPersistentModelIndex();
            setCurrentIndex(target);
            scrollTo(target);
            viewport()->repaint();
        },
        Qt::QueuedConnection);
}

void TPropertyInspector::mousePressEvent(QMouseEvent *event)
{
    // A left click below the last row stores the open edit and leaves no row focused. The base
    // class doesn't see this click.
    if (event->button() == Qt::LeftButton && !indexAt(event->position().toPoint()).isValid()) {
        EndEditing();
        setCurrentIndex(QModelIndex());
        clearSelection();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void TPropertyInspector::mouseReleaseEvent(QMouseEvent *event)
{
    QTreeView::mouseReleaseEvent(event);
    // Only the first release after the edit began counts; later ones must not restart the timer.
    if (event->button() == Qt::LeftButton && m_link && !m_releaseSeen) {
        m_releaseSeen = true;
        m_releaseTimer.start();
    }
}

void TPropertyInspector::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // A double click on a row that isn't being edited opens its edit and bypasses the base class,
    // so it doesn't expand the row. On the row already being edited the base class handles it,
    // including expansion.
    if (index.isValid() &&
        (!m_link || QModelIndex(m_link->Row()).siblingAtColumn(0) != index.siblingAtColumn(0))) {
        setCurrentIndex(index.siblingAtColumn(0));
        // setCurrentIndex causes no currentChanged when the row was already current, for example
        // after a cancelled edit, so the edit is started here.
        if (!m_link)
            beginEdit(index);
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

// Enter reopens the edit of the focused row when none is open, such as after CancelEditing.
void TPropertyInspector::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !m_link &&
        currentIndex().isValid()) {
        beginEdit(currentIndex());
        return;
    }
    QTreeView::keyPressEvent(event);
}

// The view doesn't move the in-place control itself, so this method and the two below reposition
// it once the base class has updated the layout.
void TPropertyInspector::updateGeometries()
{
    QTreeView::updateGeometries();
    if (m_link)
        m_link->UpdateBounds();
}

void TPropertyInspector::scrollContentsBy(int dx, int dy)
{
    QTreeView::scrollContentsBy(dx, dy);
    if (m_link)
        m_link->UpdateBounds();
}

void TPropertyInspector::resizeEvent(QResizeEvent *event)
{
    QTreeView::resizeEvent(event);
    if (m_link)
        m_link->UpdateBounds();
}

// --- arrays ----------------------------------------------------------------------------------

void TPropertyInspector::InsertElementAt(const QModelIndex &row, bool append)
{
    const QModelIndex index = row.siblingAtColumn(0);
    TPropertyEditor *target = nullptr;
    int position = 0;
    if (m_model->IsArrayElement(index)) {
        // The new element takes the place of the given row: inserting at element 2 makes the new
        // one number 2 and the old one number 3.
        target = m_model->Editor(index.parent());
        position = index.row();
    } else if (append && m_model->IsArrayRow(index)) {
        target = m_model->Editor(index);
        // Appending uses the child count as the position, so an array of 3 elements gets its new
        // one at 3. An array row without append does nothing.
        position = target->ChildCount();
    }
    if (!target)
        return;
    dropLink();
    m_pendingFocus = QPersistentModelIndex();
    // While this is set, onTrusteeChanged skips its own reload and refresh. Its generation check
    // comes earlier and still applies.
    m_linkBusy = true;
    target->InsertElement(position);
    m_linkBusy = false;
}

void TPropertyInspector::DeleteElementAt(const QModelIndex &row)
{
    const QModelIndex index = row.siblingAtColumn(0);
    if (!m_model->IsArrayElement(index))
        return;
    TPropertyEditor *array = m_model->Editor(index.parent());
    const int position = index.row();
    dropLink();
    m_linkBusy = true;
    array->DeleteElement(position);
    m_linkBusy = false;
}

void TPropertyInspector::EditorElementsChanged(TPropertyEditor *arrayEditor)
{
    RefreshAfterEdit(arrayEditor);
}

// --- refreshing ------------------------------------------------------------------------------

void TPropertyInspector::EditorPropertyChanged(TPropertyEditor *, const QString &name)
{
    Q_EMIT OnPropertyChanged(name);
}

void TPropertyInspector::EditorRefresh(TPropertyEditor *)
{
    refreshAfterStore();
}

// Light refresh after a stored value: rows and the open edit are kept. Conditions come first so
// that sorting and painting use their outcome.
void TPropertyInspector::refreshAfterStore()
{
    evaluateConditions();
    if (m_nonDefaultsFirst)
        m_model->Sort(true);
    // The signal covers the root rows only; the viewport update below repaints child rows too. An
    // empty model has no last row to name, hence the test.
    if (m_model->rowCount() > 0)
        Q_EMIT m_model->dataChanged(m_model->index(0, 0),
                                    m_model->index(m_model->rowCount() - 1, 1));
    viewport()->update();
    if (m_link && m_link->ControlWidget())
        m_link->ControlWidget()->update();
}

void TPropertyInspector::onTrusteeChanged()
{
    for (size_t i = 0; i < m_trustees.size(); ++i) {
        if (m_trustees[i]->Generation() != m_generations[i]) {
            // The property set was rebuilt: every editor refers to freed entries.
            const std::vector<TPropertyTrustee *> trustees = m_trustees;
            SetTrustees(trustees);
            return;
        }
    }
    if (m_linkBusy)
        return;
    if (m_link) {
        // An element row's editor may refer to an entry the trustee has just freed.
        QModelIndex up = m_link->Row().parent();
        bool underArray = false;
        // Walks through all ancestors, not just the parent, because a field of a record inside an
        // array element is affected as well.
        for (; up.isValid() && !underArray; up = up.parent())
            underArray = m_model->IsArrayRow(up);
        if (underArray)
            dropLink();
        else
            m_link->Reload();
    }
    RefreshAfterEdit(nullptr);
}

void TPropertyInspector::RefreshAfterEdit(TPropertyEditor *editor)
{
    evaluateConditions();
    viewport()->update();
    if (!editor) {
        m_model->RefreshAll();
        if (m_nonDefaultsFirst)
            m_model->Sort(true);
    } else if (dynamic_cast<TArrayProperty *>(editor)) {
        // Read before the rebuild, which removes the focused row. A focused root row counts as
        // position 0.
        const int previous = currentIndex().parent().isValid() ? currentIndex().row() : 0;
        const QModelIndex row = m_model->IndexOf(editor);
        if (!row.isValid())
            return;
        setUpdatesEnabled(false);
        dropLink();
        m_model->ReinitializeChildren(row);
        expand(row);
        setUpdatesEnabled(true);
        const int count = m_model->rowCount(row);
        // The element rows were rebuilt, so the focus goes to the element at the previous
        // position (the new element after an insert), or to the array row when none is left.
        QModelIndex focus = row;
        // If element 2 of 3 was focused and deleted, 2 rows remain and the clamp gives row 1. The
        // count test is required because std::clamp needs its upper bound not to be below the
        // lower one.
        if (count > 0)
            focus = m_model->index(std::clamp(previous, 0, count - 1), 0, row);
        setCurrentIndex(focus);
        // Needed when the focus index didn't change, because currentChanged then doesn't run and
        // opens no edit.
        if (!m_link)
            beginEdit(focus);
    }
    if (m_link && m_link->ControlWidget())
        m_link->ControlWidget()->update();
}
