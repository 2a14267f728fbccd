// SPDX-License-Identifier: MIT
#include "props/parserstream.h"
#include "props/simpledeclparser.h"
#include "util/errors.h"
#include "util/messageservice.h"

#include <gtest/gtest.h>

namespace {

// Pairs the kind that Advance returns with the token's text, so a whole scan can be checked with
// one list comparison. The defaulted equality compares both members, so text counts exactly as
// written: "2E3" and "2e3" would be different tokens.
struct Token
{
    quint16 kind;
    QString text;
    bool operator==(const Token &) const = default;
};

// googletest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Token. Without it a failed comparison would not show readable tokens.
void PrintTo(const Token &t, std::ostream *os)
{
    *os << "(" << t.kind << ", \"" << t.text.toStdString() << "\")";
}

// Every token of text, the end token included.
std::vector<Token> tokensOf(QString text)
{
    // The parser moves the stream when it is destroyed, so the stream is declared first and
    // outlives it. The by-value parameter keeps the text alive for both.
    TParserStream stream(text);
    TSimpleDeclParser parser(stream);
    std::vector<Token> tokens;
    for (;;) {
        const quint16 kind = parser.Advance();
        // Stored before the end check, so empty text still yields one token, the end token with
        // empty text.
        tokens.push_back({kind, parser.Text()});
        if (kind == ptEndOfInput)
            return tokens;
    }
}

// The message of the first fault of tokenizing text, reported through OnParseError.
struct Fault
{
    QString message;
    // x is the column and y the line, both counted from one.
    QPoint position;
};
Fault faultOf(QString text)
{
    TParserStream stream(text);
    TSimpleDeclParser parser(stream);
    Fault fault;
    // The handler runs before EAbort is thrown, so fault is already filled when the catch below
    // returns it.
    parser.OnParseError = [&](const QPoint &pos, const QString &message) {
        fault = {message, pos};
    };
    try {
        while (parser.Advance() != ptEndOfInput) {
        }
    } catch (const EAbort &) {
        return fault;
    }
    // Reaching the end without a fault fails the test but does not stop it; the caller then gets
    // an empty message, which matches no expected one.
    ADD_FAILURE() << "no fault for " << text.toStdString();
    return fault;
}

// Short names keep the table below readable. Symbols have no constant here: their kind is the
// character code itself, such as ':' or ';'.
const quint16 I = ptIdentifier, S = ptString, N = ptInteger, F = ptFloat, E = ptEndOfInput;

struct TokenCase
{
    const char *name;
    QString text;
    std::vector<Token> tokens;
};

class TokenTable : public testing::TestWithParam<TokenCase>
{
};

TEST_P(TokenTable, YieldsTokens)
{
    EXPECT_EQ(tokensOf(GetParam().text), GetParam().tokens);
}

// Less obvious rows: "0..255" must not read "0." as a float. In the joined strings, '' gives one
// quote, #13#10 gives CR and LF, and "x" follows without a gap, so all form one token; the space
// then starts a new one, where a bare # is character 0. A lone minus has the integer kind. Define
// names ignore case, as undef x removes X. In skipped text, quotes and line comments hide an
// {$endif}, so the nested row reaches its {$else} and yields only C.
INSTANTIATE_TEST_SUITE_P(
    Tokenizer, TokenTable,
    testing::Values(
        TokenCase{
            "declaration",
            "Count: Integer = -1;",
            {{I, "Count"}, {':', ":"}, {I, "Integer"}, {'=', "="}, {N, "-1"}, {';', ";"}, {E, ""}}},
        TokenCase{"range", "0..255", {{N, "0"}, {'.', "."}, {'.', "."}, {N, "255"}, {E, ""}}},
        TokenCase{"floats",
                  "1.5 2E3 2.E3 2e-3 7.25d",
                  {{F, "1.5"}, {F, "2E3"}, {F, "2.E3"}, {F, "2e-3"}, {F, "7.25d"}, {E, ""}}},
        TokenCase{
            "exponent after fraction ends the number", "1.5E3", {{F, "1.5"}, {I, "E3"}, {E, ""}}},
        TokenCase{"strings joined",
                  "'It''s'#13#10\"x\" #",
                  {{S, QString("It's\r\nx")}, {S, QString(QChar(0))}, {E, ""}}},
        TokenCase{
            "hexadecimal and lone minus", "$1F - x", {{N, "$1F"}, {N, "-"}, {I, "x"}, {E, ""}}},
        TokenCase{
            "comments of every kind", "a { b } (* c *) // d\n e", {{I, "a"}, {I, "e"}, {E, ""}}},
        TokenCase{"unicode identifiers and symbols",
                  QString::fromUtf8("_über9 ĳx < >"),
                  {{I, QString::fromUtf8("_über9")},
                   {I, QString::fromUtf8("ĳx")},
                   {'<', "<"},
                   {'>', ">"},
                   {E, ""}}},
        TokenCase{"define and ifdef",
                  "{$define X}{$ifdef X}A{$else}B{$endif}C",
                  {{I, "A"}, {I, "C"}, {E, ""}}},
        TokenCase{"ifndef takes the else part",
                  "{$define X}{$ifndef X}A{$else}B{$endif}",
                  {{I, "B"}, {E, ""}}},
        TokenCase{"undef", "{$define X}{$undef x}{$ifdef X}A{$endif}B", {{I, "B"}, {E, ""}}},
        TokenCase{"nested skipped sections",
                  "{$ifdef NO}{$ifdef Y}A{$else}B{$endif}'{$endif}'// {$endif}\n{$else}C{$endif}",
                  {{I, "C"}, {E, ""}}},
        TokenCase{"ifopt after letter switch", "{$R+}{$ifopt R}A{$endif}", {{I, "A"}, {E, ""}}},
        TokenCase{
            "long switch off", "{$R+}{$rangechecks off}{$ifopt R}A{$endif}B", {{I, "B"}, {E, ""}}},
        TokenCase{"several switches",
                  "(*$R-,Q+*){$ifopt Q-}A{$endif}{$ifopt R}B{$endif}",
                  {{I, "A"}, {E, ""}}},
        TokenCase{"other directives are ignored", "{$I file.inc}{$}{$ 1}X", {{I, "X"}, {E, ""}}},
        TokenCase{"byte order mark", QString(QChar(0xFEFF)) + "x", {{I, "x"}, {E, ""}}},
        TokenCase{"empty", "", {{E, ""}}}),
    [](const testing::TestParamInfo<TokenCase> &info) {
        // googletest accepts only letters, digits and underscores in parameter names, so "undef"
        // stays and "byte order mark" becomes byte_order_mark. Row names must still differ after
        // this replacement.
        std::string name = info.param.name;
        for (char &c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

struct FaultCase
{
    QString text;
    QString message;
};

class TokenFaultTable : public testing::TestWithParam<FaultCase>
{
};

TEST_P(TokenFaultTable, ReportsMessage)
{
    // Only the message is compared here; the position has its own test below.
    EXPECT_EQ(faultOf(GetParam().text).message, GetParam().message);
}

// A line break ends a string as a fault, just like the end of input. An unclosed comment or
// conditional section reports the end of the file, while an unclosed {$define reports a bad
// directive. {$ifopt} takes a single letter, and a comma in a switch list needs another switch
// after it.
INSTANTIATE_TEST_SUITE_P(Tokenizer, TokenFaultTable,
                         testing::Values(FaultCase{"'abc", "Invalid string constant"},
                                         FaultCase{"'ab\ncd'", "Invalid string constant"},
                                         FaultCase{"\"ab", "Invalid string constant"},
                                         FaultCase{"{ open", "Unexpected end of file"},
                                         FaultCase{"(* open *", "Unexpected end of file"},
                                         FaultCase{"{$ifdef X} A", "Unexpected end of file"},
                                         FaultCase{"{$define X", "Invalid compiler directive."},
                                         FaultCase{"{$ifopt RQ}", "Invalid compiler directive."},
                                         FaultCase{"{$rangechecks maybe}",
                                                   "Invalid compiler directive."},
                                         FaultCase{"{$R+,}", "Invalid compiler directive."}));

TEST(Tokenizer, KindReadsTheFirstTokenOnceAndNeverAdvances)
{
    QString text = "a b";
    TParserStream stream(text);
    TSimpleDeclParser parser(stream);
    // Kind before any Advance reads the first token itself. The second call must not read again,
    // or the Advance below would run past "b".
    EXPECT_EQ(parser.Kind(), ptIdentifier);
    EXPECT_EQ(parser.Kind(), ptIdentifier);
    EXPECT_EQ(parser.Text(), "a");
    EXPECT_EQ(parser.Advance(), ptIdentifier);
    EXPECT_EQ(parser.Text(), "b");
}

TEST(Tokenizer, ConvertsNumbers)
{
    QString text = "-12 $FF $FFFFFFFF 2E2 1.5s 2147483648";
    TParserStream stream(text);
    TSimpleDeclParser parser(stream);
    parser.Advance();
    EXPECT_EQ(parser.IntegerOfToken(), -12);
    parser.Advance();
    EXPECT_EQ(parser.IntegerOfToken(), 255);
    parser.Advance();
    // Hexadecimal digits fill a 32-bit pattern, so $FFFFFFFF becomes -1 instead of overflowing.
    EXPECT_EQ(parser.IntegerOfToken(), -1);
    parser.Advance();
    EXPECT_DOUBLE_EQ(double(parser.FloatOfToken()), 200.0);
    parser.Advance();
    // The suffix letter belongs to the token but not to its value, so "1.5s" still converts to
    // 1.5.
    EXPECT_EQ(parser.FloatSuffix(), QChar('s'));
    EXPECT_DOUBLE_EQ(double(parser.FloatOfToken()), 1.5);
    parser.Advance();
    // 2147483648 is one above the largest signed 32-bit integer. Scanning it succeeds; only the
    // conversion throws.
    EXPECT_THROW(parser.IntegerOfToken(), EConvertError);
}

TEST(Tokenizer, CountsLinesInCommentsAndReportsTheLaterLine)
{
    const Fault fault = faultOf("x { comment\r\nspanning\nthree }\n  'open");
    EXPECT_EQ(fault.message, "Invalid string constant");
    EXPECT_EQ(fault.position, QPoint(8, 4));
}

TEST(Tokenizer, LineAdvanceEventSeesEveryBreak)
{
    QString text = "a\r\nb\rc\nd" + QString(QChar(0x2028)) + "e";
    TParserStream stream(text);
    TSimpleDeclParser parser(stream);
    std::vector<int> lines;
    parser.OnLineAdvance = [&](TSimpleDeclParser &, int line) { lines.push_back(line); };
    while (parser.Advance() != ptEndOfInput) {
    }
    // The event receives the number of the line being entered. CR LF, CR, LF and U+2028 are one
    // break each, so four calls carry 2 to 5.
    EXPECT_EQ(lines, (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(parser.Line(), 5);
}

TEST(Tokenizer, ExpectMessages)
{
    struct Row
    {
        QString text;
        quint16 kind;
        QString message;
    } rows[] = {
        {"1", ptIdentifier, "Identifier expected, but \"1\" found!"},
        {"x", ptString, "String expected, but \"x\" found!"},
        {"x", ptFloat, "Number expected, but \"x\" found!"},
        {"x", ';', "\";\" expected, but \"x\" found!"},
        {"", ':', "\":\" expected, but \"\" found!"},
    };
    for (Row &row : rows) {
        TParserStream stream(row.text);
        TSimpleDeclParser parser(stream);
        QString message;
        parser.OnParseError = [&](const QPoint &, const QString &m) { message = m; };
        // Expect checks the current token, here the first one, and hands its message to the
        // handler before throwing. At the end of input the found text is empty.
        EXPECT_THROW(parser.Expect(row.kind), EAbort);
        EXPECT_EQ(message, row.message);
    }
}

TEST(Tokenizer, ExpectWordAndDottedNames)
{
    QString text = "OF A.b.C x. y";
    TParserStream stream(text);
    TSimpleDeclParser parser(stream);
    QString message;
    parser.OnParseError = [&](const QPoint &, const QString &m) { message = m; };
    EXPECT_TRUE(parser.IsWord(u"of"));
    // IsWord and ExpectWord ignore case and leave the token current, which is why an explicit
    // Advance follows.
    parser.ExpectWord(u"Of");
    parser.Advance();
    // A failed expectation does not consume the token either, so ReadDottedName below can still
    // start at "A".
    EXPECT_THROW(parser.ExpectWord(u"end"), EAbort);
    EXPECT_EQ(message, "\"end\" expected but \"A\" found");
    EXPECT_EQ(parser.ReadDottedName(), "A.b.C");
    parser.Advance();
    EXPECT_THROW(parser.ReadDottedName(), EAbort);
    EXPECT_EQ(message, "Identifier expected");
}

TEST(Tokenizer, WithoutHandlerShowsOneParseErrorBox)
{
    MessageRecorder recorder;
    QString text = "\n\n'open";
    TParserStream stream(text);
    TSimpleDeclParser parser(stream);
    EXPECT_THROW(parser.Advance(), EAbort);
    ASSERT_EQ(recorder.messages.size(), 1);
    EXPECT_EQ(recorder.messages[0].caption, "Parse Error");
    EXPECT_EQ(recorder.messages[0].text, "Invalid string constant on line 3");
}

TEST(Tokenizer, ReadsTextsLongerThanTheBuffer)
{
    // Many lines, one token crossing each refill boundary somewhere.
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("Name%1: Integer = %1; { comment }\n").arg(i);
    TParserStream stream(text);
    TSimpleDeclParser parser(stream);
    int names = 0;
    while (parser.Advance() != ptEndOfInput) {
        // "Integer" is an identifier too, so the prefix picks out the numbered names. As they run
        // upwards, a token lost, split or repeated at a refill shows as a mismatch.
        if (parser.Kind() == ptIdentifier && parser.Text().startsWith("Name")) {
            EXPECT_EQ(parser.Text(), QStringLiteral("Name%1").arg(names));
            ++names;
        }
    }
    EXPECT_EQ(names, 3000);
    // 3000 line breaks leave the parser on the empty line after the last one.
    EXPECT_EQ(parser.Line(), 3001);
}

TEST(Tokenizer, LineLongerThanTheBufferFails)
{
    // The two lengths bracket the limit: 5000 units in a line fail and 4000 fit. The exact limit
    // is not fixed here.
    EXPECT_EQ(faultOf("a\n" + QString(5000, 'x') + "\n").message, "Line too long");
    // A long line that fits is read whole.
    const std::vector<Token> tokens = tokensOf("a\n" + QString(4000, 'x') + "\nb");
    // Stops the test on a wrong count, since the next line indexes the list. The four tokens are
    // a, the long name, b and the end.
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[1].text.size(), 4000);
}

TEST(Tokenizer, NarrowInputIsWidenedByteByByte)
{
    QByteArray bytes("x = '\xE9';");
    TParserStream stream(bytes.data(), qint32(bytes.size()));
    // Passing false selects one byte per character. Byte 0xE9 becomes U+00E9, although alone it
    // would not be valid UTF-8.
    TSimpleDeclParser parser(stream, false);
    parser.Advance();
    parser.Advance();
    parser.Advance();
    EXPECT_EQ(parser.Text(), QString(QChar(0xE9)));
}

TEST(Tokenizer, DestructionLeavesTheStreamAtTheCurrentToken)
{
    QString text = "alpha beta gamma";
    TParserStream stream(text);
    {
        // The inner scope destroys the parser before the position is read.
        TSimpleDeclParser parser(stream);
        parser.Advance();
        parser.Advance();
    }
    // "beta" starts at unit 6 and each UTF-16 unit takes two bytes, so the position is 12 whatever
    // the parser had read ahead.
    EXPECT_EQ(stream.Position(), 6 * 2);
}

TEST(Tokenizer, DeeplyNestedSectionsDoNotRecurse)
{
    // X is undefined, so the first {$ifdef} skips across all 20000 levels. A call per level could
    // exhaust the stack; counting the depth does not.
    QString text;
    for (int i = 0; i < 20000; ++i)
        text += "{$ifdef X}\n";
    text += "A";
    for (int i = 0; i < 20000; ++i)
        text += "{$endif}\n";
    text += "B";
    EXPECT_EQ(tokensOf(text), (std::vector<Token>{{I, "B"}, {E, ""}}));
}

TEST(ParserStream, ReadWriteSeekStayInsideTheWindow)
{
    char buffer[8] = "abcdefg";
    TParserStream stream(buffer, 7);
    char out[16] = {};
    // With soEnd a positive offset counts back from the end: 7 - 2 = 5.
    EXPECT_EQ(stream.Seek(2, soEnd), 5);
    EXPECT_EQ(stream.Read(out, 10), 2);
    EXPECT_STREQ(out, "fg");
    EXPECT_EQ(stream.Read(out, 10), 0);
    // Targets outside the window are clamped to its ends, here 0 and then 7, and the clamped
    // position is returned.
    EXPECT_EQ(stream.Seek(-20, soCurrent), 0);
    EXPECT_EQ(stream.Seek(100, soBeginning), 7);
    EXPECT_EQ(stream.Write("zz", 2), 0);
    stream.Seek(5, soBeginning);
    // Only two bytes remain after position 5, so Z is dropped. The write lands in the caller's own
    // buffer, and the size stays 7.
    EXPECT_EQ(stream.Write("XYZ", 3), 2);
    EXPECT_EQ(QByteArray(buffer, 7), "abcdeXY");
    EXPECT_EQ(stream.Size(), 7);
}

} // namespace
