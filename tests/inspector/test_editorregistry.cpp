// SPDX-License-Identifier: MIT
#include "inspectortestutil.h"

#include "propertyeditors/ordinalproperties.h"
#include "propertyeditors/propertyeditorregistry.h"
#include "propertyeditors/structuredproperties.h"
#include "propertyeditors/valueproperties.h"
#include "props/typedefinitions.h"
#include "util/errors.h"

#include <gtest/gtest.h>

namespace {

// Checks which editor class the registry picks for a property from its type, its name and the
// class of its trustee. Tests add entries to the shared registry, ask classFor for the winner's
// name, and the fixture takes the added entries off again afterwards. The derived trustee and the
// two integer editors exist so that competing entries can be told apart by the name that comes
// back.
class TSpecialTrustee : public TPropertyTrustee
{
};

// Describes TSpecialTrustee as a child of the base trustee class. The dynamic_cast makes a plain
// trustee fail the match, and the static local keeps the returned pointer valid for the rest of
// the run.
const TTrusteeClass *SpecialTrusteeClass()
{
    static const TTrusteeClass cls{"TSpecialTrustee", PropertyTrusteeClass(),
                                   [](const TPropertyTrustee &t) {
                                       return dynamic_cast<const TSpecialTrustee *>(&t) != nullptr;
                                   }};
    return &cls;
}

// Behaves like the integer editor; only ClassName differs, and that is the text classFor is
// expected to return when this class wins.
class TFirstEditor : public TIntegerProperty
{
public:
    static constexpr const char *ClassName = "TFirstEditor";
};
class TSecondEditor : public TIntegerProperty
{
public:
    static constexpr const char *ClassName = "TSecondEditor";
};

// Removes the registrations a test adds.
class EditorRegistry : public ::testing::Test
{
protected:
    // This count is the baseline for TearDown, so a test may remove its own entries but none of
    // those present before it.
    void SetUp() override { m_count = PropertyEditorRegistrationCount(); }
    void TearDown() override
    {
        // The difference is taken at the end, which also suits tests that clean up midway: two
        // entries added, two removed and one more added leave 1 to remove.
        RemoveLatestRegistrations(PropertyEditorRegistrationCount() - m_count);
    }
    const TWideTypeInfo *integerType() { return TypeDefinitions().FindType(u"Integer"); }
    const char *classFor(TPropertyTrustee &trustee, const char *name)
    {
        const TPropertyEditorClass *cls =
            FindEditorClass(trustee.FindProperty(QString::fromLatin1(name)), &trustee);
        // The literal keeps the result a valid C string for EXPECT_STREQ when no class is found.
        return cls ? cls->Name : "none";
    }

private:
    int m_count = 0;
};

TEST_F(EditorRegistry, DefaultClassesAndTheTwelveSpecialRegistrations)
{
    auto trustee = MakeTrustee(
        {QStringLiteral("I: Integer; C: Char; E: Boolean; F: Double; S: string; W: WideString;"),
         QStringLiteral("K: TColor; U: TCursor; D: TDate; T: TTime; DT: TDateTime;"),
         QStringLiteral("SC: TShortcut; B: Blob; SL: TStringList; VL: TVideoList;"),
         QStringLiteral("IL: TIntegerList; LL: TLanguageList; P: TPercentage; WC: WideChar;")});
    const std::pair<const char *, const char *> expected[] = {
        {"I", "TIntegerProperty"},       {"C", "TCharProperty"},
        {"E", "TEnumProperty"},          {"F", "TFloatProperty"},
        {"S", "TStringProperty"},        {"W", "TStringProperty"},
        {"K", "TColorProperty"},         {"U", "TCursorProperty"},
        {"D", "TDateProperty"},          {"T", "TTimeProperty"},
        {"DT", "TDateTimeProperty"},     {"SC", "TShortCutProperty"},
        {"B", "TBlobProperty"},          {"SL", "TStringListProperty"},
        {"VL", "TVideoListProperty"},    {"IL", "TIntegerListProperty"},
        {"LL", "TLanguageListProperty"}, {"P", "TPercentageProperty"},
        {"WC", "TPropertyEditor"},
    };
    for (const auto &[name, cls] : expected)
        EXPECT_STREQ(classFor(*trustee, name), cls) << name;
    // Wide characters get no row in the inspector.
    TRecordingHost host;
    // The table has 19 rows, and WC does resolve to the base class there, so 18 editors are
    // expected once it is dropped.
    const auto editors = CreateEditors({trustee.get()}, &host);
    EXPECT_EQ(editors.size(), std::size(expected) - 1);
    for (const auto &editor : editors)
        EXPECT_NE(editor->PropertyName(), QStringLiteral("WC"));
}

TEST_F(EditorRegistry, UnknownTypeIsRefused)
{
    try {
        RegisterPropertyEditor(nullptr, nullptr, QString(), EditorClassOf<TFirstEditor>());
        // Reached only when the null type was accepted, since a refusal jumps straight to the
        // handler.
        FAIL();
    } catch (const EPropertyError &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Attempt to register a property editor for an unknown type."));
    }
}

TEST_F(EditorRegistry, NameAndClassFiltersAreMoreSpecific)
{
    // Built directly because MakeTrustee creates the base class only, which the trustee filter
    // would not match.
    TSpecialTrustee special;
    special.SetDeclarations({QStringLiteral("Level: Integer; Other: Integer;")});
    auto plain = MakeTrustee({QStringLiteral("Level: Integer; Other: Integer;")});
    // Older, more specific registrations win over newer, less specific ones.
    RegisterPropertyEditor(integerType(), nullptr, QStringLiteral("level"),
                           EditorClassOf<TFirstEditor>());
    RegisterPropertyEditor(integerType(), SpecialTrusteeClass(), QString(),
                           EditorClassOf<TSecondEditor>());
    RegisterPropertyEditor(integerType(), nullptr, QString(), EditorClassOf<TColorProperty>());
    // The filter was registered as "level", so this also shows that letter case does not matter in
    // names.
    EXPECT_STREQ(classFor(*plain, "Level"), "TFirstEditor");
    // Only the entry without any filter fits here: the name differs and the trustee is a plain
    // one.
    EXPECT_STREQ(classFor(*plain, "Other"), "TColorProperty");
    // The class filter wins although the TColorProperty entry was registered later.
    EXPECT_STREQ(classFor(special, "Other"), "TSecondEditor");
    // Each filter counts on its own: a choice without a name filter gives way to a match with
    // one, even when the choice has a class filter and the match has none.
    EXPECT_STREQ(classFor(special, "Level"), "TFirstEditor");
}

TEST_F(EditorRegistry, ExactTypeEntryBeatsAnEntryOfTheSameKindAndName)
{
    auto trustee = MakeTrustee({QStringLiteral("Level: Integer;")});
    // Differs from the real Integer type in its address and in the case of its name, so it can
    // match by kind and name but not by pointer.
    TWideTypeInfo lookalike;
    lookalike.Name = QStringLiteral("INTEGER");
    lookalike.Kind = tkInteger;
    RegisterPropertyEditor(integerType(), nullptr, QString(), EditorClassOf<TFirstEditor>());
    RegisterPropertyEditor(&lookalike, nullptr, QString(), EditorClassOf<TSecondEditor>());
    EXPECT_STREQ(classFor(*trustee, "Level"), "TFirstEditor");
    // With both entries gone, the lookalike no longer competes with an exact entry from this test.
    // It then wins over the default class, so matching kind and name is enough.
    RemoveLatestRegistrations(2);
    RegisterPropertyEditor(&lookalike, nullptr, QString(), EditorClassOf<TSecondEditor>());
    EXPECT_STREQ(classFor(*trustee, "Level"), "TSecondEditor");
}

TEST_F(EditorRegistry, DerivedTrusteeClassWinsWhateverTheOrder)
{
    TSpecialTrustee special;
    special.SetDeclarations({QStringLiteral("Level: Integer;")});
    RegisterPropertyEditor(integerType(), SpecialTrusteeClass(), QString(),
                           EditorClassOf<TFirstEditor>());
    // Both trustee filters match the special trustee; the entry for the base class is the newer
    // one and must still lose.
    RegisterPropertyEditor(integerType(), PropertyTrusteeClass(), QString(),
                           EditorClassOf<TSecondEditor>());
    EXPECT_STREQ(classFor(special, "Level"), "TFirstEditor");
    // The same pair is registered again in the opposite order, so the result cannot come from age
    // alone.
    RemoveLatestRegistrations(2);
    RegisterPropertyEditor(integerType(), PropertyTrusteeClass(), QString(),
                           EditorClassOf<TSecondEditor>());
    RegisterPropertyEditor(integerType(), SpecialTrusteeClass(), QString(),
                           EditorClassOf<TFirstEditor>());
    EXPECT_STREQ(classFor(special, "Level"), "TFirstEditor");
}

TEST_F(EditorRegistry, InfoListIntersectKeepsSameNameAndType)
{
    auto first = MakeTrustee({QStringLiteral("A: Integer; B: string; C: Boolean;")});
    auto second = MakeTrustee({QStringLiteral("a: Integer; B: Integer; D: Boolean;")});
    TPropertyInfoList list({first.get(), nullptr}, InspectorKindMask);
    // Only A survives: "a" matches it despite the case, B is a string in one list and an Integer
    // in the other, and C and D have no partner. The surviving item keeps the spelling of the
    // first list.
    list.Intersect(TPropertyInfoList({second.get(), nullptr}, InspectorKindMask));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Item(0)->Name, QStringLiteral("A"));
}

} // namespace
