// SPDX-License-Identifier: MIT
#include "prefs/preferencedeclarations.h"
#include "prefs/preferences.h"
#include "props/propertytrustee.h"
#include "props/typedefinitions.h"
#include "props/widetypeinfo.h"
#include "util/errors.h"
#include "util/messageservice.h"

#include <gtest/gtest.h>

#include <QMap>

namespace {

struct DeclarationCase
{
    const char *name;
    const char *type;
    // Checked apart from the type name because several names share a kind: Byte, DWORD and TColor
    // are tkInteger here, while TPercentage and the list types are tkWString.
    TTypeKind kind;
    const char *scope;
    QVariant value; // the declared default; a QString for text kinds, an int otherwise
};

// A sample across every scope and type of the table, with declared and zero defaults.
const DeclarationCase Sample[] = {
    {"ActionsToolButtonVisible", "Boolean", tkEnumeration, "Player", 1},
    {"AlternativeIndexing", "Boolean", tkEnumeration, "Player", 0},
    {"AlbumTitle", "String", tkString, "Player", QStringLiteral("Orvia Lingua")},
    {"BaseRegistryKey", "String", tkString, "Player", QStringLiteral("\\Software\\Brightfold")},
    {"InternetMenuDefaultParams", "String", tkString, "Player",
     QStringLiteral("REG=%s&LANG=%d&CRS=%d&PATH=%s")},
    {"FolderItemLimit", "Integer", tkInteger, "Player", 30},
    {"CopyX", "Integer", tkInteger, "Player", 0},
    {"DefaultTutorMode", "Byte", tkInteger, "Player", 1},
    {"SplashTextColor", "TColor", tkInteger, "Player", 0},
    {"DurationScale", "TPercentage", tkWString, "Player", QStringLiteral("100%")},
    {"QuickCheckCountDefault", "TPercentage", tkWString, "Player", QStringLiteral("4")},
    {"OverrideWebLinkLanguage", "TLanguageList", tkWString, "Player", QString()},
    {"InvisibleColumns", "TStringList", tkWString, "Player", QString()},
    {"ColorOverride", "TStringIndexed", tkString, "Player", QString()},
    {"GrammarHyperlinks", "Boolean", tkEnumeration, "Player|Compila", 1},
    {"GrammarIntroImage", "String", tkString, "Player|Compila", QString()},
    {"KorvataLoadCaptionID", "DWORD", tkInteger, "Player|Compila", 389797},
    {"StepCaptionID", "DWORD", tkInteger, "Player|Compila", 0},
    {"VoiceExerciseIntro", "TVideoList", tkWString, "Player|Compila", QString()},
    {"GrammarInclude", "TIntegerList", tkWString, "Player|Compila", QString()},
    {"InterfaceLanguage", "TLanguageList", tkWString, "Player|Compila", QString()},
    {"CompileVideos", "Boolean", tkEnumeration, "Compila", 1},
    {"StripExerciseTypes", "String", tkString, "Compila", QStringLiteral("[]")},
    {"Mp3BitRate", "Integer", tkInteger, "Compila", 48},
    {"DontCompressFileList", "TStringList", tkWString, "Compila", QString()},
    {"DefaultResultPainting", "Boolean", tkEnumeration, "Deprecated", 1},
    {"WebMagDefaultParams", "String", tkString, "Deprecated",
     QStringLiteral("REG=%s&LANG=%d&CRS=%d&WEB=%d")},
    {"DialogExtroComments", "TVideoList", tkWString, "Deprecated", QString()},
    {"CourseAsTranslationLanguage", "Boolean", tkEnumeration, "", 0},
    {"KorvataSaveCaptionID", "DWORD", tkInteger, "", 389796},
};

// Picks the comparison by the type of the expected value. An invalid actual value is rejected
// first, because QVariant would convert it to an empty text or to 0 and it would then match a zero
// default.
void expectValue(const QVariant &actual, const QVariant &expected)
{
    ASSERT_TRUE(actual.isValid());
    if (expected.typeId() == QMetaType::QString)
        EXPECT_EQ(actual.toString(), expected.toString());
    else
        EXPECT_EQ(actual.toInt(), expected.toInt());
}

class Preferences : public ::testing::Test
{
protected:
    // As a fixture member it exists before the test body creates a trustee, and each test starts
    // with a new one.
    MessageRecorder messages; // parse and property errors would land here
};

TEST_F(Preferences, TableLoadsWithTypesScopesAndDefaults)
{
    auto prefs = CreatePreferenceTrustee();
    // Asserted before any lookup: a declaration fault leaves a trustee with no properties, and
    // every row below would then fail for the same reason.
    ASSERT_EQ(prefs->Count(), PreferenceDeclarationCount);
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.texts().join(u'\n').toStdString();

    for (const DeclarationCase &c : Sample) {
        SCOPED_TRACE(c.name);
        TPropertyInfo *info = prefs->FindProperty(QString::fromLatin1(c.name));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->PropType->Name.compare(QLatin1String(c.type), Qt::CaseInsensitive), 0)
            << info->PropType->Name.toStdString();
        EXPECT_EQ(info->PropType->Kind, c.kind);
        EXPECT_EQ(info->Description, QLatin1String(c.scope));
        expectValue(info->DefaultValue, c.value);
        // No option text was passed, so the value still equals the declared default and IsDefault
        // has to agree.
        expectValue(info->Value, c.value);
        EXPECT_TRUE(prefs->IsDefault(info));
        EXPECT_TRUE(info->Enabled);
    }
}

TEST_F(Preferences, ScopesAndStyleSwitchesMatchTheTable)
{
    auto prefs = CreatePreferenceTrustee();
    QMap<QString, int> scopes;
    for (int i = 0; i < prefs->Count(); ++i) {
        const TPropertyInfo *info = prefs->Property(i);
        // A scope not met before starts at 0, so a misspelt scope in the table adds a key of its
        // own and breaks the comparison below.
        ++scopes[info->Description];
        // Every default is written in the table, so no property starts empty.
        EXPECT_TRUE(info->DefaultValue.isValid()) << info->Name.toStdString();
    }
    // The numbers add up to 434 properties. A row added to the table, or moved to another scope,
    // changes at least one of them and has to be entered here too.
    const QMap<QString, int> expected{{QStringLiteral("Player"), 194},
                                      {QStringLiteral("Player|Compila"), 183 + 10},
                                      {QStringLiteral("Compila"), 37},
                                      {QStringLiteral("Deprecated"), 5},
                                      {QString(), 5}};
    EXPECT_EQ(scopes, expected);

    ASSERT_EQ(ProductLineStyleSwitches().size(), 10);
    for (const QString &name : ProductLineStyleSwitches()) {
        SCOPED_TRACE(name.toStdString());
        TPropertyInfo *info = prefs->FindProperty(name);
        ASSERT_NE(info, nullptr);
        // Each style switch has to be a declared Boolean that is off by default, in the scope
        // shared by both programs.
        EXPECT_EQ(info->PropType->Name, QStringLiteral("Boolean"));
        EXPECT_EQ(info->Description, QStringLiteral("Player|Compila"));
        expectValue(info->DefaultValue, 0);
    }
}

// folderItemValue is the number the trustee stores, folderItemLimit the one
// PreferenceFolderItemLimit returns for it. They part in the row with 50: the trustee keeps 50,
// but the function returns 30.
struct OptionsCase
{
    const char *options;
    int folderItemValue;
    int folderItemLimit;
    const char *grammarIntroImage;
};

TEST_F(Preferences, OptionTextOverridesDefaults)
{
    const OptionsCase cases[] = {
        {"", 30, 30, ""},
        {"FolderItemLimit = \"20\"", 20, 20, ""},
        {"FolderItemLimit = \"50\"", 50, 30, ""},
        {"FolderItemLimit=\"12\"\r\nGrammarIntroImage = \"intro.jpg\"", 12, 12, "intro.jpg"},
        {"GrammarIntroImage = \"g.png\" NoGrammar = \"True\"", 30, 30, "g.png"},
    };
    for (const OptionsCase &c : cases) {
        SCOPED_TRACE(c.options);
        // A new trustee for each row keeps the overrides of one option text out of the next.
        auto prefs = CreatePreferenceTrustee(QString::fromUtf8(c.options));
        EXPECT_EQ(prefs->GetValue(u"FolderItemLimit").toInt(), c.folderItemValue);
        EXPECT_EQ(PreferenceFolderItemLimit(*prefs), c.folderItemLimit);
        const QVariant image = prefs->GetValue(u"GrammarIntroImage");
        EXPECT_EQ(image.toString(), QString::fromUtf8(c.grammarIntroImage));
        EXPECT_EQ(PreferenceGrammarIntroImage(*prefs), QString::fromUtf8(c.grammarIntroImage));
        // The table declares 30, so 20, 50 and 12 must read as changed, and the rows that do not
        // mention the limit as default.
        EXPECT_EQ(prefs->IsDefault(prefs->FindProperty(u"FolderItemLimit")),
                  c.folderItemValue == 30);
    }
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.texts().join(u'\n').toStdString();
}

TEST_F(Preferences, EnumerationOptionIsStoredAsMemberIndex)
{
    auto prefs = CreatePreferenceTrustee(QStringLiteral("NoGrammar = \"True\" Help = \"False\""));
    // Boolean is an enumeration whose members count from 0, so the text True is stored as 1 and
    // False as 0.
    EXPECT_EQ(prefs->GetValue(u"NoGrammar").toInt(), 1);
    EXPECT_EQ(prefs->GetValue(u"Help").toInt(), 0);
    // Help counts as changed at 0, which shows that its declared default is not False.
    EXPECT_FALSE(prefs->IsDefault(prefs->FindProperty(u"Help")));
}

TEST_F(Preferences, MalformedOptionTextPassesTheTrusteeErrorThrough)
{
    try {
        // The equals sign after the name is missing. The error leaves the create call itself, so
        // the caller gets no trustee with half of its options applied.
        CreatePreferenceTrustee(QStringLiteral("FolderItemLimit 20"));
        ADD_FAILURE() << "no exception";
    } catch (const EPropertyError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("= expected but ")))
            << e.message().toStdString();
    }
}

TEST_F(Preferences, TypeRegistryDefinesTheIndexedStringType)
{
    auto prefs = CreatePreferenceTrustee();
    // Creating the trustee leaves the registry with exactly one text, the preference types, and
    // TStringIndexed is looked up in that text.
    EXPECT_EQ(TypeDefinitions().Definitions(), QStringList{PreferenceTypeDefinitions()});
    const TWideTypeInfo *type = TypeDefinitions().FindType(u"TStringIndexed");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->Kind, tkString);
}

TEST_F(Preferences, OpeningAnotherCourseKeepsTheFirstCoursesValues)
{
    // A foreign type text forces the first creation to re-parse the registry.
    TypeDefinitions().SetDefinitions({QStringLiteral("TOther = 0..9;")});
    auto first = CreatePreferenceTrustee(QStringLiteral("FolderItemLimit = \"20\""));
    // Both trustees are alive at once and use the same type registry. The second creation must
    // leave the properties and values of the first intact, so 20 stays beside 12.
    auto second = CreatePreferenceTrustee(QStringLiteral("FolderItemLimit = \"12\""));
    EXPECT_EQ(first->Count(), PreferenceDeclarationCount);
    EXPECT_EQ(first->GetValue(u"FolderItemLimit").toInt(), 20);
    EXPECT_EQ(second->GetValue(u"FolderItemLimit").toInt(), 12);
}

TEST_F(Preferences, EvaluatingAConditionKeepsTheParsedProperties)
{
    // The preference table with a conditional property, as a viewer of the settings shows it.
    auto prefs = CreatePreferenceTrustee();
    // SetDeclarations replaces the whole set, so the table's own lines are passed again with the
    // two extra rows behind them.
    QStringList lines = PreferenceDeclarationLines();
    lines << QStringLiteral("Level: Integer = 3;")
          << QStringLiteral("LevelHint: Boolean = False; [Level > 2] 'Player'");
    prefs->SetDeclarations(lines);
    // 20 differs from the declared 30, so a re-parse during the evaluation would show up as a lost
    // value at the end of the test.
    prefs->SetValue(u"FolderItemLimit", QStringLiteral("20"));
    TPropertyInfo *hint = prefs->FindProperty(u"LevelHint");
    ASSERT_NE(hint, nullptr);
    // Level starts at 3, so the condition Level > 2 already holds when the declarations have been
    // parsed.
    EXPECT_TRUE(hint->Enabled);

    prefs->SetValue(u"Level", 1);
    prefs->EvaluateConditions();
    // The same pointer has to come back. Callers keep such pointers across an evaluation, as this
    // test does with hint, and rebuilding the properties would leave them dangling.
    EXPECT_EQ(prefs->FindProperty(u"LevelHint"), hint);
    EXPECT_FALSE(hint->Enabled);
    EXPECT_EQ(prefs->GetValue(u"FolderItemLimit").toInt(), 20);
}

} // namespace
