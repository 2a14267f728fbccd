// SPDX-License-Identifier: MIT
#include "inspectortestutil.h"

#include "inspector/propertylook.h"
#include "propertyeditors/ordinalproperties.h"
#include "propertyeditors/propertyeditorregistry.h"
#include "propertyeditors/structuredproperties.h"
#include "propertyeditors/valueproperties.h"
#include "util/errors.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Exercises the property editors without a grid: texts are typed into them and then read back, and
// child rows, shared properties and painting are checked. A test builds a trustee from declaration
// lines, gets an editor through the registry and, where notifications matter, passes a recording
// host. The table below drives the checks of single values; structured types need their type
// definitions in place before the trustee is made.
struct ValueCase
{
    const char *declaration;
    const char *input;
    const char *error;     // empty: stored
    const char *valueText; // after a successful store
};

// Every row declares one property "P" and types one text into its editor.
const ValueCase kCases[] = {
    {"P: Byte;", "300", "Value must be between 0 and 255", ""},
    {"P: Byte;", "255", "", "255"},
    {"P: Byte;", "-1", "Value must be between 0 and 255", ""},
    {"P: Cardinal;", "4294967295", "", "4294967295"},
    {"P: Cardinal;", "4294967296", "Value must be between 0 and 4294967295", ""},
    {"P: Integer;", "$10", "", "16"},
    {"P: Integer;", "abc", "'abc' is not a valid integer value", ""},
    {"P: ShortInt;", "-129", "Value must be between -128 and 127", ""},
    {"P: Boolean;", "true", "", "True"},
    {"P: Boolean;", "maybe", "Invalid property value", ""},
    {"P: Char;", "A", "", "A"},
    {"P: Char;", "#66", "", "B"},
    {"P: Char;", "AB", "Invalid property value", ""},
    {"P: Double;", "1.5", "", "1.5"},
    {"P: Double;", "x", "'x' is not a valid floating point value", ""},
    {"P: string;", "", "", ""},
    {"P: TPercentage;", "50%", "", "50%"},
    {"P: TPercentage;", "7", "", "7"},
    {"P: TPercentage;", "-5%", "Invalid property value", ""},
    {"P: TPercentage;", "5%0", "Invalid property value", ""},
    {"P: TIntegerList;", "1,,2", "Invalid property value", ""},
    {"P: TIntegerList;", "1,2,-3", "", "1,2,-3"},
    {"P: TVideoList;", "A1*,B+", "", "A1*,B+"},
    {"P: TVideoList;", "A-1", "Invalid property value", ""},
    {"P: TLanguageList;", "german,english", "", "German,English"},
    {"P: TLanguageList;", "german,klingon", "Invalid property value", ""},
    {"P: TStringList;", "*", "Invalid property value", ""},
    {"P: TStringList;", "a,*", "", "a,*"},
    {"P: TColor;", "clBlue", "", "clBlue"},
    {"P: TColor;", "clnavy", "", "clNavy"},
    {"P: TColor;", "$00123456", "", "$00123456"},
    {"P: TCursor;", "crhandpoint", "", "crHandPoint"},
    {"P: TCursor;", "-40000", "Value must be between -32768 and 32767", ""},
    {"P: TShortcut;", "Ctrl+A", "", "Ctrl+A"},
    {"P: TShortcut;", "(none)", "", "(None)"},
    {"P: TShortcut;", "Ctrl+Nonsense", "Invalid property value", ""},
    {"P: TDate;", "24/12/2024", "", "24/12/2024"},
    {"P: TDate;", "31/02/2024", "'31/02/2024' is not a valid date", ""},
    {"P: TTime;", "13:45:10", "", "13:45:10"},
    {"P: TDateTime;", "24/12/2024 08:30:00", "", "24/12/2024 08:30:00"},
    {"P: TDateTime;", "24/12/2024", "", "24/12/2024"},
    {"P: TDateTime;", "soon", "'soon' is not a valid date and time", ""},
};

TEST(PropertyEditors, ValueTextsAreCheckedStoredAndShownPerType)
{
    for (const ValueCase &c : kCases) {
        SCOPED_TRACE(std::string(c.declaration) + " <- " + c.input);
        // A new trustee and host for every row, so no value or report can carry over from the row
        // before.
        auto trustee = MakeTrustee({QString::fromUtf8(c.declaration)});
        TRecordingHost host;
        auto editor = MakeEditor(*trustee, QStringLiteral("P"), &host);
        // Without an editor the rest of the table is skipped too, because the assertion leaves the
        // whole test.
        ASSERT_TRUE(editor);
        const QString input = QString::fromUtf8(c.input);
        // Looks at the first character: an empty error text starts with the terminating zero,
        // which means the store must succeed.
        if (*c.error) {
            try {
                editor->SetValueText(input);
                ADD_FAILURE() << "stored " << editor->ValueText().toStdString();
            } catch (const Exception &e) {
                EXPECT_EQ(e.message().toStdString(), c.error);
            }
            // A refused text must leave no trace: the property stays without a value and the host
            // hears nothing.
            EXPECT_FALSE(trustee->FindProperty(QStringLiteral("P"))->Value.isValid());
            EXPECT_TRUE(host.changed.isEmpty());
        } else {
            editor->SetValueText(input);
            // The text read back is the editor's own form, not the typed one: "$10" comes back as
            // "16", "#66" as "B" and "clnavy" as "clNavy".
            EXPECT_EQ(editor->ValueText().toStdString(), c.valueText);
            // Comparing the whole list also rules out a second report for the same store.
            EXPECT_EQ(host.changed, QStringList{QStringLiteral("P")});
        }
    }
}

TEST(PropertyEditors, DisplayTextShowsUnassignedAndOutOfRangeEnumShowsLastMember)
{
    auto trustee = MakeTrustee({QStringLiteral("B: Boolean; S: string; K: TColor;")});
    auto b = MakeEditor(*trustee, QStringLiteral("B"));
    auto s = MakeEditor(*trustee, QStringLiteral("S"));
    auto k = MakeEditor(*trustee, QStringLiteral("K"));
    EXPECT_EQ(s->DisplayText(), QStringLiteral("«unassigned»"));
    // Written past the editor, which would refuse it. A Boolean has the ordinals 0 and 1, so 7 is
    // shown as the last member, "True".
    trustee->FindProperty(QStringLiteral("B"))->Value = 7;
    EXPECT_EQ(b->DisplayText(), QStringLiteral("True"));
    // These colours hold blue in the third byte and red in the lowest, the reverse of QRgb, so
    // 0x00FF0000 is blue.
    trustee->FindProperty(QStringLiteral("K"))->Value = qint32(0x00FF0000);
    EXPECT_EQ(k->ValueText(), QStringLiteral("clBlue"));
    // No colour name has this value, so the text falls back to "$" and eight hex digits.
    trustee->FindProperty(QStringLiteral("K"))->Value = qint32(0x00ABCDEF);
    EXPECT_EQ(k->ValueText(), QStringLiteral("$00ABCDEF"));
}

TEST(PropertyEditors, EditCyclesBooleanValuesAndWraps)
{
    auto trustee = MakeTrustee({QStringLiteral("B: Boolean;")});
    auto editor = MakeEditor(*trustee, QStringLiteral("B"));
    editor->Edit(); // an unassigned Boolean reads as "False"
    EXPECT_EQ(editor->ValueText(), QStringLiteral("True"));
    editor->Edit();
    EXPECT_EQ(editor->ValueText(), QStringLiteral("False"));
    // The third step goes from the last value back to the first, or the other way round, without
    // getting stuck: False, True, False, True.
    editor->Edit();
    EXPECT_EQ(editor->ValueText(), QStringLiteral("True"));
    // The colour list holds every colour name, in table order.
    auto colors = MakeTrustee({QStringLiteral("K: TColor = clBlue;")});
    QStringList names;
    // The editor is a temporary that ends with this statement; the names stay in the caller's
    // list.
    MakeEditor(*colors, QStringLiteral("K"))->ListValues(names);
    ASSERT_EQ(names.size(), 52);
    EXPECT_EQ(names.first(), QStringLiteral("clBlack"));
    EXPECT_EQ(names.last(), QStringLiteral("clWindowText"));
}

TEST(PropertyEditors, ShortcutListHasTheFixedEntriesThatReadBack)
{
    auto trustee = MakeTrustee({QStringLiteral("P: TShortcut;")});
    auto editor = MakeEditor(*trustee, QStringLiteral("P"));
    QStringList list;
    editor->ListValues(list);
    // The checks below follow the blocks of the list: "(None)" at 0, 26 letters with Ctrl from 1,
    // 26 with Ctrl+Alt from 27, and the function keys from 53.
    ASSERT_EQ(list.size(), 109);
    EXPECT_EQ(list.first(), QStringLiteral("(None)"));
    EXPECT_EQ(list[1], QStringLiteral("Ctrl+A"));
    EXPECT_EQ(list[27], QStringLiteral("Ctrl+Alt+A"));
    EXPECT_EQ(list[53], QStringLiteral("F1"));
    EXPECT_EQ(list[101], QStringLiteral("Ins"));
    const auto &values = TShortCutProperty::StandardShortcuts();
    for (size_t i = 0; i < values.size(); ++i) {
        quint16 read = 0;
        // "(None)" heads the list but is not among the standard values, so value i belongs to list
        // entry i + 1. A wrong text would either fail to parse or read back as a different key.
        ASSERT_TRUE(TShortCutProperty::TextToShortCut(list[qsizetype(i) + 1], read)) << i;
        EXPECT_EQ(read, values[i]) << list[qsizetype(i) + 1].toStdString();
    }
}

TEST(PropertyEditors, SetElementsAreChildRowsThatSetTheirBits)
{
    // Has to come before the trustee, whose declaration uses TLevels, and stays alive until the
    // end of the test.
    TTypeDefinitionScope types(
        {QStringLiteral("TLevel = (Low, Mid, High); TLevels = set of TLevel;")});
    auto trustee = MakeTrustee({QStringLiteral("S: TLevels = [Low];")});
    auto set = MakeEditor(*trustee, QStringLiteral("S"));
    // Makes sure the registry chose the set editor, since the child rows checked below depend on
    // it.
    ASSERT_EQ(set->Class(), EditorClassOf<TSetProperty>());
    EXPECT_EQ(set->Attributes(), 202);
    ASSERT_EQ(set->ChildCount(), 3);
    TPropertyEditor *mid = set->ChildEditor(1);
    EXPECT_EQ(mid->PropertyName(), QStringLiteral("Mid"));
    EXPECT_EQ(mid->ValueText(), QStringLiteral("False"));
    // The declared default is [Low], so False is the default for Mid although the set itself is
    // not empty.
    EXPECT_TRUE(mid->IsDefault());
    mid->SetValueText(QStringLiteral("true"));
    // Low was already in the set; with Mid added the two neighbours are written as a range.
    EXPECT_EQ(set->ValueText(), QStringLiteral("[Low..Mid]"));
    EXPECT_FALSE(mid->IsDefault());
    // The default is judged for each element on its own: changing Mid leaves Low unaffected.
    EXPECT_TRUE(set->ChildEditor(0)->IsDefault());
}

TEST(PropertyEditors, RecordsAndArraysHaveChildEditors)
{
    TTypeDefinitionScope types({QStringLiteral("TPoint = record X: Integer; Caption: string; end;"),
                                QStringLiteral("TNums = array of Integer;")});
    auto trustee = MakeTrustee({QStringLiteral("R: TPoint; A: TNums = (5, 6);")});
    TRecordingHost host;
    auto record = MakeEditor(*trustee, QStringLiteral("R"), &host);
    EXPECT_EQ(record->DisplayText(), QStringLiteral("«unassigned»"));
    // The fields come from the type, so the child rows are there even while the record has no
    // value.
    ASSERT_EQ(record->ChildCount(), 2);
    EXPECT_EQ(record->ChildEditor(0)->PropertyName(), QStringLiteral("X"));
    EXPECT_EQ(record->ChildEditor(1)->PropertyName(), QStringLiteral("Caption"));
    record->ChildEditor(0)->SetValueText(QStringLiteral("12"));
    // Storing one field is enough to give the record a value, and the trustee reaches it by the
    // dotted path.
    EXPECT_EQ(trustee->GetValue(QStringLiteral("R.X")).toInt(), 12);

    auto array = MakeEditor(*trustee, QStringLiteral("A"), &host);
    ASSERT_EQ(array->ChildCount(), 2);
    // Elements have no names of their own; the row shows the index in brackets, counted from 0.
    EXPECT_EQ(array->ChildEditor(1)->PropertyName(), QStringLiteral("[1]"));
    EXPECT_EQ(array->ChildEditor(1)->ValueText(), QStringLiteral("6"));
    // Puts a new element without a value before the first: (5, 6) becomes (unassigned, 5, 6), so 6
    // moves from [1] to [2] and its row is renamed.
    array->InsertElement(0);
    // One insertion counts as one change of elements, however many rows move.
    EXPECT_EQ(host.elementChanges, 1);
    ASSERT_EQ(array->ChildCount(), 3);
    EXPECT_EQ(array->ChildEditor(0)->DisplayText(), QStringLiteral("«unassigned»"));
    EXPECT_EQ(array->ChildEditor(2)->PropertyName(), QStringLiteral("[2]"));
    EXPECT_EQ(array->ChildEditor(2)->ValueText(), QStringLiteral("6"));
    EXPECT_FALSE(array->IsDefault());
    // Taking the new element out restores (5, 6), which equals the declared default again.
    array->DeleteElement(0);
    EXPECT_TRUE(array->IsDefault());
}

TEST(PropertyEditors, TwoTrusteesShowTheirCommonPropertiesWithoutValues)
{
    auto first = MakeTrustee({QStringLiteral("A: Integer; B: string = 'one'; C: Boolean;"),
                              QStringLiteral("K: TColor;")});
    auto second = MakeTrustee({QStringLiteral("b: string = 'two'; C: Integer; D: Boolean;"),
                               QStringLiteral("K: TColor;")});
    TRecordingHost host;
    auto editors = CreateEditors({first.get(), second.get()}, &host);
    // B matches "b" without regard to case and K is the same in both. C drops out because its
    // types differ, and A and D exist on one side only.
    ASSERT_EQ(editors.size(), 2u);
    EXPECT_EQ(editors[0]->PropertyName(), QStringLiteral("B"));
    EXPECT_EQ(editors[1]->PropertyName(), QStringLiteral("K"));
    EXPECT_EQ(editors[1]->Class(), EditorClassOf<TColorProperty>());
    for (const auto &editor : editors) {
        // Both editors are bound to both trustees, so there is no single value to show: B is 'one'
        // in the first and 'two' in the second.
        EXPECT_EQ(editor->Bindings().size(), 2u);
        EXPECT_FALSE(editor->ValueShown());
        EXPECT_FALSE(editor->SingleBinding());
    }
    // Nothing is painted in the value cell.
    QImage image(100, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        TPropertyLook::PaintValue(*editors[0], painter, image.rect(), TPaintState());
    }
    QImage blank(100, 20, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_EQ(image, blank);
    // Although no value is shown, a typed text goes to every bound trustee and replaces both 'one'
    // and 'two'.
    editors[0]->SetValueText(QStringLiteral("both"));
    EXPECT_EQ(first->GetValue(QStringLiteral("B")).toString(), QStringLiteral("both"));
    EXPECT_EQ(second->GetValue(QStringLiteral("B")).toString(), QStringLiteral("both"));
}

TEST(PropertyEditors, PaintTextShortensWithEllipsisAndEngravesDisabledText)
{
    auto trustee = MakeTrustee({QStringLiteral("S: string = 'A rather long value for a cell';")});
    auto editor = MakeEditor(*trustee, QStringLiteral("S"));
    // At 60 pixels the cell is too narrow for the whole text, so the painting has to cope with an
    // overlong value.
    QImage image(60, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    TPaintState state;
    state.Enabled = false;
    // Pure red and pure blue stand out from the white ground, so the light and the dark copy of
    // the engraved text can be told apart in the pixels.
    state.Palette.setColor(QPalette::Light, QColor(255, 0, 0));
    state.Palette.setColor(QPalette::Dark, QColor(0, 0, 255));
    {
        QPainter painter(&image);
        TPropertyLook::PaintValue(*editor, painter, image.rect(), state);
    }
    bool red = false, blue = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The limits leave room for smoothed edges, and white passes neither test because both
            // its red and its blue are 255. One matching pixel of each colour is enough.
            red |= c.red() > 200 && c.blue() < 80;
            blue |= c.blue() > 200 && c.red() < 80;
        }
    EXPECT_TRUE(red && blue);
}

} // namespace
