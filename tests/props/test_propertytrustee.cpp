// SPDX-License-Identifier: MIT
#include "props/propertytrustee.h"
#include "props/typedefinitions.h"
#include "util/errors.h"
#include "util/messageservice.h"

#include <gtest/gtest.h>

namespace {

// The tests rely on the differences between these types: TRow has a fixed length and TList is
// open, TGrid nests one array in another, TPoint holds an open list inside a record and TBox holds
// a record. TLevel numbers its members 0, 1 and 2, and a TLevels value has one bit for each of
// them.
const QStringList kTypes = {
    "TLevel = (Low, Mid, High); TLevels = set of TLevel; TStringIndexed = string;",
    "TRow = array[3] of Integer; TList = array of Integer; TGrid = array[2] of TRow;",
    "TPoint = record X, Y: Integer; Tags: TList; Name: string; end;",
    "TBox = record Origin: TPoint; Visible: Boolean; end; TPoints = array of TPoint;",
};

class TrusteeTest : public testing::Test
{
protected:
    MessageRecorder quiet; // tests that check messages install their own recorder
    // Filled by the handler set in SetUp. While that handler is in place, parse faults arrive
    // here; a test that wants the message box instead sets OnParseError to null.
    QStringList parseErrors;
    std::unique_ptr<TPropertyTrustee> trustee;

    void SetUp() override
    {
        // The types come first so that the declarations a test passes later can name them.
        TypeDefinitions().SetDefinitions(kTypes);
        trustee = std::make_unique<TPropertyTrustee>();
        trustee->OnParseError = [this](const QPoint &, const QString &m) { parseErrors.append(m); };
    }
    void TearDown() override
    {
        // The trustee goes before the definitions are cleared, so that it does not outlive the
        // types it was built from. The two switches are static and would carry over into the next
        // test, so they are set back to true here whatever the test did.
        trustee.reset();
        TPropertyTrustee::ShowPropertyErrors = true;
        TPropertyTrustee::AbortOnPropertyError = true;
        TypeDefinitions().SetDefinitions({});
    }

    void declare(const QString &text) { trustee->SetDeclarations({text}); }
    // Used for paths that end at a single value, such as "P.Tags[0]". Where a test needs an array
    // or record as a whole, it calls FindProperty with the plain name.
    TPropertyInfo *info(const QString &path) { return trustee->LocateProperty(path); }
};

TEST_F(TrusteeTest, PreferenceRowWithDescription)
{
    declare("ActionsToolButtonVisible: Boolean = True; 'Player'\n"
            "DurationScale: TPercentage = '100%'; 'Player'\n"
            "CourseAsTranslationLanguage: Boolean = False;");
    TPropertyInfo *p = info("actionstoolbuttonvisible");
    ASSERT_TRUE(p);
    // A Boolean is an enumeration here and is stored as 0 or 1, not as a bool. The same goes for
    // SetValue: "False" is looked up as a member name and stored as 0.
    EXPECT_EQ(p->PropType->Kind, tkEnumeration);
    EXPECT_EQ(p->Value, QVariant(1));
    EXPECT_EQ(p->DefaultValue, QVariant(1));
    EXPECT_EQ(p->Description, "Player");
    EXPECT_TRUE(p->Enabled);
    EXPECT_TRUE(trustee->IsDefault(p));
    trustee->SetValue(u"ActionsToolButtonVisible", QStringLiteral("False"));
    EXPECT_EQ(p->Value, QVariant(0));
    EXPECT_FALSE(trustee->IsDefault(p));
    EXPECT_EQ(trustee->GetValue(u"DurationScale"), QVariant(QStringLiteral("100%")));
    // Sorted by name ignoring case.
    ASSERT_EQ(trustee->Count(), 3);
    EXPECT_EQ(trustee->Property(0)->Name, "ActionsToolButtonVisible");
    EXPECT_EQ(trustee->Property(1)->Name, "CourseAsTranslationLanguage");
    EXPECT_EQ(trustee->Property(2)->Name, "DurationScale");
}

TEST_F(TrusteeTest, DefaultsOfEveryKind)
{
    declare("I: Integer = -5; H: Cardinal = $FFFFFFFF; C: TColor = clRed; K: TCursor = crHelp;"
            "S: string = 'a'#9'b'; W: WideChar = 'x'; Alias: TStringIndexed = 'al';"
            "E: TLevel = high; F: Double = 2.5; G: Single = 3; Set1: TLevels = [Low, High];"
            "Row: TRow = (1, 2, 3); List: TList = (7, 8); Grid: TGrid = ((1, 2, 3), (4, 5, 6));"
            "P: TPoint = (X: 1; Y: 2; Tags: (5); Name: 'n'); B: Blob; N: Integer;");
    ASSERT_TRUE(parseErrors.isEmpty()) << parseErrors.join('|').toStdString();
    // Some values need working out. $FFFFFFFF is kept in a signed 32-bit number and so becomes -1.
    // The set [Low, High] has bits 0 and 2, which is 1 + 4 = 5. #9 is a tab between the two
    // strings. The member "high" is found without regard to case and gives 2. B and N have no
    // default, so both value and default stay invalid.
    struct Row
    {
        const char *path;
        QVariant value;
    } rows[] = {
        {"I", -5},        {"H", -1},       {"C", 0xFF},       {"K", -20},        {"S", "a\tb"},
        {"W", "x"},       {"Alias", "al"}, {"E", 2},          {"F", 2.5},        {"G", 3},
        {"Set1", 5},      {"Row[1]", 2},   {"List[1]", 8},    {"Grid[1][2]", 6}, {"P.y", 2},
        {"P.Tags[0]", 5}, {"P.Name", "n"}, {"B", QVariant()}, {"N", QVariant()},
    };
    for (const Row &row : rows) {
        const TPropertyInfo *p = info(row.path);
        ASSERT_TRUE(p) << row.path;
        EXPECT_EQ(p->Value, row.value) << row.path;
        EXPECT_EQ(p->DefaultValue, row.value) << row.path;
    }
    EXPECT_EQ(info("List[0]")->Name, "[0]");
    // An array property has its default twice: as one list on the array, and split up on its
    // elements, as the Row[1] line above shows.
    EXPECT_EQ(trustee->FindProperty(u"Row")->DefaultValue, QVariant(QVariantList{1, 2, 3}));
    EXPECT_TRUE(trustee->IsDefault(trustee->FindProperty(u"List")));
    EXPECT_TRUE(trustee->IsDefault(trustee->FindProperty(u"P")));
}

TEST_F(TrusteeTest, DeclarationFaultsLeaveTheTrusteeEmpty)
{
    // One fault discards the whole text. In the first row two good declarations come before the
    // duplicate, and still the count must be 0.
    struct Row
    {
        const char *text;
        const char *message;
    } rows[] = {
        {"A: Integer; B: string; a: Integer;", "Duplicate identifier a"},
        {"A, a: Integer;", "Duplicate identifier a"},
        {"A: TNone;", "Unknown type \"TNone\""},
        {"A Integer;", "\":\" expected, but \"Integer\" found!"},
        {"A: Integer = 'x';", "Symbol or integer expected!"},
        {"A: string = 1;", "String expected!"},
        {"A: TLevel = 1;", "Identifier expected!"},
        {"A: TLevel = Top;", "Unknown enumeration member!"},
        {"A: Double = 'x';", "Float expected!"},
        {"A: TLevels = Low;", "\"[\" expected!"},
        {"A: TLevels = [Top];", "Value Top out of bounds"},
        {"A: TRow = 1;", "\"(\" expected!"},
        {"A: TPoint = 1;", "\"(\" expected!"},
        {"A: TPoint = (1);", "Identifier expected!"},
        {"A: TPoint = (Z: 1);", "Unknown record member!"},
        {"A: Blob = 1;", "Unexpected property kind!"},
        {"A: Integer = 1", "\";\" expected, but \"\" found!"},
        {"A: Integer; nodefault", "\";\" expected, but \"\" found!"},
        {"A: Integer; [B + 1]", "\"]\" expected, but \"+\" found!"},
        {"A: TList = (1, 2;", "\")\" expected, but \";\" found!"},
        {"A: Integer = 99999999999;", "'99999999999' is not a valid integer value"},
    };
    for (const Row &row : rows) {
        // The list grows over the life of the fixture. Clearing it for each row lets the joined
        // text prove that exactly one error was reported.
        parseErrors.clear();
        declare(QString::fromUtf8(row.text));
        EXPECT_EQ(parseErrors.join('|'), row.message) << row.text;
        EXPECT_EQ(trustee->Count(), 0) << row.text;
    }
}

TEST_F(TrusteeTest, FaultInThirdLineIsReportedOnceWithItsLine)
{
    trustee->OnParseError = nullptr;
    MessageRecorder recorder;
    trustee->SetDeclarations({"A: Integer = 1;", "B: string;", "C: Integer = 'x';", "D: string;"});
    EXPECT_EQ(trustee->Count(), 0);
    ASSERT_EQ(recorder.messages.size(), 1);
    EXPECT_EQ(recorder.messages[0].caption, "Parse Error");
    EXPECT_EQ(recorder.messages[0].text, "Symbol or integer expected! on line 3");
}

TEST_F(TrusteeTest, UnknownSymbolGoesThroughTheErrorSwitches)
{
    MessageRecorder recorder;
    declare("A: Integer; C: TColor = clNothing; D: Integer;");
    EXPECT_EQ(trustee->Count(), 0);
    // An unknown colour name takes the route of the property errors, with the caption "Error", and
    // not that of the parse errors. While aborting is on, it still leaves the trustee empty.
    EXPECT_EQ(recorder.texts(), QStringList{"Unknown symbol!"});
    EXPECT_EQ(recorder.messages.value(0).caption, "Error");
    // Without the abort the declaration is kept without a default and parsing goes on.
    TPropertyTrustee::AbortOnPropertyError = false;
    declare("A: Integer; C: TColor = clNothing; D: Integer;");
    EXPECT_EQ(trustee->Count(), 3);
    EXPECT_FALSE(info("C")->Value.isValid());
}

TEST_F(TrusteeTest, NoDefaultConditionsAndDescriptions)
{
    // For a property, the condition and description follow the semicolon; for a member inside a
    // record default they stand before it. The stored condition is put together from the parsed
    // symbols with a blank before each, which gives " Level > 2" with its leading blank.
    declare("Level: Integer = 3;\n"
            "Shown: Boolean = True; nodefault; [Level > 2] 'Scope'\n"
            "Rec: TPoint = (X: 1 [Level = 1] 'x'; Y: 2); [(Level < 3)]\n");
    ASSERT_TRUE(parseErrors.isEmpty()) << parseErrors.join('|').toStdString();
    TPropertyInfo *shown = info("Shown");
    EXPECT_TRUE(shown->NoDefault);
    EXPECT_EQ(shown->Condition, " Level > 2");
    EXPECT_EQ(shown->Description, "Scope");
    EXPECT_TRUE(shown->Enabled);
    TPropertyInfo *x = info("Rec.X");
    EXPECT_EQ(x->Condition, " Level = 1");
    EXPECT_EQ(x->Description, "x");
    EXPECT_FALSE(x->Enabled);
    EXPECT_EQ(trustee->FindProperty(u"Rec")->Condition, " ( Level < 3 )");
    EXPECT_FALSE(trustee->FindProperty(u"Rec")->Enabled);
    // Y has no condition of its own. Level is 3, so the record's condition, Level < 3, is false
    // and takes all its leaves with it.
    EXPECT_FALSE(info("Rec.Y")->Enabled); // leaves of a disabled record

    // With Level at 1 the results turn round: 1 > 2 fails for Shown, while 1 < 3 enables the
    // record and 1 = 1 enables X. X needs both, its own condition and that of the record.
    trustee->SetValue(u"Level", 1);
    trustee->EvaluateConditions();
    EXPECT_FALSE(shown->Enabled);
    EXPECT_TRUE(x->Enabled);
    EXPECT_TRUE(info("Rec.Y")->Enabled);
}

TEST_F(TrusteeTest, SeveralNamesShareTheTypeButOnlyTheLastGetsTheDefault)
{
    // The default and the condition belong to B, the name next to the type. A has no value, and a
    // condition reads it as 0, so [A = 0] holds and B is enabled.
    declare("A, B: Integer = 5; [A = 0]");
    EXPECT_FALSE(info("A")->Value.isValid());
    EXPECT_EQ(info("B")->Value, QVariant(5));
    EXPECT_TRUE(info("A")->Condition.isEmpty());
    EXPECT_TRUE(info("B")->Enabled); // A reads as 0
}

TEST_F(TrusteeTest, ConditionResolver)
{
    // Conditions work with ordinals, and member names may stand in them. Mid is 1, so Level = Mid
    // is true and Level > High, 1 > 2, is false. A Boolean property can be a condition by itself,
    // which an enumeration such as Level cannot.
    declare("Level: TLevel = Mid; Flag: Boolean = True; Name: string;"
            "A: Integer; [Level = Mid]\n"
            "B: Integer; [Flag]\n"
            "C: Integer; [Level > High]\n");
    EXPECT_TRUE(info("A")->Enabled);
    EXPECT_TRUE(info("B")->Enabled);
    EXPECT_FALSE(info("C")->Enabled);
    struct Row
    {
        const char *condition;
        const char *message;
    } rows[] = {
        {"[Level]", "Expression \" Level\" is not of type boolean!"},
        {"[Name = 1]", "Unknown Identifier NAME"},
        {"[Flag(1) = 1]", "Identifier FLAG does not require parameters!"},
        {"[Nothing]", "Unknown Identifier NOTHING"},
    };
    for (const Row &row : rows) {
        const QString text = QStringLiteral("Level: TLevel = Mid; Flag: Boolean = True; "
                                            "Name: string; D: Integer; ") +
                             QString::fromUtf8(row.condition);
        // Faults in a condition come out of SetDeclarations as exceptions and do not go to
        // OnParseError. Identifiers appear in upper case in the text. A string property such as
        // Name is unknown to the resolver even though it is declared.
        try {
            declare(text);
            ADD_FAILURE() << row.condition;
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), row.message) << row.condition;
        }
    }
}

TEST_F(TrusteeTest, ConditionFollowsValuesWithoutReparsing)
{
    declare("Level: Integer = 3; Extra: Integer = 7; [Level > 2]");
    TPropertyInfo *extra = info("Extra");
    trustee->SetValue(u"Extra", 9);
    trustee->SetValue(u"Level", 1);
    trustee->EvaluateConditions();
    EXPECT_FALSE(extra->Enabled);
    // The same pointer and the kept value of 9 show that EvaluateConditions updates Enabled on the
    // existing objects. Code that holds a TPropertyInfo may keep it over such a call.
    EXPECT_EQ(info("Extra"), extra);
    EXPECT_EQ(extra->Value, QVariant(9)); // values survive: nothing was re-parsed
    // A property whose value has been taken away counts as 0 in the condition, so 0 > 2 is false
    // and no error is raised.
    trustee->SetValue(u"Level", QVariant());
    trustee->EvaluateConditions();
    EXPECT_FALSE(extra->Enabled);
    trustee->SetValue(u"Level", 4);
    trustee->EvaluateConditions();
    EXPECT_TRUE(extra->Enabled);
}

TEST_F(TrusteeTest, PathsCreateElementsAndMembers)
{
    declare("Arr: TList = (1, 2); Box: TBox; Row: TRow; Pts: TPoints;");
    TPropertyInfo *arr = trustee->FindProperty(u"Arr");
    // Reading is enough to grow an open array: the default gave two elements, and asking for index
    // 3 makes it four. The new ones have no value, so the result is invalid rather than an error.
    EXPECT_EQ(trustee->GetValue(u"Arr[3]"), QVariant());
    ASSERT_EQ(arr->Elements.size(), 4u);
    EXPECT_EQ(arr->Elements[3]->Name, "[3]");
    EXPECT_EQ(trustee->FindProperty(u"Row")->Elements.size(), 3u);
    // A path has to end at a single value to count as a property; an array, a record or an unknown
    // member gives false. Whatever follows a single value in the path is ignored. An index that is
    // no number is a fault and throws.
    EXPECT_FALSE(trustee->HasProperty(u"Arr"));
    EXPECT_FALSE(trustee->HasProperty(u"Box"));
    EXPECT_FALSE(trustee->HasProperty(u"Box.Origin"));
    EXPECT_FALSE(trustee->HasProperty(u"Box.Nothing"));
    EXPECT_TRUE(trustee->HasProperty(u"box.origin.tags[2]"));
    EXPECT_TRUE(trustee->HasProperty(u"Box.Visible.Ignored.Rest"));
    EXPECT_THROW((void)trustee->HasProperty(u"Arr[x]"), EAbort);
    EXPECT_FALSE(trustee->HasProperty(u"Missing"));
    TPropertyInfo *box = trustee->FindProperty(u"Box");
    // Members are made when a path first passes through them. The earlier queries touched Origin
    // and Visible, so both exist. Origin has its four slots, but the one for X is still null, so
    // code that walks Members must check for null.
    ASSERT_EQ(box->Members.size(), 2u);
    EXPECT_TRUE(box->Members[0] && box->Members[1]);
    EXPECT_EQ(box->Members[0]->Members.size(), 4u);
    EXPECT_FALSE(box->Members[0]->Members[0]); // Origin.X not used yet
    // Huge indexes do not resolve instead of exhausting memory.
    EXPECT_FALSE(trustee->HasProperty(u"Arr[2000000000]"));
    int resolved = 0;
    // One list of 60001 elements is accepted, but twenty of them would make 1.2 million. The
    // elements are limited in total, not just per index, so the first paths resolve and later ones
    // do not. The test leaves the exact limit open.
    for (int i = 0; i < 20; ++i)
        resolved += trustee->HasProperty(QStringLiteral("Pts[%1].Tags[60000]").arg(i));
    EXPECT_LT(resolved, 20);
    EXPECT_GT(resolved, 0);
}

TEST_F(TrusteeTest, AccessorFaultsFollowTheSwitches)
{
    declare("A: Integer = 1;");
    struct Row
    {
        std::function<void()> call;
        const char *message;
    } rows[] = {
        {[&] { trustee->GetValue(u"Nope"); }, "Nope is an invalid property identifier."},
        {[&] { trustee->SetValue(u"Nope", 1); }, "Property Nope not found."},
        {[&] { trustee->SetDefault(u"Nope", 1); }, "Property Nope not found."},
        {[&] { trustee->GetValue(u"A[1"); }, "Unfinished array reference for A[1"},
        {[&] { trustee->SetValue(u"A[1x]", 1); }, "Unfinished array reference for A[1x]"},
    };
    // With both switches on, a fault shows its message and then throws EAbort. Each row gets its
    // own recorder, so the single text belongs to that call.
    for (const Row &row : rows) {
        MessageRecorder recorder;
        EXPECT_THROW(row.call(), EAbort) << row.message;
        EXPECT_EQ(recorder.texts(), QStringList{row.message});
        EXPECT_EQ(recorder.messages.value(0).caption, "Error");
    }
    // The switches work separately: with the message off the call still aborts. With both off, the
    // GetValue that returns a bool reports false and leaves the caller's variable at 42, and
    // SetValue does nothing.
    TPropertyTrustee::ShowPropertyErrors = false;
    {
        MessageRecorder recorder;
        EXPECT_THROW(trustee->SetValue(u"Nope", 1), EAbort);
        EXPECT_TRUE(recorder.messages.isEmpty());
    }
    TPropertyTrustee::AbortOnPropertyError = false;
    QVariant value = 42;
    EXPECT_FALSE(trustee->GetValue(u"Nope", value));
    EXPECT_EQ(value, QVariant(42));
    trustee->SetValue(u"Nope", 1);
}

TEST_F(TrusteeTest, ReadOnlyIsNotStored)
{
    declare("A: Integer = 1;");
    info("A")->ReadOnly = true;
    MessageRecorder recorder;
    EXPECT_THROW(trustee->SetValue(u"A", 2), EAbort);
    EXPECT_EQ(recorder.texts(), QStringList{"Property A is read only"});
    EXPECT_EQ(info("A")->Value, QVariant(1));
}

TEST_F(TrusteeTest, ValueConversions)
{
    declare("I: Integer; E: TLevel; F: Double; S: TLevels; B: Blob; W: WideString; C: Char;"
            "Flag: Boolean;");
    // Values are converted to the declared type before they are stored. Halves round to the even
    // neighbour, 2.5 to 2 and 3.5 to 4. 4294967295 wraps to -1. An unknown member name gives -1
    // here, whereas in a declaration it is a fault. [Mid..High] sets bits 1 and 2, which is 6. A
    // Blob keeps what it is given.
    struct Row
    {
        const char *path;
        QVariant input;
        QVariant stored;
    } rows[] = {
        {"I", "42", 42},
        {"I", 2.5, 2},
        {"I", 3.5, 4},
        {"I", true, 1},
        {"I", qint64(4294967295LL), -1},
        {"E", "HIGH", 2},
        {"E", "Top", -1},
        {"E", 1, 1},
        {"E", QVariant::fromValue<uchar>(2), 2},
        {"Flag", true, 1},
        {"F", "1.25", 1.25},
        {"F", 7, 7},
        {"S", "[Mid..High]", 6},
        {"S", 5, 5},
        {"B", QVariantList{1, "x"}, QVariantList{1, "x"}},
        {"W", 12, "12"},
        {"C", "z", "z"},
        {"I", QVariant(), QVariant()},
    };
    for (const Row &row : rows) {
        trustee->SetValue(QString::fromLatin1(row.path), row.input);
        EXPECT_EQ(info(row.path)->Value, row.stored)
            << row.path << " " << row.input.toString().toStdString();
    }
    // Text that is no number throws EConvertError whatever the switches say; a decimal comma is
    // not accepted. A set without its bracket goes through the parser instead, so it reports to
    // OnParseError and then aborts.
    EXPECT_THROW(trustee->SetValue(u"I", "x"), EConvertError);
    EXPECT_THROW(trustee->SetValue(u"F", "1,5"), EConvertError);
    EXPECT_THROW(trustee->SetValue(u"S", "Mid"), EAbort);
    EXPECT_EQ(parseErrors, QStringList{"[ expected"});
    trustee->SetDefault(u"I", "7");
    EXPECT_EQ(info("I")->DefaultValue, QVariant(7));
}

TEST_F(TrusteeTest, LoadValuesText)
{
    declare("FolderItemLimit: Integer = 30; GrammarIntroImage: string; Level: TLevel = Low;"
            "List: TList; P: TPoint;");
    // Pairs may be separated by blanks, LF or CR LF, and several can share a line. Names are full
    // paths, so an entry can reach an array element or a record member, and the value is converted
    // as SetValue would do it.
    trustee->LoadValuesText("FolderItemLimit = \"20\"\r\n  Level=\"Mid\" List[2] = \"5\"\n"
                            "P.Name = \"a b\" GrammarIntroImage = \"\"");
    EXPECT_EQ(trustee->GetValue(u"FolderItemLimit"), QVariant(20));
    EXPECT_EQ(trustee->GetValue(u"Level"), QVariant(1));
    EXPECT_EQ(trustee->GetValue(u"List[2]"), QVariant(5));
    EXPECT_EQ(trustee->GetValue(u"P.Name"), QVariant("a b"));
    EXPECT_FALSE(trustee->GetValue(u"GrammarIntroImage").isValid());
    EXPECT_EQ(info("FolderItemLimit")->DefaultValue, QVariant(30));
    // With true as the second argument the text sets the defaults, and the current value of 20
    // stays as it is. Without it the defaults are left alone, as the 30 above shows.
    trustee->LoadValuesText("FolderItemLimit = \"25\"", true);
    EXPECT_EQ(info("FolderItemLimit")->DefaultValue, QVariant(25));
    EXPECT_EQ(info("FolderItemLimit")->Value, QVariant(20));

    // The message names what was expected and quotes all the text left from the point where
    // reading stopped. For "FolderItemLimit 20" that is "20". Where the text ends too early,
    // nothing is left to quote.
    struct Row
    {
        QString text;
        QString message;
    } rows[] = {
        {"FolderItemLimit 20", "= expected but \r\r20\r\rfound"},
        {"= \"1\"", "Identifier expected but \r\r= \"1\"\r\rfound"},
        {"List[] = \"1\"", "Number expected but \r\r] = \"1\"\r\rfound"},
        {"List[1 = \"1\"", "] expected but \r\r = \"1\"\r\rfound"},
        {"Level = Mid", "\" expected but \r\rMid\r\rfound"},
        {"Level = \"Mid", "\" expected but \r\r\r\rfound"},
        {"Level =", "\" expected but \r\r\r\rfound"},
    };
    for (const Row &row : rows) {
        try {
            trustee->LoadValuesText(row.text);
            ADD_FAILURE() << row.text.toStdString();
        } catch (const EPropertyError &e) {
            EXPECT_EQ(e.message(), row.message);
        }
    }
}

TEST_F(TrusteeTest, InsertAndDeleteElementsRenameAndNotifyLinks)
{
    declare("List: TList = (10, 20, 30);");
    TPropertyInfo *list = trustee->FindProperty(u"List");
    TPropertyChangeLink link;
    int linkCalls = 0, changeCalls = 0;
    link.OnChange = [&](TPropertyTrustee *sender) {
        EXPECT_EQ(sender, trustee.get());
        ++linkCalls;
    };
    trustee->OnChange = [&](TPropertyTrustee *) { ++changeCalls; };
    trustee->RegisterChangeLink(&link);
    // The second registration of the same link must have no effect. Otherwise the counts below
    // would be doubled, and the single UnregisterChangeLink would leave one entry behind.
    trustee->RegisterChangeLink(&link);

    trustee->InsertElement(list, 1);
    ASSERT_EQ(list->Elements.size(), 4u);
    EXPECT_FALSE(list->Elements[1]->Value.isValid());
    EXPECT_EQ(list->Elements[2]->Value, QVariant(20));
    EXPECT_EQ(list->Elements[3]->Name, "[3]");
    // The list has four elements, so inserting at 6 first fills up the gap and gives seven.
    // Deleting the first then moves 20 from index 2 to 1 and renumbers the names.
    trustee->InsertElement(list, 6);
    EXPECT_EQ(list->Elements.size(), 7u);
    trustee->DeleteElement(list, 0);
    EXPECT_EQ(list->Elements.size(), 6u);
    EXPECT_EQ(list->Elements[0]->Name, "[0]");
    EXPECT_EQ(list->Elements[1]->Value, QVariant(20));
    trustee->DeleteElement(list, 6); // out of range: nothing happens, nobody is told
    // Two insertions and one deletion make three calls. OnChange is not told of changes to the
    // number of elements; setting a value, further down, reaches both.
    EXPECT_EQ(linkCalls, 3);
    EXPECT_EQ(changeCalls, 0);

    trustee->SetValue(u"List[0]", 1);
    EXPECT_EQ(linkCalls, 4);
    EXPECT_EQ(changeCalls, 1);
    trustee->UnregisterChangeLink(&link);
    trustee->SetValue(u"List[0]", 2);
    EXPECT_EQ(linkCalls, 4);
}

TEST_F(TrusteeTest, IsDefaultRules)
{
    // Without a default, an unset property counts as default, and setting it to 0 ends that. An
    // array is compared by length as well: L has a default of two elements and fails with three.
    // Open has neither elements nor a default and passes, while Row gets three elements from its
    // type with no default to match them.
    declare("A: Integer; B: Integer = 1; L: TList = (1, 2); Open: TList; Row: TRow; P: TPoint;"
            "S: TLevels = [Low]; G: Double = 3;");
    trustee->SetValue(u"G", "3.0");
    EXPECT_TRUE(trustee->IsDefault(info("G"))); // numbers compare by value, not by storage
    EXPECT_TRUE(trustee->IsDefault(info("A")));
    trustee->SetValue(u"A", 0);
    EXPECT_FALSE(trustee->IsDefault(info("A")));
    trustee->SetValue(u"B", "1");
    EXPECT_TRUE(trustee->IsDefault(info("B")));
    TPropertyInfo *list = trustee->FindProperty(u"L");
    EXPECT_TRUE(trustee->IsDefault(list));
    trustee->InsertElement(list, 2);
    EXPECT_FALSE(trustee->IsDefault(list)); // count differs from the default's length
    EXPECT_TRUE(trustee->IsDefault(trustee->FindProperty(u"Open")));
    EXPECT_FALSE(trustee->IsDefault(trustee->FindProperty(u"Row"))); // elements, no default
    TPropertyInfo *p = trustee->FindProperty(u"P");
    EXPECT_TRUE(trustee->IsDefault(p));
    trustee->SetValue(u"P.X", 3);
    EXPECT_FALSE(trustee->IsDefault(p));

    TPropertyInfo *s = info("S");
    trustee->SetValue(u"S", "[Low, High]");
    // A member is at its default when value and default agree on it. With the default [Low] and
    // the value [Low, High], Low is in both and Mid in neither, so just High differs. Without a
    // value nothing is in the set, and then Low differs.
    EXPECT_TRUE(trustee->IsSetElementDefault(s, 0));
    EXPECT_TRUE(trustee->IsSetElementDefault(s, 1));
    EXPECT_FALSE(trustee->IsSetElementDefault(s, 2));
    trustee->SetValue(u"S", QVariant());
    EXPECT_FALSE(trustee->IsSetElementDefault(s, 0));
}

TEST_F(TrusteeTest, DeeplyNestedDefaultsEndInAnError)
{
    TypeDefinitions().SetDefinitions(kTypes + QStringList{"TNode = record Next: TNode; end;"});
    // TNode contains itself, so the text can nest to any depth. At 5000 levels the parser must
    // give up with an ordinary parse error before its own recursion uses up the stack, and, as
    // with other faults, no property is kept.
    QString value = QStringLiteral("(Next:\n").repeated(5000) + "1" + QString(5000, ')');
    declare("N: TNode = " + value + ";");
    EXPECT_EQ(parseErrors, QStringList{"Declarations nested too deeply"});
    EXPECT_EQ(trustee->Count(), 0);
}

TEST_F(TrusteeTest, TrusteeOfAnAliasBehavesLikeItsSource)
{
    declare("Folder: TStringIndexed = 'x';");
    // The alias stands for string, so the number is converted to the text "5" just as it would be
    // for a string property.
    trustee->SetValue(u"Folder", 5);
    EXPECT_EQ(trustee->GetValue(u"Folder"), QVariant("5"));
}

} // namespace
