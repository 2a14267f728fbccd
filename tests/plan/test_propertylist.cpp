// SPDX-License-Identifier: MIT
#include "plan/propertylist.h"
#include "plan/propertylistnameorder.h"
#include "util/errors.h"
#include "util/messageservice.h"
#include "util/stream.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <random>

namespace {

// Walks the list by index, so the result shows the stored order as well as the content; callers
// compare both at once.
QStringList NamesOf(const TPropertyList &list)
{
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names << list.Names(i) + QLatin1Char('=') + list.Values(i);
    return names;
}

// A byte array of a literal that may hold zero bytes.
template<size_t N> QByteArray Bytes(const char (&literal)[N])
{
    // N counts the terminator that the compiler appends, hence N - 1. The explicit length keeps
    // embedded zero bytes, at which a plain char pointer would be cut off.
    return QByteArray(literal, qsizetype(N - 1));
}

QString Illegal(const QString &text)
{
    return QStringLiteral("Illegal property string: \"%1\"").arg(text);
}

} // namespace

TEST(PropertyList, KeepsNamesInCaseInsensitiveOrderAndTreatsCaseVariantsAsOneName)
{
    TPropertyList list;
    list.SetValue(QStringLiteral("UserName"), QStringLiteral("ann"));
    list.SetValue(QStringLiteral("baggage"), QStringLiteral("a.bag"));
    list.SetValue(QStringLiteral("ID"), QStringLiteral("7"));
    // A case variant finds the existing entry and replaces its value, but the spelling from the
    // first call stays: the entry is still UserName, now with bob.
    list.SetValue(QStringLiteral("username"), QStringLiteral("bob"));

    EXPECT_EQ(NamesOf(list), (QStringList{"baggage=a.bag", "ID=7", "UserName=bob"}));
    EXPECT_EQ(list.ValueOf(QStringLiteral("USERNAME")), QStringLiteral("bob"));
    EXPECT_TRUE(list.HasName(QStringLiteral("id")));
    EXPECT_FALSE(list.HasName(QStringLiteral("missing")));
    // A missing name reads as an empty text, just like a stored empty value. HasName is what tells
    // the two apart.
    EXPECT_EQ(list.ValueOf(QStringLiteral("missing")), QString());
    EXPECT_EQ(list.IndexOf(QStringLiteral("Baggage")), 0);
    EXPECT_EQ(list.IndexOf(QStringLiteral("zzz")), -1);
}

TEST(PropertyList, AddKeepsTheFirstEntryOfAName)
{
    TPropertyList list;
    EXPECT_EQ(list.Add({QStringLiteral("b"), QStringLiteral("1")}), 0);
    // The returned index is the place in name order: "a" goes in front of "b" and gets 0. Adding
    // "B" then returns 1, the place of the existing "b", and its value 3 is dropped. This is the
    // opposite of SetValue, where the later value wins.
    EXPECT_EQ(list.Add({QStringLiteral("a"), QStringLiteral("2")}), 0);
    EXPECT_EQ(list.Add({QStringLiteral("B"), QStringLiteral("3")}), 1);
    EXPECT_EQ(NamesOf(list), (QStringList{"a=2", "b=1"}));
    EXPECT_EQ(list.Entry(1), (TAttributeEntry{QStringLiteral("b"), QStringLiteral("1")}));
}

TEST(PropertyList, SetValueRemovesLineBreaksOnlyWhenItCreatesTheEntry)
{
    TPropertyList list;
    // On creation, line breaks are taken out of the name as well as the value. The next two writes
    // go to the existing entry, by name and by index, and keep their breaks.
    list.SetValue(QStringLiteral("No\r\nte"), QStringLiteral("one\r\ntwo\nthree"));
    EXPECT_EQ(NamesOf(list), QStringList{"Note=onetwothree"});
    list.SetValue(QStringLiteral("note"), QStringLiteral("one\r\ntwo"));
    EXPECT_EQ(list.Values(0), QStringLiteral("one\r\ntwo"));
    list.SetValues(0, QStringLiteral("x\ny"));
    EXPECT_EQ(list.Values(0), QStringLiteral("x\ny"));

    // An empty name creates nothing, while an empty value is stored as a real entry. The count is
    // therefore 2, for Note and Empty, and index 2 is the first one out of range.
    list.SetValue(QString(), QStringLiteral("ignored"));
    list.SetValue(QStringLiteral("Empty"), QString());
    EXPECT_EQ(list.Count(), 2);
    EXPECT_TRUE(list.HasName(QStringLiteral("empty")));
    EXPECT_THROW(list.Values(2), EListError);
}

TEST(PropertyList, ReplacedValuesDoNotDisturbOtherEntries)
{
    // Many replacements make the list compact its storage; every entry must keep its text.
    TPropertyList list;
    for (int i = 0; i < 50; ++i)
        list.SetValue(QStringLiteral("N%1").arg(i), QStringLiteral("v%1").arg(i));
    // Each round replaces the same value with 100 new characters, so the old text becomes dead
    // space. The last round is 199, and 199 % 26 = 17 leaves a value of 100 times 'r'.
    for (int round = 0; round < 200; ++round)
        list.SetValue(QStringLiteral("N7"), QString(100, QLatin1Char('a' + round % 26)));
    list.Delete(list.IndexOf(QStringLiteral("N8")));
    EXPECT_EQ(list.Count(), 49);
    for (int i = 0; i < 50; ++i) {
        const QString name = QStringLiteral("N%1").arg(i);
        // Three outcomes are expected: N7 holds the last replacement, the deleted N8 reads as
        // empty, and the other names keep their first value.
        const QString expected = i == 7   ? QString(100, QLatin1Char('a' + 199 % 26))
                                 : i == 8 ? QString()
                                          : QStringLiteral("v%1").arg(i);
        EXPECT_EQ(list.ValueOf(name), expected) << name.toStdString();
    }
}

struct ParseCase
{
    // Text handed to ParseText, in UTF-8. The message is expected to quote it in full.
    const char *text;
    // Expected name=value pairs in the list's name order.
    QStringList entries;
    // Number of error messages that the parse has to raise.
    int messages;
};

TEST(PropertyList, ParseTextStoresPairsInOrderAndReportsMalformedOnes)
{
    const ParseCase cases[] = {
        {R"(A="1" B="two words" C="")", {"A=1", "B=two words", "C="}, 0},
        {R"(A="1" B=2 C="3")", {"A=1", "C=3"}, 1},
        {R"(A="1" a="2")", {"A=2"}, 0},
        {R"(A="1" B="unterminated)", {"A=1"}, 1},
        {R"(A="1" junk)", {"A=1"}, 1},
        {R"(A="1"/>)", {"A=1"}, 0},
        {R"(A="1"?>)", {"A=1"}, 0},
        {R"(A="1">)", {"A=1"}, 0},
        {R"(V="&lt;&amp;lt;&gt;&quot;&apos;&#xA0;&unknown;&#x41;")",
         {QStringLiteral("V=<&lt;>\"'\u00A0&unknown;&#x41;")},
         0},
        {"/>", {}, 0},
        {"", {}, 0},
        {"B=", {}, 1},
        // Out of name order: sorted in, the first spelling and the last value of a name win.
        {R"(C="3" A="1" b="2" a="9" B="4")", {"A=9", "b=4", "C=3"}, 0},
        {R"(Z="1" Y="2" X=3 W="4" z="5")", {"W=4", "Y=2", "Z=5"}, 1},
    };
    for (const ParseCase &c : cases) {
        MessageRecorder recorder;
        TPropertyList list;
        list.ParseText(QString::fromUtf8(c.text));
        EXPECT_EQ(NamesOf(list), c.entries) << c.text;
        ASSERT_EQ(recorder.messages.size(), c.messages) << c.text;
        for (const MessageRequest &m : recorder.messages) {
            EXPECT_EQ(m.text, Illegal(QString::fromUtf8(c.text)));
            EXPECT_EQ(m.icon, MsgIcon::Error);
            EXPECT_EQ(m.buttons, unsigned(mbOK));
        }
    }
}

TEST(PropertyList, ParseTextRemovesRawLineBreaksOfNewEntriesButKeepsEscapedOnes)
{
    MessageRecorder recorder;
    TPropertyList list;
    // The break inside A is raw and vanishes because the entry is new. The one in B is written as
    // character references, which are decoded into the value and survive. The second parse meets
    // an existing A, so its raw line feed stays.
    list.ParseText(QStringLiteral("A=\"x\r\ny\" B=\"p&#xD;&#xA;q\""));
    EXPECT_EQ(list.ValueOf(QStringLiteral("A")), QStringLiteral("xy"));
    EXPECT_EQ(list.ValueOf(QStringLiteral("B")), QStringLiteral("p\r\nq"));
    list.ParseText(QStringLiteral("A=\"x\ny\""));
    EXPECT_EQ(list.ValueOf(QStringLiteral("A")), QStringLiteral("x\ny"));
    EXPECT_TRUE(recorder.messages.isEmpty());
}

TEST(PropertyList, BinaryFormRoundTripsAndHasTheDocumentedLayout)
{
    TPropertyList empty;
    TMemoryStream emptyStream;
    empty.SaveToStream(emptyStream);
    // An empty list is just its 32-bit entry count, four zero bytes.
    EXPECT_EQ(emptyStream.Data(), QByteArray(4, '\0'));

    TPropertyList list;
    list.SetValue(QStringLiteral("b"), QStringLiteral("Ж"));
    list.SetValue(QStringLiteral("A"), QString());
    TMemoryStream stream;
    list.SaveToStream(stream);
    // Little-endian layout: the entry count, then for each entry the name length, name, value
    // length and value. Lengths count UTF-8 bytes, so the single letter Ж has length 2. A comes
    // first although b was set first, because entries are written in name order.
    EXPECT_EQ(stream.Data(), Bytes("\x02\0\0\0"
                                   "\x01\0\0\0A\0\0\0\0"
                                   "\x01\0\0\0b\x02\0\0\0\xD0\x96"));

    // Writing leaves the position at the end, so the stream is rewound before it is read.
    stream.SetPosition(0);
    TPropertyList read;
    read.LoadFromStream(stream);
    EXPECT_TRUE(read == list);
}

TEST(PropertyList, BinaryReadingKeepsTheFirstOfEqualNamesAndRemovesLineBreaks)
{
    // Three entries: x with "a" and a line break, X with "b", and a name "y" that ends in a line
    // feed. The stored lengths 3 and 2 include the breaks, which are removed after reading. X
    // equals x without regard to case and is dropped, as with Add and unlike SetValue.
    const QByteArray bytes = Bytes("\x03\0\0\0"
                                   "\x01\0\0\0x\x03\0\0\0a\r\n"
                                   "\x01\0\0\0X\x01\0\0\0b"
                                   "\x02\0\0\0y\n\x00\0\0\0");
    TMemoryStream stream(bytes);
    TPropertyList list;
    list.LoadFromStream(stream);
    EXPECT_EQ(NamesOf(list), (QStringList{"x=a", "y="}));
}

TEST(PropertyList, TruncatedOrNegativeBinaryLengthsRaiseAStreamError)
{
    // In turn: a count cut off after three bytes; a name length of 5 with two bytes left; a name
    // length of -1; and a count of 2147483647 followed by a single name, where the data ends
    // before the value length. The last one must end in the read error too, not in an attempt to
    // make room for that many entries.
    const QByteArray inputs[] = {
        Bytes("\x01\0\0"),
        Bytes("\x01\0\0\0\x05\0\0\0ab"),
        Bytes("\x01\0\0\0\xFF\xFF\xFF\xFF"),
        Bytes("\xFF\xFF\xFF\x7F\x01\0\0\0a"),
    };
    for (const QByteArray &input : inputs) {
        TMemoryStream stream(input);
        TPropertyList list;
        try {
            list.LoadFromStream(stream);
            ADD_FAILURE() << "no error for " << input.toHex().toStdString();
        } catch (const EStreamError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Stream read error"));
        }
    }
}

// The weight table must give exactly the collator's answer for every pair of names, in
// locales whose collation treats ASCII letters specially as well.
class NameOrderInLocale : public ::testing::TestWithParam<const char *>
{
protected:
    // The default locale is shared by the whole process, so it is saved before the change and put
    // back in TearDown, which also runs after a failed check. LocaleChanged has to follow
    // setDefault, because the name order is built for the locale that is the default at that
    // moment.
    void SetUp() override
    {
        m_saved = QLocale();
        QLocale::setDefault(QLocale(QString::fromLatin1(GetParam())));
        PropertyNameOrder::LocaleChanged();
    }
    void TearDown() override
    {
        QLocale::setDefault(m_saved);
        PropertyNameOrder::LocaleChanged();
    }
    QLocale m_saved;
};

TEST_P(NameOrderInLocale, FastComparisonAgreesWithTheCollator)
{
    // The names mix case variants, digits, punctuation and letter groups that some of the locales
    // sort as one letter, such as ch in Czech, dzs in Hungarian or aa in Danish. Non-ASCII names
    // and the empty name are included as well. One literal is split in two because the letters b
    // and e behind \xBC would be read as further hex digits.
    const QList<QByteArray> names = {
        "ID",
        "id",
        "Id",
        "Name",
        "name2",
        "Name10",
        "A_B",
        "AB",
        "a-b",
        "ab",
        "Caption",
        "Chapter",
        "CIty",
        "Cipher",
        "aa",
        "Ab",
        "az",
        "Ia",
        "ia",
        "Iz",
        "yes",
        "Zone",
        "x.y",
        "x:y",
        "hello world",
        "Hod",
        "Ch",
        "Cz",
        "ContentResultSum",
        "contentresultsum",
        "Content",
        "Cs",
        "Dzs",
        "v",
        "w",
        "Wa",
        "Vb",
        "ll",
        "Lz",
        "_x",
        "\xC3\x84pfel",
        "apfel",
        "\xC3\xBC"
        "ber",
        "\xE4\xB8\xAD",
        "",
    };
    // Both orders of each pair are compared, and each name with itself, so a wrong sign or a
    // missed tie shows up too.
    for (const QByteArray &a : names) {
        for (const QByteArray &b : names) {
            EXPECT_EQ(PropertyNameOrder::Compare(a, b), PropertyNameOrder::CompareByCollator(a, b))
                << a.toStdString() << " vs " << b.toStdString() << " in " << GetParam();
        }
    }
}

// The whole pair comparison runs once per locale, with SetUp and TearDown around each run.
INSTANTIATE_TEST_SUITE_P(Locales, NameOrderInLocale,
                         ::testing::Values("C", "en_US", "de_DE", "cs_CZ", "da_DK", "tr_TR",
                                           "sv_SE", "hu_HU", "lt_LT", "es_ES"));

// Agreement with the collator would also hold if each comparison fell back to it. This test
// therefore requires that plain ASCII names, one of them with a digit, can be compared by the
// table.
TEST(NameOrder, CommonAttributeNamesTakeTheFastPath)
{
    const QLocale saved;
    for (const char *locale : {"C", "en_US", "de_DE"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
        PropertyNameOrder::LocaleChanged();
        for (const char *name : {"ContentResultSum", "ID", "QuickCheckThreshold", "Name2"})
            EXPECT_TRUE(PropertyNameOrder::HasFastPath(name)) << name << " in " << locale;
    }
    // The checks above are non-fatal, so this restore is reached even when one of them fails, and
    // later tests see the former locale.
    QLocale::setDefault(saved);
    PropertyNameOrder::LocaleChanged();
}

// Pairs of a text meet the entries the list holds already: those take the new values.
TEST(PropertyList, ParseTextOutOfOrderReplacesValuesOfEntriesPresentBefore)
{
    TPropertyList list;
    list.SetValue(QStringLiteral("M"), QStringLiteral("old"));
    list.SetValue(QStringLiteral("N"), QStringLiteral("kept"));
    list.ParseText(QStringLiteral(R"(Q="q" m="new" A="a" P="p")"));
    EXPECT_EQ(NamesOf(list), (QStringList{"A=a", "M=new", "N=kept", "P=p", "Q=q"}));
}

// Pairs in any order, names repeated in other cases, on lists empty or holding entries before:
// parsing them at once gives what setting them one by one gives (the first spelling of a name
// and its last value), for short lists and for lists longer than an element's usual few.
TEST(PropertyList, ParsedPairsInAnyOrderMatchSettingThemOneByOne)
{
    const QStringList names{"ID",   "id",   "States", "Date", "date", "Elapsed", "ContentResultSum",
                            "Name", "NAME", "Test",   "Pict", "A",    "b",       "B"};
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        const int before = int(random() % 4);
        const int count = 1 + int(random() % 40);
        TPropertyList parsed, reference;
        for (int i = 0; i < before; ++i) {
            const QString name = names[qsizetype(random() % names.size())];
            parsed.SetValue(name, QStringLiteral("held"));
            reference.SetValue(name, QStringLiteral("held"));
        }
        QString text;
        for (int i = 0; i < count; ++i) {
            const QString name = names[qsizetype(random() % names.size())] +
                                 (random() % 3 == 0 ? QString::number(random() % 20) : QString());
            const QString value = QString::number(i);
            text += QStringLiteral("%1=\"%2\" ").arg(name, value);
            reference.SetValue(name, value);
        }
        parsed.ParseText(text);
        EXPECT_EQ(NamesOf(parsed), NamesOf(reference)) << text.toStdString();
    }
}
