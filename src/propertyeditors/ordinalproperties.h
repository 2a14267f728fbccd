// SPDX-License-Identifier: MIT
#pragma once

#include "propertyeditors/propertyeditor.h"

#include <QKeySequence>

// Editors of ordinal properties: integers, characters, enumerations, sets and their elements,
// colours, cursors and shortcuts.

class TOrdinalProperty : public TPropertyEditor
{
public:
    static constexpr const char *ClassName = "TOrdinalProperty";
    int MaxLength() const override { return 63; }
};

class TIntegerProperty : public TOrdinalProperty
{
public:
    static constexpr const char *ClassName = "TIntegerProperty";
    QString ValueText() override;
    void SetValueText(const QString &text) override;

protected:
    // Stores a number after checking it against the type's range.
    void SetRangedValue(qint64 value);
};

class TCharProperty : public TOrdinalProperty
{
public:
    static constexpr const char *ClassName = "TCharProperty";
    QString ValueText() override;
    void SetValueText(const QString &text) override;
};

class TEnumProperty : public TOrdinalProperty
{
public:
    static constexpr const char *ClassName = "TEnumProperty";
    TPropertyAttributes Attributes() const override { return 137; }
    QString ValueText() override;
    void ListValues(QStringList &list) override;
    void SetValueText(const QString &text) override;
};

class TSetElementProperty;

class TSetProperty : public TOrdinalProperty
{
public:
    static constexpr const char *ClassName = "TSetProperty";
    ~TSetProperty() override;
    TPropertyAttributes Attributes() const override { return 202; }
    QString ValueText() override;
    int ChildCount() override;
    TPropertyEditor *ChildEditor(int index) override;
    void SetValueText(const QString &) override {}

private:
    std::vector<std::unique_ptr<TSetElementProperty>> m_children;
};

// One element of a set: "True" when its bit is set.
class TSetElementProperty : public TPropertyEditor
{
public:
    static constexpr const char *ClassName = "TSetElementProperty";
    void SetElement(int ordinal) { m_ordinal = ordinal; }
    int Element() const { return m_ordinal; }
    TPropertyAttributes Attributes() const override { return 41; }
    QString PropertyName() const override;
    QString ValueText() override;
    void ListValues(QStringList &list) override;
    void SetValueText(const QString &text) override;
    [[nodiscard]] bool IsDefault() override;
    int ChildCount() override { return 0; }

private:
    int m_ordinal = 0;
};

class TColorProperty : public TIntegerProperty
{
public:
    static constexpr const char *ClassName = "TColorProperty";
    TPropertyAttributes Attributes() const override { return 141; }
    QString ValueText() override;
    void ListValues(QStringList &list) override;
    void SetValueText(const QString &text) override;
    // The TColor value of a list text (a colour name); false for any other text.
    static bool ColorOfName(const QString &text, qint32 &value);
};

class TCursorProperty : public TIntegerProperty
{
public:
    static constexpr const char *ClassName = "TCursorProperty";
    TPropertyAttributes Attributes() const override { return 169; }
    QString ValueText() override;
    void ListValues(QStringList &list) override;
    void SetValueText(const QString &text) override;
    int RowHeight(int defaultHeight) const override;

    // The platform's cursors are this many pixels square; rows and list items make room.
    static constexpr int CursorSize = 32;
};

class TShortCutProperty : public TOrdinalProperty
{
public:
    static constexpr const char *ClassName = "TShortCutProperty";
    TPropertyAttributes Attributes() const override { return 137; }
    QString ValueText() override;
    void ListValues(QStringList &list) override;
    void SetValueText(const QString &text) override;

    // The 108 shortcuts of the value list, as 16-bit values (virtual key, Shift 0x2000,
    // Ctrl 0x4000, Alt 0x8000).
    static const std::vector<quint16> &StandardShortcuts();
    // "(None)" for 0, otherwise the platform's key-combination text.
    static QString ShortCutToText(quint16 shortcut);
    // 0 for "(None)" or empty; false when the text names no key combination.
    static bool TextToShortCut(const QString &text, quint16 &shortcut);
};
