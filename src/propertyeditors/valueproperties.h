// SPDX-License-Identifier: MIT
#pragma once

#include "propertyeditors/propertyeditor.h"

// Editors of floats, dates and times, strings and the list texts, blobs.

class TFloatProperty : public TPropertyEditor
{
public:
    static constexpr const char *ClassName = "TFloatProperty";
    QString ValueText() override;
    void SetValueText(const QString &text) override;
};

class TStringProperty : public TPropertyEditor
{
public:
    static constexpr const char *ClassName = "TStringProperty";
    QString ValueText() override;
    void SetValueText(const QString &text) override;
    int MaxLength() const override;
};

// Dates and times are stored as days since 30 December 1899 (fraction = time of day).
class TDateProperty : public TPropertyEditor
{
public:
    static constexpr const char *ClassName = "TDateProperty";
    QString ValueText() override;
    void SetValueText(const QString &text) override;
    TEditorControl EditorControlClass() const override { return TEditorControl::DateTimePicker; }
};

class TTimeProperty : public TPropertyEditor
{
public:
    static constexpr const char *ClassName = "TTimeProperty";
    QString ValueText() override;
    void SetValueText(const QString &text) override;
    TEditorControl EditorControlClass() const override { return TEditorControl::DateTimePicker; }
};

class TDateTimeProperty : public TPropertyEditor
{
public:
    static constexpr const char *ClassName = "TDateTimeProperty";
    QString ValueText() override;
    void SetValueText(const QString &text) override;
    TEditorControl EditorControlClass() const override { return TEditorControl::DateTimePicker; }
};

class TBlobProperty : public TPropertyEditor
{
public:
    static constexpr const char *ClassName = "TBlobProperty";
    TPropertyAttributes Attributes() const override { return 72; }
    QString ValueText() override { return QString(); }
    void SetValueText(const QString &) override {}
};

class TStringListProperty : public TStringProperty
{
public:
    static constexpr const char *ClassName = "TStringListProperty";
    void SetValueText(const QString &text) override;
};

class TVideoListProperty : public TStringProperty
{
public:
    static constexpr const char *ClassName = "TVideoListProperty";
    void SetValueText(const QString &text) override;
};

class TIntegerListProperty : public TStringProperty
{
public:
    static constexpr const char *ClassName = "TIntegerListProperty";
    void SetValueText(const QString &text) override;
};

class TLanguageListProperty : public TStringProperty
{
public:
    static constexpr const char *ClassName = "TLanguageListProperty";
    void SetValueText(const QString &text) override;
    // "german,english" -> "German,English"; false when an item names no language.
    static bool NormalizeLanguageList(const QString &text, QString &normalized);
};

class TPercentageProperty : public TStringProperty
{
public:
    static constexpr const char *ClassName = "TPercentageProperty";
    void SetValueText(const QString &text) override;
};

// Day numbers and their texts, shared by the date editors and the date-time picker.
namespace PropertyDates {
double FromDateTime(const QDateTime &value);
QDateTime ToDateTime(double days);
// "dd/mm/yyyy" with the locale's date separator; "hh:nn:ss" with its time separator.
QString DateText(double days);
QString TimeText(double days);
QString DateTimeText(double days);
// Read in the same forms (also the locale's short forms); EConvertError when unreadable.
double ParseDate(const QString &text);
double ParseTime(const QString &text);
double ParseDateTime(const QString &text);
} // namespace PropertyDates
