// SPDX-License-Identifier: MIT
#include "launchfixture.h"

#include "baggage/baggagewriter.h"
#include "launch/playerintegrity.h"
#include "util/crc.h"
#include "util/errors.h"
#include "util/settings.h"

#include <QFile>
#include <QtEndian>

namespace {

// Marks small player files, damages them and asks IsPlayerIntact for its verdict. An ELF file gets
// an eight-byte trailer from MarkPlayerFile, while an exe stub carries its checksum at offset 36,
// so the two forms are built and changed differently. The second argument of IsPlayerIntact is a
// list of accepted checksums, and the last test shows how such a list is read from the settings.
// WriteFile closes the file on return, so the bytes are in place for the check that follows.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(PlayerIntegrity, MarkedElfProgramPassesAndAChangedByteFails)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/player";
    // The literal is split because in one piece the E would be read as a further hex digit of the
    // escape.
    const QByteArray program = QByteArray("\x7F"
                                          "ELF") +
                               QByteArray(5000, 'p');
    WriteFile(path, program);
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    EXPECT_FALSE(IsPlayerIntact(path, {}));

    MarkPlayerFile(path);
    const QByteArray marked = ReadFile(path);
    // 5004 program bytes become 5012: the tag, then the CRC of the program with its low byte
    // first.
    ASSERT_EQ(marked.size(), program.size() + 8);
    EXPECT_EQ(marked.mid(program.size(), 4), QByteArray("QZCK"));
    EXPECT_EQ(qFromLittleEndian<quint32>(marked.constData() + program.size() + 4),
              CrcUpdate(0, program.constData(), program.size()));
    EXPECT_TRUE(QFile::permissions(path) & QFile::ExeOwner);
    EXPECT_TRUE(IsPlayerIntact(path, {}));

    try {
        MarkPlayerFile(path);
        FAIL() << "marked twice";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("\"%1\" is already marked").arg(path));
    }

    QByteArray tampered = marked;
    // Offset 100 lies inside the program, so the trailer still holds the old CRC.
    tampered[100] = 'q';
    WriteFile(path, tampered);
    EXPECT_FALSE(IsPlayerIntact(path, {}));
    // An accepted checksum lets the changed file pass.
    const quint32 crc = CrcUpdate(0, tampered.constData(), tampered.size() - 8);
    EXPECT_TRUE(IsPlayerIntact(path, {1u, crc}));
}

TEST(PlayerIntegrity, MarkedExeCarriesItsChecksumAtOffset36)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/player.exe";
    for (const bool qz : {false, true}) {
        // Location word -2: a marked executable without a baggage.
        QByteArray exe = TBaggageWriter::ExecutableStub(-2, 4096, qz);
        // The first 40 bytes stay as the stub wrote them; the checksum at 36 to 39 covers what
        // follows them.
        for (int i = 40; i < exe.size(); ++i)
            exe[i] = char(i * 7);
        qToLittleEndian<quint32>(CrcUpdate(0, exe.constData() + 40, exe.size() - 40),
                                 exe.data() + 36);
        WriteFile(path, exe);
        EXPECT_TRUE(IsPlayerIntact(path, {})) << qz;
        exe[2000] = char(exe[2000] ^ 1);
        WriteFile(path, exe);
        EXPECT_FALSE(IsPlayerIntact(path, {})) << qz;
        // Unmarked (location word 0): fails even with the right checksum.
        QByteArray unmarked = TBaggageWriter::ExecutableStub(0, 4096, qz);
        qToLittleEndian<quint32>(CrcUpdate(0, unmarked.constData() + 40, unmarked.size() - 40),
                                 unmarked.data() + 36);
        WriteFile(path, unmarked);
        EXPECT_FALSE(IsPlayerIntact(path, {})) << qz;
    }
}

TEST(PlayerIntegrity, AcceptedChecksumsComeFromTheSettings)
{
    // Both hexadecimal prefixes are understood, the blank is dropped and junk is skipped.
    OpenSettings()->setValue(QStringLiteral("Launch/AcceptedChecksums"),
                             QStringLiteral("0x10, $FF,42,junk"));
    EXPECT_EQ(AcceptedPlayerChecksums(), (QList<quint32>{16u, 255u, 42u}));
    OpenSettings()->remove(QStringLiteral("Launch/AcceptedChecksums"));
    EXPECT_TRUE(AcceptedPlayerChecksums().isEmpty());
}

} // namespace
