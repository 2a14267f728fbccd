// SPDX-License-Identifier: MIT
// Every scanner over declaration, expression and value texts must move on at every character,
// NULs and other odd characters included: these inputs end (with a result or a reported fault)
// instead of looping.

#include "props/expression.h"
#include "props/parserstream.h"
#include "props/propertytrustee.h"
#include "props/simpledeclparser.h"
#include "props/typedefinitions.h"
#include "util/errors.h"
#include "util/messageservice.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// Texts built from the characters the scanners treat specially, NUL and odd units among them.
QStringList oddTexts()
{
    using namespace Qt::StringLiterals;
    QStringList texts = {
        u"\0"_s,           u"A\0B"_s,           u"{\0}"_s,    u"(*\0*)"_s,
        u"{$\0}"_s,        u"'\0'"_s,           u"#\0"_s,     u"$\0"_s,
        u"-\0"_s,          u"1.\0"_s,           u"1e\0"_s,    u"A.\0"_s,
        u"// \0\n"_s,      u"{$ifdef \0}"_s,    u"{$R\0+}"_s, u"\xff\xfe\x01"_s,
        u"\u2028\u2028"_s, u"\ufeff\0\ufeff"_s,
    };
    const char16_t alphabet[] =
        u"\0\x01 \t\r\n{}()*$'\"#-.,;:=[]+/\\aZ09\x7f\xa0\u2028\xd800\xdc00";
    QRandomGenerator random(21);
    for (int i = 0; i < 300; ++i) {
        QString text;
        const int length = random.bounded(1, 40);
        for (int j = 0; j < length; ++j)
            text += QChar(alphabet[random.bounded(int(std::size(alphabet)) - 1)]);
        texts.append(text);
    }
    return texts;
}

TEST(Scanners, TokenizerMovesOnAtEveryCharacter)
{
    MessageRecorder quiet;
    for (QString text : oddTexts()) {
        const qsizetype units = text.size();
        TParserStream stream(text);
        TSimpleDeclParser parser(stream);
        parser.OnParseError = [](const QPoint &, const QString &) {};
        try {
            // Every token takes at least one unit (a NUL reads as an end token and is passed
            // over), so after one token per unit only the real end is left.
            for (qsizetype i = 0; i <= units; ++i)
                parser.Advance();
            EXPECT_EQ(parser.Advance(), ptEndOfInput) << text.toStdString();
        } catch (const EAbort &) {
        }
    }
}

TEST(Scanners, ExpressionParserEndsOnOddBytes)
{
    for (const QString &text : oddTexts()) {
        const QByteArray bytes = text.toLatin1();
        try {
            BuildExpression(bytes);
        } catch (const Exception &) {
        }
    }
}

TEST(Scanners, DeclarationsAndValueTextsEndOnOddCharacters)
{
    MessageRecorder quiet;
    TypeDefinitions().SetDefinitions({});
    for (const QString &text : oddTexts()) {
        TPropertyTrustee trustee;
        trustee.OnParseError = [](const QPoint &, const QString &) {};
        try {
            trustee.SetDeclarations({QStringLiteral("A: Integer = 1; ") + text});
        } catch (const Exception &) {
        }
        try {
            trustee.LoadValuesText(QStringLiteral("A = \"2\" ") + text);
        } catch (const Exception &) {
        }
        try {
            TypeDefinitions().SetDefinitions({QStringLiteral("T = ") + text});
        } catch (const Exception &) {
        }
        TypeDefinitions().SetDefinitions({});
    }
}

} // namespace
