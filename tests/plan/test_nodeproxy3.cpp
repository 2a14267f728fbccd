// SPDX-License-Identifier: MIT
#include "plan/nodeproxy3.h"
#include "plan/plandatetime.h"
#include "util/errors.h"

#include "util/qtprinters.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// Exercises a node proxy whose properties can be reached by name, by table entry or through typed
// accessors. A property that holds its default counts as cleared: GetPropValue then returns an
// invalid variant, which valueText shows as "<cleared>". StoredProperties yields the name and text
// pairs to be written, filtered by the node type, by state flags and by the store-internal switch,
// and those pairs can be fed back through SetPropValue. The helpers turn values, failures and
// written names into plain strings, so that table rows can state the expected outcome as text.
QString valueText(const TNodeProxy3 &proxy, const char *name)
{
    const QVariant v = proxy.GetPropValue(QString::fromLatin1(name));
    return v.isValid() ? v.toString() : QStringLiteral("<cleared>");
}

// Runs f and returns the message of the Exception it raises, or "<none>".
template<class F> QString failureOf(F f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.message();
    }
    return QStringLiteral("<none>");
}

// Keeps the order in which the proxy lists its properties, because several tests compare that
// order too.
QStringList writtenNames(const TNodeProxy3 &proxy)
{
    QStringList names;
    for (const auto &pair : proxy.StoredProperties())
        names.append(pair.first);
    return names;
}

} // namespace

// The default ID is the largest 32-bit number, not 0, so an ID of 0 is a real value. The node type
// is the exception to the rule that defaults are not written: with the store-internal switch on it
// appears even as inExercise.
TEST(NodeProxy3, NewProxyWritesOnlyTheNodeTypeAndOnlyWhileStoringInternally)
{
    TNodeProxy3 proxy;
    EXPECT_EQ(proxy.VexaNodeType(), inExercise);
    EXPECT_EQ(proxy.States(), 9);
    EXPECT_EQ(proxy.ID(), 4294967295u);
    EXPECT_TRUE(proxy.StoredProperties().isEmpty());
    proxy.SetStoreInternal(true);
    const auto written = proxy.StoredProperties();
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written[0].first, QStringLiteral("VexaNodeType"));
    EXPECT_EQ(written[0].second, QStringLiteral("inExercise"));
}

// The position of a row in the property table is also the numeric value of its TNodeProp, so a new
// property has to enter the enumeration and the table at the same place. The total and a few
// positions are pinned here to make a shift visible.
TEST(NodeProxy3, PropertyTableOrderAndCaseInsensitiveLookup)
{
    EXPECT_STREQ(TNodeProxy3::PropInfo(0).Name, "States");
    EXPECT_STREQ(TNodeProxy3::PropInfo(56).Name, "Name");
    EXPECT_STREQ(TNodeProxy3::PropInfo(99).Name, "QuickCheckCount");
    EXPECT_STREQ(TNodeProxy3::PropInfo(NodePropCount - 1).Name, "ExerciseTypeBits");
    EXPECT_EQ(NodePropCount, 132);
    for (int i = 0; i < NodePropCount; ++i) {
        const QString name = TNodeProxy3::PropInfo(i).NameText();
        EXPECT_EQ(TNodeProxy3::FindPropInfo(name.toLower()), &TNodeProxy3::PropInfo(i)) << name;
        EXPECT_EQ(TNodeProxy3::FindPropInfo(name.toUpper()), &TNodeProxy3::PropInfo(i)) << name;
        EXPECT_EQ(int(TNodeProxy3::PropInfo(i).Prop()), i);
    }
    // These are near misses: a prefix of States, States with an extra letter, and names that would
    // sort before or after the real ones. A lookup that accepted partial matches would fail here.
    for (const char *missing : {"", "Nope", "State", "Statess", "ZZZ", "A"})
        EXPECT_EQ(TNodeProxy3::FindPropInfo(QString::fromLatin1(missing)), nullptr) << missing;
}

// Text for a number is read as floating point and cut toward zero, so "12.9" gives 12 and "1e3"
// gives 1000. Then the range of the property applies: Level takes -128 but refuses 200, and
// CaptionID refuses -1. A result equal to the default clears the property, which is why "-0"
// clears Level, while "-0.5" leaves ID at 0, a value that is not its default.
TEST(NodeProxy3, SetPropValueConvertsOrRaisesTheExactError)
{
    struct Row
    {
        const char *name;
        QVariant input;
        const char *expected; // value text afterwards, or the failure message
    };
    // Numbers stand for ordinals and bit sets: true is node type 1, inRoot, and 33 is 32 + 1,
    // npsDone with npsReadOnly. The States text "[npsTestable, npsReadOnly]" is 8 + 1 = 9, the
    // default, and so clears. A percentage must not be negative, although the plain count -3 is
    // accepted. Dates count days from 30.12.1899, so 39806.5 is noon on 24.12.2008; a time of
    // midnight is left out of the text.
    const Row rows[] = {
        {"ID", QStringLiteral("12.9"), "12"},
        {"ID", QStringLiteral("4294967295"), "<cleared>"},
        {"ID", QStringLiteral("4294967296"), "Range check error"},
        {"ID", QStringLiteral("-0.5"), "0"},
        {"Level", QStringLiteral("200"), "Range check error"},
        {"Level", QStringLiteral("-128"), "-128"},
        {"Level", QStringLiteral("-0"), "<cleared>"},
        {"Elapsed", QStringLiteral("0042"), "42"},
        {"Elapsed", QStringLiteral(" 42 "), "42"},
        {"Elapsed", QStringLiteral("+7"), "7"},
        {"Elapsed", QStringLiteral("1e3"), "1000"},
        {"Elapsed", QStringLiteral("4-2"), "'4-2' is not a valid floating point value"},
        {"Elapsed", QStringLiteral("-"), "'-' is not a valid floating point value"},
        {"Elapsed", QStringLiteral("999999999999999"), "Range check error"},
        {"Elapsed", QStringLiteral("٤٢"), "'٤٢' is not a valid floating point value"},
        {"CaptionID", QStringLiteral("-1"), "Range check error"},
        {"ContentResultSum", QVariant(-1), "-1"},
        {"Elapsed", QStringLiteral("abc"), "'abc' is not a valid floating point value"},
        {"Elapsed", QVariant(3.99), "3"},
        {"Test", QStringLiteral("True"), "True"},
        {"Test", QVariant(true), "True"},
        {"test", QStringLiteral("FALSE"), "<cleared>"},
        {"Test", QStringLiteral("yes"), "Invalid property element: yes"},
        {"VexaNodeType", QStringLiteral("inWord"), "inWord"},
        {"VexaNodeType", QVariant(true), "inRoot"},
        {"VexaNodeType", QVariant(11), "inConversation"},
        {"VexaNodeType", QVariant(12), "Range check error"},
        {"VexaNodeType", QStringLiteral("inBogus"), "Invalid property element: inBogus"},
        {"QuickCheckCount", QStringLiteral("40%"), "40%"},
        {"QuickCheckCount", QStringLiteral("-3"), "-3"},
        {"QuickCheckCount", QStringLiteral("-3%"), "Invalid integer or percentage value (-3%)!"},
        {"QuickCheckCount", QStringLiteral("x"), "Invalid integer or percentage value (x)!"},
        {"ReviewCount", QStringLiteral("%5"), "Invalid integer or percentage value (%5)!"},
        {"States", QStringLiteral("[npsReadOnly,npsDone]"), "[npsReadOnly,npsDone]"},
        {"States", QStringLiteral("[npsTestable, npsReadOnly]"), "<cleared>"},
        {"States", QVariant(33), "[npsReadOnly,npsDone]"},
        {"States", QStringLiteral("9"), "<cleared>"},
        {"States", QStringLiteral("[npsBogus]"), "Invalid property element: npsBogus"},
        {"States", QVariant(70000), "Range check error"},
        {"Date", QStringLiteral("24.12.2008 17:05"), "24.12.2008 17:05:00"},
        {"Date", QStringLiteral("24.12.2008"), "24.12.2008"},
        {"Date", QStringLiteral("1.2.08 7:05"), "01.02.2008 07:05:00"},
        {"Date", QStringLiteral("garbage"), "'garbage' is not a valid date and time"},
        {"BookmarkDate", QVariant(39806.5), "24.12.2008 12:00:00"},
        {"Name", QStringLiteral("Grüße 日本"), "Grüße 日本"},
        {"Pict", QStringLiteral("pic.jpg"), "pic.jpg"},
    };
    for (const Row &row : rows) {
        // A fresh proxy for each row, so that "<cleared>" cannot come from an earlier row.
        TNodeProxy3 proxy;
        QString result;
        const QString failure = failureOf([&] {
            EXPECT_TRUE(proxy.SetPropValue(QString::fromLatin1(row.name), row.input));
            result = valueText(proxy, row.name);
        });
        // A failed conversion leaves result empty, so the message is compared in its place.
        EXPECT_EQ(failure == QStringLiteral("<none>") ? result : failure,
                  QString::fromUtf8(row.expected))
            << row.name << " " << row.input.toString().toStdString();
    }
}

// A failure is not rolled back across properties: what was written before it stays, the failing
// property keeps its old value and the attributes after it are not reached.
TEST(NodeProxy3, FailingWriteKeepsTheValuesWrittenBefore)
{
    TNodeProxy3 proxy;
    proxy.SetPropValue(QStringLiteral("QuickCheckCount"), QStringLiteral("10%"));
    proxy.SetPropValue(QStringLiteral("Level"), 5);
    // Applied in order, this sets ID and Name, fails at Level because 300 is out of range, and
    // never comes to Audio. Level must still hold the 5 set above.
    const QList<QPair<const char *, QVariant>> attributes = {
        {"ID", QStringLiteral("77")},
        {"Name", QStringLiteral("Unit")},
        {"Level", QStringLiteral("300")}, // fails
        {"Audio", QStringLiteral("never.mp3")},
    };
    EXPECT_THROW(for (const auto &a
                      : attributes) proxy.SetPropValue(QString::fromLatin1(a.first), a.second),
                 ERangeError);
    EXPECT_EQ(proxy.ID(), 77u);
    EXPECT_EQ(proxy.Name(), QStringLiteral("Unit"));
    EXPECT_EQ(proxy.Int(TNodeProp::Level), 5);
    EXPECT_TRUE(proxy.Text(TNodeProp::Audio).isEmpty());

    EXPECT_THROW(proxy.SetPropValue(QStringLiteral("QuickCheckCount"), QStringLiteral("-1%")),
                 EConvertError);
    EXPECT_EQ(proxy.Text(TNodeProp::QuickCheckCount), QStringLiteral("10%"));
    // The date has a valid form but names a day that does not exist, so it is refused and Date
    // stays 0.
    EXPECT_THROW(proxy.SetPropValue(QStringLiteral("Date"), QStringLiteral("31.02.2008")),
                 EConvertError);
    EXPECT_EQ(proxy.Date(), 0);
}

// Writing and reading treat an unknown name differently: SetPropValue answers false and changes
// nothing, which lets a caller skip foreign attributes, whereas GetPropValue raises an exception.
TEST(NodeProxy3, UnknownNamesAndMissingDescriptions)
{
    TNodeProxy3 proxy;
    EXPECT_FALSE(proxy.SetPropValue(QStringLiteral("Nope"), 1));
    EXPECT_TRUE(proxy.StoredProperties().isEmpty());
    EXPECT_EQ(failureOf([&] { proxy.GetPropValue(QStringLiteral("Nope")); }),
              QStringLiteral("Unknown property \"Nope\"!"));
    // The cast selects the overload that takes a property description.
    EXPECT_EQ(failureOf([&] { proxy.GetPropValue(static_cast<const TNodePropInfo *>(nullptr)); }),
              QStringLiteral("PropInfo must not be nil!"));
}

TEST(NodeProxy3, StoredRulesDecideByTypeStateAndStoreInternal)
{
    struct Row
    {
        TVexaNodeType type;
        const char *name;
        const char *value;
        bool written;
    };
    // The values differ from the defaults, so a row marked false shows that a rule held the value
    // back. Elapsed, for example, is written for inWordFolder but not for inWord.
    const Row rows[] = {
        {inCourse, "Date", "1.1.2020", true},
        {inDialog, "Date", "1.1.2020", true},
        {inFolder, "Date", "1.1.2020", false},
        {inWordFolder, "Elapsed", "10", true},
        {inWord, "Elapsed", "10", false},
        {inWord, "ContentResultSum", "10", true},
        {inWord, "ContentResultCount", "10", false},
        {inExercise, "DictationResultCount", "3", false},
        {inExercise, "DictationCorrectionCount", "3", true},
        {inFolder, "ExamDuration", "30", false},
        {inExercise, "Name", "Mine", false},
        {inExercise, "BookmarkText", "note", false},
        {inExercise, "ImageIndex", "4", false},
        {inExercise, "ExerciseTypeBits", "4", false},
    };
    for (const Row &row : rows) {
        TNodeProxy3 proxy;
        proxy.SetVexaNodeType(row.type);
        proxy.SetPropValue(QString::fromLatin1(row.name), QString::fromLatin1(row.value));
        EXPECT_EQ(writtenNames(proxy).contains(QLatin1String(row.name)), row.written)
            << row.type << " " << row.name;
    }

    // The row above held back the ExamDuration of a folder; switching Test on releases it, and the
    // two are written together.
    TNodeProxy3 folder;
    folder.SetVexaNodeType(inFolder);
    folder.SetInt(TNodeProp::ExamDuration, 30);
    folder.SetBool(TNodeProp::Test, true);
    EXPECT_EQ(writtenNames(folder), (QStringList{"ExamDuration", "Test"}));

    // Name and BookmarkText each depend on a flag in States. Showing the bookmark releases its
    // text and moves States off its default, so States is written as well; Name still waits for
    // SetNameStored.
    TNodeProxy3 named;
    named.SetName(QStringLiteral("Mine"));
    named.SetBookmarkVisible(true);
    named.SetText(TNodeProp::BookmarkText, QStringLiteral("note"));
    EXPECT_EQ(writtenNames(named), (QStringList{"States", "BookmarkText"}));
    named.SetNameStored(true);
    EXPECT_TRUE(writtenNames(named).contains(QStringLiteral("Name")));
    // The internal properties now join in, at their places in the table order and not at the end.
    // Name comes after these four.
    named.SetStoreInternal(true);
    named.SetInt(TNodeProp::ImageIndex, 4);
    EXPECT_EQ(writtenNames(named).mid(0, 4),
              (QStringList{"States", "VexaNodeType", "ImageIndex", "BookmarkText"}));
}

// Writes a proxy out, reads the pairs into a second one and expects the same pairs again, then
// checks how Assign merges into a proxy that already holds a value.
TEST(NodeProxy3, StoredPropertiesRoundTripThroughSetPropValue)
{
    TNodeProxy3 source;
    source.SetStoreInternal(true);
    // Chosen to be non-default and near the limits, such as the smallest 32-bit integer, the
    // largest CaptionID below 4294967295, and ID 0. The States entry carries the flags that Name
    // and the bookmark text need to be written.
    const QList<QPair<QString, QString>> values = {
        {"VexaNodeType", "inCourse"},
        {"ImageIndex", "-3"},
        {"Date", "24.12.2008 17:05:00"},
        {"Elapsed", "3600"},
        {"States", "[npsNameStored,npsBookmarkVisible,npsHideGrammar]"},
        {"BookmarkText", "Seite 3"},
        {"BookmarkDate", "01.01.2001"},
        {"BookmarkHeight", "-20"},
        {"ExamDuration", "12"},
        {"MyCurriculum", "True"},
        {"ContentResultCount", "-1"},
        {"CaptionID", "4294967294"},
        {"Name", "Kurs"},
        {"ID", "0"},
        {"QuickCheckThreshold", "75%"},
        {"ResultRange3", "a,b"},
        {"ExerciseTypeBits", "-2147483648"},
    };
    for (const auto &v : values)
        ASSERT_TRUE(source.SetPropValue(v.first, v.second)) << v.first.toStdString();
    const auto written = source.StoredProperties();
    // Equal sizes mean that no value was held back by a rule or dropped as a default.
    EXPECT_EQ(written.size(), values.size());

    TNodeProxy3 copy;
    // The switch is not among the written pairs, so the copy has to be given the same setting
    // before the lists can match.
    copy.SetStoreInternal(true);
    for (const auto &pair : written)
        copy.SetPropValue(pair.first, pair.second);
    EXPECT_EQ(copy.StoredProperties(), written);

    TNodeProxy3 assigned;
    assigned.SetInt(TNodeProp::LevelContainer, 5); // default in source: left alone
    assigned.SetStoreInternal(true);
    assigned.Assign(source);
    EXPECT_EQ(assigned.Int(TNodeProp::LevelContainer), 5);
    auto expected = written;
    // Assign copies what differs from the default in the source, so the target's own
    // LevelContainer survives. It belongs before the last two of the written pairs, because the
    // list follows the table order.
    expected.insert(expected.size() - 2, {QStringLiteral("LevelContainer"), QStringLiteral("5")});
    EXPECT_EQ(assigned.StoredProperties(), expected);
}

// Setting an empty text or a zero takes the entry away again, so the proxy ends with nothing to
// write. The typed setters check ranges just as the named ones do: LearningGoalType refuses 128.
TEST(NodeProxy3, TypedAccessAndSparseValuesGoBackToDefaults)
{
    TNodeProxy3 proxy;
    proxy.SetText(TNodeProp::HelpTip3, QStringLiteral("tip"));
    // 4000000000 does not fit a signed 32-bit integer, so Int has to return a wider type.
    proxy.SetInt(TNodeProp::DescriptionID, 4000000000LL);
    proxy.SetFloat(TNodeProp::BookmarkDate, 1.25);
    EXPECT_EQ(proxy.Int(TNodeProp::DescriptionID), 4000000000LL);
    EXPECT_EQ(proxy.Float(TNodeProp::BookmarkDate), 1.25);
    // Day 0 is 30.12.1899; 1.25 is one day and a quarter later, hence six in the morning.
    EXPECT_EQ(valueText(proxy, "BookmarkDate"), QStringLiteral("31.12.1899 06:00:00"));
    proxy.SetText(TNodeProp::HelpTip3, QString());
    proxy.SetInt(TNodeProp::DescriptionID, 0);
    proxy.SetFloat(TNodeProp::BookmarkDate, 0);
    EXPECT_TRUE(proxy.StoredProperties().isEmpty());
    EXPECT_THROW(proxy.SetInt(TNodeProp::LearningGoalType, 128), ERangeError);

    proxy.SetUserName(QStringLiteral("anna"));
    proxy.SetSubscriptionStarted(39806.0);
    proxy.SetCaption(QStringLiteral("Caption"));
    EXPECT_EQ(proxy.UserName(), QStringLiteral("anna"));
    EXPECT_EQ(proxy.SubscriptionStarted(), 39806.0);
    EXPECT_TRUE(proxy.StoredProperties().isEmpty()); // internal fields are never written

    // From the default 9, adding 32 for done and taking away 1 for read-only gives 40. Undoing
    // both leads back to 9, and the property counts as cleared again.
    proxy.SetDone(true);
    proxy.SetReadOnly(false);
    EXPECT_EQ(valueText(proxy, "States"), QStringLiteral("[npsTestable,npsDone]"));
    proxy.SetDone(false);
    proxy.SetReadOnly(true);
    EXPECT_EQ(valueText(proxy, "States"), QStringLiteral("<cleared>"));
}

// The rare values share one allocation: writing or clearing one kind (texts, numbers, date-times,
// category results, the unpublished fields) keeps every other value, and the 8-bit properties
// keep their own bytes beside the hot fields.
TEST(NodeProxy3, RareValuesOfEveryKindStayApart)
{
    TNodeProxy3 proxy;
    QString tip, user;
    qint64 description = 0, level = 0, image = 0;
    double bookmark = 0;
    TCategoryResult category3;
    const auto check = [&](int step) {
        EXPECT_EQ(proxy.Text(TNodeProp::HelpTip2), tip) << step;
        EXPECT_EQ(proxy.UserName(), user) << step;
        EXPECT_EQ(proxy.Int(TNodeProp::DescriptionID), description) << step;
        EXPECT_EQ(proxy.Float(TNodeProp::BookmarkDate), bookmark) << step;
        EXPECT_EQ(proxy.GetCategory(3), category3) << step;
        EXPECT_EQ(proxy.HasCategoryResults(), category3 != TCategoryResult{}) << step;
        EXPECT_EQ(proxy.Int(TNodeProp::Level), level) << step;
        EXPECT_EQ(proxy.Int(TNodeProp::ImageIndex), image) << step;
        EXPECT_EQ(proxy.ID(), 4294967295u) << step;
        EXPECT_EQ(proxy.Int(TNodeProp::Elapsed), 0) << step;
    };
    const std::function<void()> steps[] = {
        [&] { proxy.SetText(TNodeProp::HelpTip2, tip = QStringLiteral("tip")); },
        [&] {
            proxy.SetCategory(3, category3 = {5, 1, 1});
        },
        [&] { proxy.SetInt(TNodeProp::DescriptionID, description = 4000000000LL); },
        [&] { proxy.SetText(TNodeProp::HelpTip2, tip = QString()); },
        [&] { proxy.SetUserName(user = QStringLiteral("anna")); },
        [&] { proxy.SetInt(TNodeProp::Level, level = -128); },
        [&] { proxy.SetInt(TNodeProp::ImageIndex, image = 127); },
        [&] { proxy.SetCategory(3, category3 = {}); },
        [&] { proxy.SetFloat(TNodeProp::BookmarkDate, bookmark = 2.5); },
        [&] { proxy.SetInt(TNodeProp::DescriptionID, description = 0); },
        [&] { proxy.SetUserName(user = QString()); },
        [&] {
            proxy.SetCategory(3, category3 = {-7, 2, 0});
        },
        [&] { proxy.SetFloat(TNodeProp::BookmarkDate, bookmark = 0); },
        [&] { proxy.SetCategory(3, category3 = {}); },
    };
    check(-1);
    for (int i = 0; i < int(std::size(steps)); ++i) {
        steps[i]();
        check(i);
    }
    EXPECT_THROW(proxy.SetInt(TNodeProp::Level, 128), ERangeError);
    EXPECT_EQ(proxy.Int(TNodeProp::Level), -128);
    EXPECT_EQ(valueText(proxy, "ImageIndex"), QStringLiteral("127"));
}

TEST(NodeProxy3, PercentagesAndCategories)
{
    TNodeProxy3 proxy;
    EXPECT_EQ(proxy.ContentPercent(), 0);
    proxy.SetInt(TNodeProp::ContentResultSum, 250);
    proxy.SetInt(TNodeProp::ContentResultCount, 3);
    proxy.SetInt(TNodeProp::PronunciationResultSum, 90);
    proxy.SetInt(TNodeProp::PronunciationResultCount, -1);
    EXPECT_EQ(proxy.ContentPercent(), 83);
    EXPECT_EQ(proxy.PronunciationPercent(), 0);
    EXPECT_EQ(proxy.CategoryPercent(7), 83);

    EXPECT_FALSE(proxy.HasCategoryResults());
    EXPECT_EQ(proxy.GetCategory(2), TCategoryResult());
    EXPECT_EQ(proxy.CategoryPercent(2), 0);
    proxy.SetCategory(2, {170, 2, 4});
    EXPECT_TRUE(proxy.HasCategoryResults());
    EXPECT_EQ(proxy.GetCategory(2), (TCategoryResult{170, 2, 4}));
    EXPECT_EQ(proxy.CategoryPercent(2), 85);
    for (int bad : {8, -1}) {
        EXPECT_EQ(failureOf([&] { proxy.GetCategory(bad); }),
                  QStringLiteral("Category out of bounds!"));
        EXPECT_EQ(failureOf([&] { proxy.SetCategory(bad, {}); }),
                  QStringLiteral("Category out of bounds!"));
    }

    EXPECT_EQ(TNodeProxy3::CategoryKey(1, 2), QStringLiteral("GrammarContentResultSum"));
    EXPECT_EQ(TNodeProxy3::CategoryKey(0, 0), QStringLiteral("PronunciationContentAvailableCount"));
    EXPECT_EQ(TNodeProxy3::CategoryKey(6, 1), QStringLiteral("WritingContentResultCount"));
    EXPECT_TRUE(TNodeProxy3::CategoryKey(7, 0).isEmpty());
}

// Identifiers keep the "in" prefix and display names drop it. The reverse lookup ignores case but
// insists on the prefix, and answers -1 when nothing matches. The last type is 11, so 12 yields an
// empty identifier.
TEST(VexaNodeType, NamesAndIdentifiers)
{
    EXPECT_EQ(VexaNodeTypeDisplayName(inWordFolder), QStringLiteral("WordFolder"));
    EXPECT_EQ(VexaNodeTypeIdent(inFolder), QStringLiteral("inFolder"));
    EXPECT_EQ(VexaNodeTypeFromIdent(u"INUNITTEXT"), int(inUnitText));
    EXPECT_EQ(VexaNodeTypeFromIdent(u"Folder"), -1);
    EXPECT_TRUE(VexaNodeTypeIdent(12).isEmpty());
}

// Document attributes are stored from their bytes; every form must end as the text path ends.
TEST(NodeProxy3, SetPropTextMatchesSetPropValueWithTheText)
{
    const char *const names[] = {"ID",        "Level", "Elapsed",     "Test",
                                 "Name",      "Date",  "States",      "VexaNodeType",
                                 "QueryData", "Intro", "ExamContent", "CaptionIndex"};
    // Besides plain values these hold spellings where a direct byte parser could drift from the
    // text path: exponents, fractions, hexadecimal, odd case, repeated or missing set elements,
    // blanks, non-ASCII letters and numbers too large for the property.
    const char *const texts[] = {"",
                                 "0",
                                 "42",
                                 "-7",
                                 "128",
                                 "4294967295",
                                 "-1",
                                 "1e2",
                                 "12.7",
                                 "0x10",
                                 "True",
                                 "tRUE",
                                 "False",
                                 "yes",
                                 "Grüße",
                                 "24.12.2008 17:05:00",
                                 "[npsDone,npsTestable]",
                                 "[NPSDONE,npsdone]",
                                 "[]",
                                 "[ npsDone]",
                                 "[npsDone,]",
                                 "[npsBogus]",
                                 "inFolder",
                                 "99999999999999999"};
    for (const char *name : names) {
        const TNodePropInfo *info = TNodeProxy3::FindPropInfoAscii(name);
        ASSERT_NE(info, nullptr) << name;
        for (const char *text : texts) {
            SCOPED_TRACE(std::string(name) + " = " + text);
            TNodeProxy3 byText, byBytes;
            const QString viaText =
                failureOf([&] { byText.SetPropValue(*info, QVariant(QString::fromUtf8(text))); });
            const QString viaBytes = failureOf([&] { byBytes.SetPropText(*info, text); });
            EXPECT_EQ(viaBytes, viaText);
            // Comparing the whole table, not just the named property, also catches a write that
            // landed in the wrong place, and shows that a failed write leaves both proxies alike.
            for (int i = 0; i < NodePropCount; ++i)
                EXPECT_EQ(byBytes.GetPropValue(&TNodeProxy3::PropInfo(i)),
                          byText.GetPropValue(&TNodeProxy3::PropInfo(i)))
                    << TNodeProxy3::PropInfo(i).Name;
        }
    }
}

// The byte lookup must return the very same table entry for any of the three spellings, since
// callers compare and pass on the address.
TEST(NodeProxy3, FindPropInfoAsciiFindsWhatTheTextLookupFinds)
{
    for (int i = 0; i < NodePropCount; ++i) {
        const QByteArray name = TNodeProxy3::PropInfo(i).Name;
        for (const QByteArray &variant : {name, name.toUpper(), name.toLower()})
            EXPECT_EQ(TNodeProxy3::FindPropInfoAscii(variant), &TNodeProxy3::PropInfo(i))
                << variant.constData();
    }
    // An unknown name, a prefix of ID and a name longer than ID must not match.
    EXPECT_EQ(TNodeProxy3::FindPropInfoAscii("Expanded"), nullptr);
    EXPECT_EQ(TNodeProxy3::FindPropInfoAscii("I"), nullptr);
    EXPECT_EQ(TNodeProxy3::FindPropInfoAscii("IDs"), nullptr);
    // Not ASCII: left to the text lookup (long s folds to "s" there).
    EXPECT_EQ(TNodeProxy3::FindPropInfoAscii("Te\xC5\xBFt"), nullptr);
}
