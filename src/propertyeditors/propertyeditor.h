// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

class TPropertyEditor;
class TPropertyTrustee;
struct TPropertyInfo;
struct TWideTypeInfo;

// Attribute bits of an editor.
enum TPropertyAttribute : quint8 {
    AttrValueList = 0x01,    // edited with a drop-down list of values
    AttrChildren = 0x02,     // the row has child rows
    AttrDialog = 0x04,       // the text editor shows a "..." button that runs Edit
    AttrMultiTrustee = 0x08, // can be edited for several trustees at once
    AttrSortedValues = 0x20, // the value list is sorted
    AttrReadOnly = 0x40,     // nothing is stored from the text editor
    AttrRevertable = 0x80,   // the value can be reverted (carried, not acted on)
};
using TPropertyAttributes = quint8;

// One inspected (trustee, property) pair of an editor.
struct TPropertyBinding
{
    TPropertyTrustee *Trustee = nullptr; // not owned
    TPropertyInfo *Info = nullptr;       // not owned: an entry of Trustee
};
using TPropertyBindings = std::vector<TPropertyBinding>;

// What an editor asks of the grid it belongs to. The grid implements it; editors used on their
// own (tests, headless value checks) have none.
class TPropertyEditorHost
{
public:
    virtual ~TPropertyEditorHost() = default;
    // A value was stored through the editor (raises the grid's OnPropertyChanged).
    virtual void EditorPropertyChanged(TPropertyEditor *editor, const QString &name) = 0;
    // The editor's row shows a new value.
    virtual void EditorRefresh(TPropertyEditor *editor) = 0;
    // Elements of an array editor were inserted or deleted.
    virtual void EditorElementsChanged(TPropertyEditor *arrayEditor) = 0;
};

// A factory of one editor class; the registry hands these out.
struct TPropertyEditorClass
{
    const char *Name;
    std::unique_ptr<TPropertyEditor> (*Create)();
};

// The editor class descriptor of E (one per class, compared by address).
template<class E> const TPropertyEditorClass *EditorClassOf()
{
    static const TPropertyEditorClass cls{
        E::ClassName, [] { return std::unique_ptr<TPropertyEditor>(std::make_unique<E>()); }};
    return &cls;
}

// Which in-place control an editor asks for instead of the text editor or value list.
enum class TEditorControl { None, DateTimePicker };

// The value side of one row of the inspector: turns the stored value of one property (of one or
// several trustees) into text, offers its allowed values, validates and stores typed text and
// creates the editors of child rows. It needs no display: the headless edit command checks and
// applies values through it. How a row is painted and which dialog an editor opens is the
// inspector's (TPropertyLook).
class TPropertyEditor
{
public:
    static constexpr const char *ClassName = "TPropertyEditor";

    TPropertyEditor() = default;
    virtual ~TPropertyEditor();
    TPropertyEditor(const TPropertyEditor &) = delete;
    TPropertyEditor &operator=(const TPropertyEditor &) = delete;

    // Binds the editor; called once by CreateEditors and child creation, before Initialize.
    void Bind(TPropertyEditorHost *host, TPropertyBindings bindings);
    const TPropertyEditorClass *Class() const { return m_class; }
    void SetClass(const TPropertyEditorClass *cls) { m_class = cls; }

    virtual TPropertyEditor *ChildEditor(int index);
    virtual int ChildCount();
    virtual QString ValueText();
    virtual bool SingleBinding() const { return m_bindings.size() == 1; }
    virtual bool ValueShown() const { return m_bindings.size() == 1; }
    [[nodiscard]] virtual bool IsDefault();
    virtual bool CyclesValues() const { return true; }
    virtual void DeleteElement(int index);
    // Cycles to the next list value (wrapping). Editors with a dialog (AttrDialog) get it from
    // the inspector instead.
    virtual void Edit();
    virtual TPropertyAttributes Attributes() const { return AttrMultiTrustee | AttrRevertable; }
    virtual QString Description() const;
    [[nodiscard]] virtual bool IsEnabled() const;
    virtual int MaxLength() const { return 255; }
    virtual QString PropertyName() const;
    virtual void ListValues(QStringList &list);
    virtual void Initialize() {}
    virtual void InsertElement(int index);
    virtual int RowHeight(int defaultHeight) const { return defaultHeight; }
    virtual TEditorControl EditorControlClass() const { return TEditorControl::None; }
    virtual void SetFloatValue(double value);
    virtual void SetValueText(const QString &text);
    virtual void SetVariantValue(const QVariant &value);

    // The value of binding i, and the first binding's value in several forms.
    QVariant Value(int binding = 0) const;
    double FloatValue() const;
    // Records always; otherwise whether the first binding holds no value.
    [[nodiscard]] virtual bool IsUnassigned() const;
    // "«unassigned»" when IsUnassigned, otherwise ValueText.
    QString DisplayText();

    const TPropertyBindings &Bindings() const { return m_bindings; }
    TPropertyInfo *Info() const { return m_bindings.empty() ? nullptr : m_bindings[0].Info; }
    TPropertyTrustee *Trustee() const
    {
        return m_bindings.empty() ? nullptr : m_bindings[0].Trustee;
    }
    const TWideTypeInfo *Type() const;
    TPropertyEditorHost *Host() const { return m_host; }
    bool NoDefault() const;

    static QString UnassignedText();

protected:
    // Raises the host's notifications after a stored value.
    void NotifyStored();

    // The child editor at index among count children, made by make() at its first use and kept
    // in children; null when index is out of range or make() gives none.
    template<typename Editor, typename Make>
    static Editor *LazyChild(std::vector<std::unique_ptr<Editor>> &children, int index, int count,
                             Make make)
    {
        if (index < 0 || index >= count)
            return nullptr;
        if (children.size() < size_t(count))
            children.resize(size_t(count));
        std::unique_ptr<Editor> &child = children[size_t(index)];
        if (!child)
            child = make();
        return child.get();
    }

    TPropertyEditorHost *m_host = nullptr; // not owned
    TPropertyBindings m_bindings;

private:
    const TPropertyEditorClass *m_class = nullptr;
};

// Raises EPropertyError "Invalid property value".
[[noreturn]] void InvalidPropertyValue();
