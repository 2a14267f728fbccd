// SPDX-License-Identifier: MIT
#include "inspector/propertyeditlink.h"

#include "inspector/propertyinspector.h"
#include "inspector/propertyinspectormodel.h"
#include "inspector/propertylook.h"
#include "propertyeditors/valueproperties.h"
#include "props/propertyinfo.h"
#include "props/widetypeinfo.h"
#include "util/errors.h"
#include "util/messageservice.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolButton>

namespace {

// Paints the popup items of a value list through the property editor: highlight when
// selected, otherwise white and light grey rows in turn.
class TValueListItemDelegate : public QStyledItemDelegate
{
public:
    TValueListItemDelegate(TPropertyEditor *editor, QObject *parent)
        : QStyledItemDelegate(parent), m_editor(editor)
    {
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const bool selected = option.state & (QStyle::State_Selected | QStyle::State_MouseOver);
        const QColor background = selected          ? option.palette.color(QPalette::Highlight)
                                  : index.row() % 2 ? QColor(0xEE, 0xEE, 0xEE)
                                                    : QColor(Qt::white);
        painter->fillRect(option.rect, background);
        TPaintState state;
        state.Palette = option.palette;
        state.Selected = selected;
        state.Color = option.palette.color(QPalette::Text);
        TPropertyLook::PaintListItem(*m_editor, *painter, index.data().toString(),
                                     option.rect.adjusted(2, 0, 0, 0), state);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QSize size =
            TPropertyLook::MeasureListItem(*m_editor, index.data().toString(), option.font);
        return QSize(size.width() + 8, size.height() + 4);
    }

private:
    TPropertyEditor *m_editor; // not owned: outlives the link's control
};

// An editor without type information counts as unstructured, so storeKeyValue goes on to store its
// value instead of showing the message.
bool isStructured(const TPropertyEditor *editor)
{
    const TWideTypeInfo *type = editor->Type();
    return type && (type->Kind == tkArray || type->Kind == tkRecord);
}

} // namespace

// --- value list ------------------------------------------------------------------------------

TValueListEdit::TValueListEdit(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    // Without this, Enter would add the typed text to the list as a new item.
    setInsertPolicy(QComboBox::NoInsert);
    setFrame(false);
    setMaxVisibleItems(16);
    // An editable combo box completes typed text by default, which would turn a partly typed value
    // into a list item.
    setCompleter(nullptr);
    // textEdited fires for the user's typing but not for text set by code, so SetLinkText doesn't
    // mark the value as chosen.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { m_chosen = true; });
}

// The item is matched without regard to case, while the text appears exactly as given: "clred"
// selects an item "clRed" but still reads "clred". Text that matches no item gives index -1, which
// clears the edit field, so the text has to be set after the index.
void TValueListEdit::SetLinkText(const QString &text)
{
    const bool chosen = m_chosen;
    const QSignalBlocker blocker(this);
    setCurrentIndex(findText(text, Qt::MatchFixedString));
    setEditText(text);
    m_chosen = chosen;
}

void TValueListEdit::showPopup()
{
    // The popup is at least as wide as the control and as wide as its widest item.
    int width = this->width();
    for (int i = 0; i < count(); ++i)
        width = std::max(width, view()->sizeHintForColumn(0) + 4);
    view()->setMinimumWidth(width);
    QComboBox::showPopup();
}

// --- link ------------------------------------------------------------------------------------

TPropertyEditLink::TPropertyEditLink(TPropertyInspector *grid, const QModelIndex &row)
    : QObject(grid), m_grid(grid), m_row(row.siblingAtColumn(1))
{
    // The row is held by its value column, whichever cell was passed in. The editor may be null
    // here; PrepareEdit tests for that and refuses.
    m_editor = grid->InspectorModel()->Editor(m_row);
}

// Covers a link destroyed without EndEdit or CancelEdit. The control and button are children of
// the viewport, not of the link, so they would otherwise outlive it. Nothing is stored.
TPropertyEditLink::~TPropertyEditLink()
{
    detach();
}

TStringPropertyEdit *TPropertyEditLink::TextEdit() const
{
    // Null when the control is of another kind, not yet created or already deleted. The store and
    // show methods rely on this to pick the branch for the current control.
    return qobject_cast<TStringPropertyEdit *>(m_control.data());
}

TValueListEdit *TPropertyEditLink::ValueList() const
{
    return qobject_cast<TValueListEdit *>(m_control.data());
}

QDateTimeEdit *TPropertyEditLink::DateTimePicker() const
{
    return qobject_cast<QDateTimeEdit *>(m_control.data());
}

QString TPropertyEditLink::startText() const
{
    return m_editor->ValueShown() ? m_editor->DisplayText() : QString();
}

void TPropertyEditLink::showError(const QString &message)
{
    QString title = QGuiApplication::applicationDisplayName();
    if (title.isEmpty())
        title = QCoreApplication::applicationName();
    MessageService::show(title, message, MsgIcon::Error, mbOK);
}

// With a value list and "Revert" the message reads "TValueListEdit -> Revert [tkArray, tkRecord]".
void TPropertyEditLink::showPI(const QString &what)
{
    const QString control = m_kind == Control::ValueList ? QStringLiteral("TValueListEdit")
                                                         : QStringLiteral("TStringPropertyEdit");
    MessageService::show(QStringLiteral("PI"),
                         control + QStringLiteral(" -> ") + what +
                             QStringLiteral(" [tkArray, tkRecord]"),
                         MsgIcon::Error, mbOK);
}

bool TPropertyEditLink::PrepareEdit()
{
    if (!m_editor)
        return false;
    QWidget *parent = m_grid->viewport();
    const QString text = startText();
    const TPropertyAttributes attributes = m_editor->Attributes();
    if (m_editor->EditorControlClass() == TEditorControl::DateTimePicker) {
        m_kind = Control::DateTime;
        auto *picker = new QDateTimeEdit(parent);
        picker->setFrame(false);
        picker->setDisplayFormat(QLocale().dateTimeFormat(QLocale::ShortFormat));
        QDateTime value = QDateTime::currentDateTime();
        if (!text.isEmpty() && !m_editor->IsUnassigned()) {
            const QDateTime stored = PropertyDates::ToDateTime(m_editor->FloatValue());
            if (stored.isValid())
                value = stored;
            else
                showError(PlatformText::invalidDateTime(text));
        }
        picker->setDateTime(value);
        TPropertyLook::InitEditorControl(*m_editor, picker);
        m_control = picker;
    } else if (attributes & AttrValueList) {
        m_kind = Control::ValueList;
        auto *list = new TValueListEdit(parent);
        m_editor->ListValues(m_values);
        if (attributes & AttrSortedValues)
            m_values.sort(Qt::CaseInsensitive);
        list->setItemDelegate(new TValueListItemDelegate(m_editor, list));
        list->addItems(m_values);
        list->SetLinkText(text);
        list->SetChosen(false);
        connect(list, &QComboBox::activated, this, [this](int index) {
            if (auto *combo = ValueList()) {
                combo->SetChosen(true);
                storeValueListText(combo->itemText(index));
            }
        });
        m_control = list;
        list->lineEdit()->installEventFilter(this);
    } else {
        m_kind = Control::Text;
        auto *edit = new TStringPropertyEdit(parent);
        edit->setFrame(false);
        if (m_editor->MaxLength() > 0)
            edit->setMaxLength(m_editor->MaxLength());
        edit->setText(text);
        edit->setModified(false);
        if (attributes & AttrReadOnly) {
            edit->setReadOnly(true);
            QPalette palette = edit->palette();
            palette.setColor(QPalette::Base, palette.color(QPalette::Button));
            edit->setPalette(palette);
        }
        m_control = edit;
        if (attributes & AttrDialog) {
            auto *button = new QToolButton(parent);
            button->setText(QStringLiteral("..."));
            QFont bold = button->font();
            bold.setBold(true);
            button->setFont(bold);
            button->setFocusPolicy(Qt::NoFocus);
            button->setAccessibleName(tr("Edit %1").arg(m_editor->PropertyName()));
            connect(button, &QToolButton::clicked, this, [this] { RunEdit(); });
            m_button = button;
        }
    }
    m_control->hide();
    m_control->setAccessibleName(m_editor->PropertyName());
    m_control->setAccessibleDescription(m_editor->Description());
    m_control->installEventFilter(this);
    return true;
}

// Does not place the control: its geometry comes from UpdateBounds. Selecting the whole text lets
// the first key typed replace the old value.
void TPropertyEditLink::BeginEdit()
{
    if (!m_control)
        return;
    m_control->show();
    if (m_button)
        m_button->show();
    m_control->setFocus(Qt::OtherFocusReason);
    if (auto *edit = TextEdit())
        edit->selectAll();
    else if (auto *list = ValueList())
        list->lineEdit()->selectAll();
}

void TPropertyEditLink::UpdateBounds()
{
    if (!m_control || m_detached)
        return;
    QRect rect = m_grid->visualRect(m_row);
    // A row that the view doesn't lay out has no valid rectangle; control and button are then
    // hidden together instead of staying at their old place.
    if (!rect.isValid()) {
        m_control->hide();
        if (m_button)
            m_button->hide();
        return;
    }
    rect.adjust(0, 1, 0, -1);
    if (m_button) {
        const int side = rect.height();
        // The button is a square at the right end. For a cell from x = 100 to 299 and 22 high, the
        // rectangle shrinks to 20 high, the button covers 280 to 299 and the text ends at 279, so
        // the two touch without overlapping.
        m_button->setGeometry(rect.right() - side + 1, rect.top(), side, side);
        rect.setRight(rect.right() - side);
    }
    m_control->setGeometry(rect);
}

// An exception from a setter leaves before detach runs, so the control stays open with its text
// and the caller learns that editing has not ended.
void TPropertyEditLink::EndEdit()
{
    if (m_detached || !m_control)
        return;
    if (!(m_editor->Attributes() & AttrReadOnly)) {
        if (auto *edit = TextEdit()) {
            // Untouched text is not written back, so merely visiting a cell doesn't set the
            // property.
            if (edit->isModified())
                m_editor->SetValueText(edit->text());
        } else if (auto *list = ValueList()) {
            if (list->Chosen()) {
                const QString text = list->currentText();
                // Cleared before storing: if the store throws, a second EndEdit closes the list
                // without trying the same text again.
                list->SetChosen(false);
                // Empty text and the unassigned text both mean "no value" and are stored as an
                // invalid QVariant instead of being parsed.
                if (text.isEmpty() || text == TPropertyEditor::UnassignedText())
                    m_editor->SetVariantValue(QVariant());
                else
                    m_editor->SetValueText(text);
            }
        } else if (auto *picker = DateTimePicker()) {
            const double value = PropertyDates::FromDateTime(picker->dateTime());
            // An assigned date is written when its number differs; an unassigned one has no number
            // to compare, so the picker's date is stored.
            if (m_editor->IsUnassigned() || value != m_editor->FloatValue())
                m_editor->SetFloatValue(value);
        }
    }
    detach();
}

// Drops text not yet stored. A value already stored by Enter or by picking a list item remains.
void TPropertyEditLink::CancelEdit()
{
    detach();
}

void TPropertyEditLink::detach()
{
    if (m_detached)
        return;
    // Set before anything is hidden, because hiding can raise further events; eventFilter and the
    // other methods that test the flag then return at once. It also makes repeated calls harmless.
    m_detached = true;
    if (m_control) {
        m_control->removeEventFilter(this);
        if (auto *list = ValueList())
            list->lineEdit()->removeEventFilter(this);
        m_control->hide();
        m_control->deleteLater();
    }
    if (m_button) {
        m_button->hide();
        m_button->deleteLater();
    }
    if (m_control && m_control->hasFocus())
        m_grid->setFocus(Qt::OtherFocusReason);
}

// Marks the control as unchanged after setting it, so a later EndEdit has no text to store. The
// date picker ignores the text and reads the editor's number; an invalid date leaves it as it was.
void TPropertyEditLink::showText(const QString &text)
{
    m_loading = true;
    if (auto *edit = TextEdit()) {
        edit->setText(text);
        edit->setModified(false);
        edit->selectAll();
    } else if (auto *list = ValueList()) {
        list->SetLinkText(text);
        list->SetChosen(false);
        list->lineEdit()->selectAll();
    } else if (auto *picker = DateTimePicker()) {
        const QDateTime value = PropertyDates::ToDateTime(m_editor->FloatValue());
        if (value.isValid())
            picker->setDateTime(value);
    }
    m_loading = false;
}

// Typed text that was not stored is overwritten.
void TPropertyEditLink::Reload()
{
    if (m_detached || !m_control)
        return;
    showText(startText());
}

void TPropertyEditLink::RunEdit()
{
    if (m_detached)
        return;
    QPointer<TPropertyEditLink> self(this);
    try {
        TPropertyLook::Edit(*m_editor, m_grid);
    } catch (const EAbort &) {
    } catch (const Exception &e) {
        showError(e.message());
        return;
    }
    if (self && !m_detached && !m_editor->IsUnassigned())
        showText(m_editor->ValueText());
}

// Stores a picked item while the control stays open, then shows the value as the editor words it,
// which also clears the chosen flag. After an abort or error the picked text stays.
void TPropertyEditLink::storeValueListText(const QString &text)
{
    if (m_detached || (m_editor->Attributes() & AttrReadOnly))
        return;
    QPointer<TPropertyEditLink> self(this);
    try {
        if (text.isEmpty() || text == TPropertyEditor::UnassignedText())
            m_editor->SetVariantValue(QVariant());
        else
            m_editor->SetValueText(text);
    } catch (const EAbort &) {
        return;
    } catch (const Exception &e) {
        showError(e.message());
        return;
    }
    if (self && !m_detached)
        showText(startText());
}

// Unlike EndEdit, keeps the control open and reports errors itself. A value list is stored even
// when nothing was chosen or typed, whereas unmodified text is skipped.
void TPropertyEditLink::storeText()
{
    QPointer<TPropertyEditLink> self(this);
    if (m_editor->Attributes() & AttrReadOnly)
        return;
    try {
        if (auto *edit = TextEdit()) {
            if (edit->isModified()) {
                m_editor->SetValueText(edit->text());
                // Setting a value can lead to the link being detached or destroyed, so both are
                // tested before the control is touched.
                if (self && !m_detached)
                    showText(startText());
            }
        } else if (auto *list = ValueList()) {
            const QString text = list->currentText();
            if (text.isEmpty() || text == TPropertyEditor::UnassignedText())
                m_editor->SetVariantValue(QVariant());
            else
                m_editor->SetValueText(text);
            if (self && !m_detached)
                showText(startText());
        } else if (auto *picker = DateTimePicker()) {
            m_editor->SetFloatValue(PropertyDates::FromDateTime(picker->dateTime()));
        }
    } catch (const EAbort &) {
    } catch (const Exception &e) {
        // The typed text stays so that the author can correct it.
        showError(e.message());
    }
    if (!self || m_detached)
        return;
    // Also reached after an error, so the rejected text is selected and can be typed over.
    if (auto *edit = TextEdit())
        edit->selectAll();
    else if (auto *list = ValueList())
        list->lineEdit()->selectAll();
}

bool TPropertyEditLink::eventFilter(QObject *watched, QEvent *event)
{
    if (m_detached)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        return handleKey(static_cast<QKeyEvent *>(event));
    case QEvent::MouseButtonDblClick:
        // Consumed here, so a double click runs the editor instead of selecting a word.
        RunEdit();
        return true;
    case QEvent::MouseButtonPress:
        // The second click of a double click on the value cell lands here.
        if (m_grid->ReleaseTimer().isValid() &&
            m_grid->ReleaseTimer().elapsed() < QApplication::doubleClickInterval() &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            RunEdit();
            return true;
        }
        // A press that comes too late or with another button goes to the control, for instance to
        // place the text cursor.
        return false;
    default:
        return QObject::eventFilter(watched, event);
    }
}

// Arrays and records are turned away before anything is stored. For other types the current value
// is shown again even after an error, so typed text is lost here, unlike in storeText.
void TPropertyEditLink::storeKeyValue(KeyValue which)
{
    if (isStructured(m_editor)) {
        showPI(which == KeyValue::Default ? QStringLiteral("Revert") : QStringLiteral("Empty"));
        return;
    }
    QPointer<TPropertyEditLink> self(this);
    try {
        m_editor->SetVariantValue(which == KeyValue::Default ? m_editor->Info()->DefaultValue
                                                             : QVariant());
    } catch (const EAbort &) {
    } catch (const Exception &e) {
        showError(e.message());
    }
    if (self && !m_detached)
        showText(startText());
}

bool TPropertyEditLink::handleKey(QKeyEvent *event)
{
    // Other modifiers are masked out, above all the keypad one: arrow keys may carry it, and the
    // test for modified arrows below would then let them through to the control.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool ctrl = modifiers & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Ctrl+Enter runs the editor for a value list; with the other controls it stores, just
        // like Enter.
        if (ctrl && m_kind == Control::ValueList)
            RunEdit();
        else
            storeText();
        return true;
    case Qt::Key_Escape:
        // An open popup needs Escape to close itself. Otherwise Escape brings back the stored
        // value but does not end the editing.
        if (auto *list = ValueList(); list && list->view()->isVisible())
            return false;
        showText(startText());
        return true;
    case Qt::Key_Backspace:
        if (!ctrl)
            return false;
        storeKeyValue(KeyValue::Default);
        return true;
    case Qt::Key_Space:
        if (!ctrl)
            return false;
        storeKeyValue(KeyValue::Empty);
        return true;
    case Qt::Key_Insert: {
        if (!ctrl)
            return false;
        // In a value list Ctrl+Insert passes false and Ctrl+Shift+Insert true; text and date
        // controls pass true with or without Shift.
        const bool append = m_kind == Control::ValueList ? (modifiers & Qt::ShiftModifier) : true;
        m_grid->InsertElementAt(m_row, append);
        return true;
    }
    case Qt::Key_Delete:
        if (ctrl) {
            m_grid->DeleteElementAt(m_row);
            return true;
        }
        // A plain Delete in the value list does nothing; the text editor deletes a character.
        return m_kind == Control::ValueList;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        // Shift+Tab arrives as Key_Backtab, so it needs no test of the Shift modifier.
        const bool up = event->key() == Qt::Key_Up || event->key() == Qt::Key_Backtab;
        if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && modifiers)
            return false; // Alt+Up/Down open and close the list
        if (m_kind == Control::ValueList) {
            auto *list = ValueList();
            if (list->view()->isVisible())
                return false;
            // The neighbour is looked up before editing ends, so that on the first or last row the
            // editor stays open. If EndEditing then returns false, the focus doesn't move either.
            const QModelIndex current = m_grid->currentIndex();
            const QModelIndex next = up ? m_grid->indexAbove(current) : m_grid->indexBelow(current);
            if (!next.isValid())
                return true; // first or last row: swallowed
            if (!m_grid->EndEditing())
                return true;
            m_grid->PostFocus(next);
            return true;
        }
        if (m_kind == Control::DateTime &&
            (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down))
            return false; // the picker steps its field
        // Text controls move by one row with arrows or Tab; a date picker gets here with Tab and
        // Shift+Tab, since its arrows were passed on above.
        m_grid->MoveFocus(up ? -1 : 1);
        return true;
    }
    default:
        return false;
    }
}
