// SPDX-License-Identifier: MIT
#include "instance/instanceblock.h"
#include "support/planfixtures.h"
#include "util/errors.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {
// The list starts with an old entry, so every comparison also shows that a successful read
// replaces the contents and does not append.
QStringList ReadBack(const QByteArray &block)
{
    QStringList list{QStringLiteral("stale")};
    ReadForwardedCommandLine(block, list);
    return list;
}
} // namespace

TEST(InstanceBlock, CarriesTheCommandLineWithItemsNamingFilesKeptWhole)
{
    QTemporaryDir dir;
    const QString spaced = dir.filePath(QStringLiteral("Course Files,2.bag"));
    // The file has to exist: its name holds a blank and a comma, and only an item that names a
    // file is kept whole.
    apptest::WriteFile(spaced, "x");
    const QStringList arguments = {QStringLiteral("/usr/bin/korvata-designer"), spaced,
                                   QStringLiteral("a.bag,b.bag"), QStringLiteral("say \"hi\"")};
    const QByteArray block = InstanceBlock::Make(4242, InstanceBlock::CommandLineText(arguments));

    // 4108 is a header of three little-endian 32-bit fields, 12 bytes, and 4096 bytes of text. The
    // first field carries the number passed to Make.
    ASSERT_EQ(block.size(), 4108);
    EXPECT_EQ(qFromLittleEndian<quint32>(block.constData()), 4242u);
    EXPECT_EQ(qFromLittleEndian<quint32>(block.constData() + 4), 0u); // not foreign
    EXPECT_EQ(qFromLittleEndian<quint32>(block.constData() + 8), 0u);
    // A comma list that names no file splits as a comma text; the others read back whole.
    EXPECT_EQ(ReadBack(block),
              (QStringList{arguments[0], spaced, QStringLiteral("a.bag"), QStringLiteral("b.bag"),
                           QStringLiteral("say \"hi\"")}));
}

TEST(InstanceBlock, LongCommandLineIsCutTo4096BytesNeverInsideACharacter)
{
    struct Case
    {
        QString text;
        QString expected;
    };
    const QString x5000(5000, QLatin1Char('x'));
    // "x" and then two-byte characters: byte 4096 is the first half of one.
    const QString umlauts = QLatin1Char('x') + QString(3000, QChar(0xE4));
    // In the second case "x" and 2047 two-byte characters fill 1 + 4094 = 4095 bytes; the next
    // character would need bytes 4096 and 4097, so it is dropped whole. The third case fills the
    // text area exactly and loses nothing.
    const Case cases[] = {
        {x5000, x5000.left(4096)},
        {umlauts, umlauts.left(1 + 2047)},
        {QString(4096, QLatin1Char('y')), QString(4096, QLatin1Char('y'))},
    };
    for (const Case &c : cases) {
        const QStringList list = ReadBack(InstanceBlock::Make(1, c.text));
        ASSERT_EQ(list.size(), 1);
        EXPECT_EQ(list[0], c.expected) << c.text.size();
    }
}

TEST(InstanceBlock, ForeignOrShortBlockIsRefused)
{
    QByteArray foreign = InstanceBlock::Make(1, QStringLiteral("prog c.zip"));
    // Offset 4 is the field that reads 0 in a block of our own; any block with 1 there must be
    // refused.
    qToLittleEndian<quint32>(1, foreign.data() + 4);
    // Eight bytes are less than the 12-byte header, and such a block gets the same error as a
    // foreign one.
    for (const QByteArray &block : {foreign, QByteArray(8, '\0')}) {
        QStringList list{QStringLiteral("kept")};
        try {
            ReadForwardedCommandLine(block, list);
            ADD_FAILURE() << "no error";
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("internal error (Instance parameters): foreign executable"));
        }
        // A refused block must leave the caller's list untouched.
        EXPECT_EQ(list, QStringList{QStringLiteral("kept")});
    }
}

TEST(InstanceBlock, FileArgumentsGoByTheirAbsolutePathSwitchesAndUrlsStay)
{
    QTemporaryDir dir;
    const QString here = QDir::currentPath();
    const QString spaced = dir.filePath(QStringLiteral("Course Files,2.bag"));
    apptest::WriteFile(spaced, "x");
    const struct
    {
        QString argument;
        QString forwarded;
    } cases[] = {
        {QStringLiteral("plans.zip"), here + QStringLiteral("/plans.zip")},
        {QStringLiteral("../x/c.xml"), QDir::cleanPath(here + QStringLiteral("/../x/c.xml"))},
        {spaced, spaced},
        {QStringLiteral("a.bag,sub/b.bag"),
         here + QStringLiteral("/a.bag,") + here + QStringLiteral("/sub/b.bag")},
        {QStringLiteral("a.bag,https://host/b.bag"),
         here + QStringLiteral("/a.bag,https://host/b.bag")},
        {QStringLiteral("/ALLOWINSTANCE"), QStringLiteral("/ALLOWINSTANCE")},
        {QStringLiteral("-style"), QStringLiteral("-style")},
        {QStringLiteral("--group"), QStringLiteral("--group")},
        {QStringLiteral("http://127.0.0.1:8080/course.bag"),
         QStringLiteral("http://127.0.0.1:8080/course.bag")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        const QStringList out =
            InstanceBlock::AbsoluteFileArguments({QStringLiteral("korvata-designer"), c.argument});
        EXPECT_EQ(out, (QStringList{QStringLiteral("korvata-designer"), c.forwarded}));
    }
}
