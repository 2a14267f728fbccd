// SPDX-License-Identifier: MIT
#pragma once

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPointer>

class QDateTimeEdit;
class QToolButton;
class TPropertyEditor;
class TPropertyInspector;

// The one-line in-place text editor.
class TStringPropertyEdit : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
};

// The in-place drop-down value list. Its popup items are painted by the property editor.
class TValueListEdit : public QComboBox
{
    Q_OBJECT
public:
    explicit TValueListEdit(QWidget *parent = nullptr);
    // Whether an item was chosen or the text edited since the text was last set by the link.
    bool Chosen() const { return m_chosen; }
    void SetChosen(bool chosen) { m_chosen = chosen; }
    // Sets the edit text without counting as a choice.
    void SetLinkText(const QString &text);
    void showPopup() override;

private:
    bool m_chosen = false;
};

// Connects the grid to the in-place control of one value cell: prepares the control for the
// row's editor, shows it, stores its text when the edit ends, and handles the editing keys.
class TPropertyEditLink : public QObject
{
    Q_OBJECT
public:
    enum class Control { Text, ValueList, DateTime };

    TPropertyEditLink(TPropertyInspector *grid, const QModelIndex &row);
    ~TPropertyEditLink() override;

    // Creates the control for the row's editor (hidden). False when the row has no editor.
    bool PrepareEdit();
    // Shows and focuses the control.
    void BeginEdit();
    // Stores what was typed or chosen (exceptions propagate), then hides and detaches.
    void EndEdit();
    // Hides and detaches without storing.
    void CancelEdit();
    // Places the control over the value cell.
    void UpdateBounds();
    // Shows the property's current value again (the trustee changed).
    void Reload();

    TPropertyEditor *Editor() const { return m_editor; }
    QPersistentModelIndex Row() const { return m_row; }
    Control ControlKind() const { return m_kind; }
    QWidget *ControlWidget() const { return m_control; }
    TStringPropertyEdit *TextEdit() const;
    TValueListEdit *ValueList() const;
    QDateTimeEdit *DateTimePicker() const;
    bool Detached() const { return m_detached; }
    // Runs the editor's Edit (cycle or dialog) and shows the new value.
    void RunEdit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool handleKey(QKeyEvent *event);
    void storeText(); // Enter
    void storeValueListText(const QString &text);
    // Ctrl+Backspace stores the default value, Ctrl+Space no value; a structured value only
    // reports the action ("Revert", "Empty") as not available.
    enum class KeyValue { Default, Empty };
    void storeKeyValue(KeyValue which);
    void showText(const QString &text);
    QString startText() const;
    void detach();
    void showError(const QString &message);
    void showPI(const QString &what);

    TPropertyInspector *m_grid; // not owned: the grid owns the link
    QPersistentModelIndex m_row;
    TPropertyEditor *m_editor = nullptr; // not owned: the row's editor
    Control m_kind = Control::Text;
    QPointer<QWidget> m_control;    // owned; deleted later since it may be in an event
    QPointer<QToolButton> m_button; // owned; the "..." button
    QStringList m_values;
    bool m_detached = false;
    bool m_loading = false;
};
