// SPDX-License-Identifier: MIT
#pragma once

#include "propertyeditors/propertyeditor.h"

// Editors of records and arrays: read-only rows whose children are edited.

class TRecordProperty : public TPropertyEditor
{
public:
    static constexpr const char *ClassName = "TRecordProperty";
    ~TRecordProperty() override;
    TPropertyAttributes Attributes() const override { return 74; }
    QString ValueText() override { return UnassignedText(); }
    // Typed text is dropped: a record has no value of its own, only its members have.
    void SetValueText(const QString &) override {}
    int ChildCount() override;
    TPropertyEditor *ChildEditor(int index) override;
    // Constant for records, whereas an array answers by whether it has elements.
    [[nodiscard]] bool IsUnassigned() const override { return true; }

private:
    void createChildren();

    // Owns the member editors; ChildEditor hands out plain pointers that stay valid as long as
    // this editor, since the list is filled only once.
    std::vector<std::unique_ptr<TPropertyEditor>> m_children;
    // Set on the first child access and never reset.
    bool m_created = false;
};

class TArrayProperty : public TPropertyEditor
{
public:
    static constexpr const char *ClassName = "TArrayProperty";
    ~TArrayProperty() override;
    TPropertyAttributes Attributes() const override { return 74; }
    QString ValueText() override { return QString(); }
    void SetValueText(const QString &) override {}
    int ChildCount() override;
    TPropertyEditor *ChildEditor(int index) override;
    [[nodiscard]] bool IsUnassigned() const override;
    void InsertElement(int index) override;
    void DeleteElement(int index) override;
    // Drops the child editors (their element entries may be gone).
    void ResetChildren();

private:
    // Owned and filled one by one as ChildEditor asks for them. InsertElement and DeleteElement
    // empty it, so a pointer from ChildEditor must not be kept across either call.
    std::vector<std::unique_ptr<TPropertyEditor>> m_children;
};
