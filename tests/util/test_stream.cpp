// SPDX-License-Identifier: MIT
#include "util/errors.h"
#include "util/stream.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(MemoryStream, ReadWriteSeekAndShortReads)
{
    TMemoryStream s;
    s.WriteBuffer("abcdef", 6);
    EXPECT_EQ(s.Size(), 6);
    s.Seek(-2, soEnd);
    char buf[8] = {};
    // Only "ef" is left, so Read returns 2 instead of raising; ReadBuffer below insists on the
    // full count and throws.
    EXPECT_EQ(s.Read(buf, 8), 2);
    EXPECT_STREQ(buf, "ef");
    s.SetPosition(0);
    EXPECT_THROW(s.ReadBuffer(buf, 7), EStreamError);
}

TEST(FileStream, MissingFileRaisesOpenError)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("missing.bin"));
    try {
        TFileStream f(name, TFileStream::fmOpenRead);
        FAIL();
    } catch (const EFOpenError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Cannot open file \"%1\".").arg(name)));
    }
    {
        // Creates the file whose absence was just tested. The inner scope closes it before
        // LoadFromFile opens it again.
        TFileStream out(name, TFileStream::fmCreate);
        out.WriteBuffer("xyz", 3);
    }
    TMemoryStream m;
    m.LoadFromFile(name);
    EXPECT_EQ(m.Data(), QByteArray("xyz"));
}
