// SPDX-License-Identifier: MIT
// The shared mapped file stream: reads that keep their meaning when the file changes length under
// the mapping, and a bounded resident set.
#include "util/sharedfilestream.h"

#include "support/residentpages.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QFileInfo>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using apptest::MappedResidentBytes;

namespace {

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Bytes 0, 7, 14, ... of length n, offset by seed.
QByteArray Pattern(int n, int seed)
{
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 7 + seed) & 0xFF);
    return b;
}

constexpr int kLarge = 256 * 1024; // many pages, so that a cut leaves whole pages unbacked

// Reads through the mapping, then changes the file's length under it: reads must keep
// meaning what a positional read means, and a shrunken file must not bring the process down.
struct ResizeCase
{
    const char *name;
    qint64 newLength; // the file is cut or extended to this length
    qint64 readAt, readCount;
    qint64 expected; // bytes delivered
};

class SharedFileStreamResize : public ::testing::TestWithParam<ResizeCase>
{
};

TEST_P(SharedFileStreamResize, ReadsWhatTheFileNowHolds)
{
    const ResizeCase &c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("data.bin");
    const QByteArray original = Pattern(kLarge, 5);
    WriteFile(path, original);
    auto handle = std::make_shared<const TSharedFileHandle>(path);
    ASSERT_EQ(handle->MappedLength(), kLarge);
    TSharedFileStream stream(handle, true);
    QByteArray buf(kLarge + 8192, '\0');
    ASSERT_EQ(stream.Read(buf.data(), kLarge), kLarge); // every page touched once
    ASSERT_EQ(buf.left(kLarge), original);

    QByteArray now = original.left(c.newLength);
    now += Pattern(int(std::max<qint64>(0, c.newLength - kLarge)), 9);
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), off_t(c.newLength)), 0);
    if (c.newLength > kLarge) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(kLarge);
        f.write(now.mid(kLarge));
    }

    stream.Seek(c.readAt, soBeginning);
    buf.fill('\0');
    EXPECT_EQ(stream.Read(buf.data(), c.readCount), c.expected) << c.name;
    EXPECT_EQ(buf.left(int(c.expected)), now.mid(int(c.readAt), int(c.expected))) << c.name;
    EXPECT_EQ(stream.Position(), c.readAt + c.expected) << c.name;
    // A read from the start delivers what is left of the first bytes.
    const qint64 head = std::min<qint64>(100, c.newLength);
    stream.Seek(0, soBeginning);
    EXPECT_EQ(stream.Read(buf.data(), 100), head) << c.name;
    EXPECT_EQ(buf.left(int(head)), now.left(int(head))) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SharedFileStreamResize,
    ::testing::Values(
        ResizeCase{"cut to nothing", 0, 8192, 4096, 0},
        ResizeCase{"cut in half, read past the new end", kLarge / 2, kLarge - 8192, 4096, 0},
        ResizeCase{"cut in half, read across the new end", kLarge / 2, kLarge / 2 - 100 - 8192,
                   8192 + 8192, 8192 + 100},
        ResizeCase{"grown, read across the mapped length", kLarge + 8192, kLarge - 100, 8192, 8192},
        ResizeCase{"grown, read past the mapped length", kLarge + 8192, kLarge + 10, 100, 100}),
    [](const auto &info) {
        std::string name = info.param.name;
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// Reading through a large mapped file keeps only a few 2 MiB regions resident: a pass over the
// whole file leaves far less than the file in the process. Reads that keep returning to
// regions just given back raise the bound instead of faulting them in again and again.
TEST(SharedFileStream, MappedReadsKeepFewRegionsResident)
{
    constexpr qint64 kRegion = qint64(2) << 20;
    constexpr qint64 kSize = 24 * kRegion;
    QTemporaryDir dir;
    const QString path = dir.filePath("large.bin");
    WriteFile(path, QByteArray(int(kSize), 'k'));
    auto handle = std::make_shared<const TSharedFileHandle>(path);
    ASSERT_EQ(handle->MappedLength(), kSize);
    TSharedFileStream stream(handle, true);
    char bytes[16];
    for (qint64 at = 0; at < kSize; at += 64 << 10)
        ASSERT_EQ(stream.ReadAt(at, bytes, sizeof bytes), qint64(sizeof bytes));
    const int bound = handle->ResidentRegionBound();
    EXPECT_LE(bound, 6) << "a single pass never returns to a region";
    const qint64 resident = MappedResidentBytes(path);
    ASSERT_GE(resident, 0);
    EXPECT_LE(resident, 7 * kRegion) << "of a file of " << kSize << " bytes";

    // Ten regions read in turn, over and over: the bound grows to hold them all.
    for (int round = 0; round < 40; ++round)
        for (qint64 region = 0; region < 10; ++region)
            ASSERT_EQ(stream.ReadAt(region * kRegion + 100, bytes, sizeof bytes),
                      qint64(sizeof bytes));
    EXPECT_GE(handle->ResidentRegionBound(), 10);
    EXPECT_EQ(std::string(bytes, sizeof bytes), std::string(sizeof bytes, 'k'));
}

// Giving back every mapping's pages leaves none of them resident, bounded or whole-file alike;
// reads afterwards deliver the same bytes, and coming back to the regions given back so does
// not count as thrashing (the bound stays).
TEST(SharedFileStream, ReleasingAllResidentPagesEmptiesEveryMapping)
{
    constexpr qint64 kRegion = qint64(2) << 20;
    constexpr qint64 kSize = 3 * kRegion;
    QTemporaryDir dir;
    struct Mapped
    {
        QString path;
        QByteArray bytes;
        std::shared_ptr<const TSharedFileHandle> handle;
    };
    std::vector<Mapped> files;
    for (const auto residence :
         {TSharedFileHandle::BoundedResidence, TSharedFileHandle::WholeFile}) {
        const QString path = dir.filePath(QString::number(files.size()) + QStringLiteral(".bin"));
        const QByteArray bytes = Pattern(int(kSize), int(files.size()));
        WriteFile(path, bytes);
        files.push_back({path, bytes, std::make_shared<const TSharedFileHandle>(path, residence)});
    }
    // Reads all over each file, then the same after the release, forty times over.
    const auto readAll = [&](const Mapped &file) {
        TSharedFileStream stream(file.handle, true);
        char bytes[64];
        for (qint64 at = 0; at + qint64(sizeof bytes) <= kSize; at += 256 << 10) {
            ASSERT_EQ(stream.ReadAt(at, bytes, sizeof bytes), qint64(sizeof bytes));
            ASSERT_EQ(std::memcmp(bytes, file.bytes.constData() + at, sizeof bytes), 0) << at;
        }
    };
    for (const Mapped &file : files) {
        readAll(file);
        EXPECT_GT(MappedResidentBytes(file.path), 0) << file.path.toStdString();
    }
    const int bound = files[0].handle->ResidentRegionBound();
    for (int round = 0; round < 40; ++round) {
        TSharedFileHandle::ReleaseAllResidentPages();
        if (round == 0)
            for (const Mapped &file : files)
                EXPECT_EQ(MappedResidentBytes(file.path), 0) << file.path.toStdString();
        for (const Mapped &file : files)
            readAll(file);
    }
    EXPECT_EQ(files[0].handle->ResidentRegionBound(), bound);
    // A handle closed meanwhile is no longer among those released.
    files.pop_back();
    TSharedFileHandle::ReleaseAllResidentPages();
    EXPECT_EQ(MappedResidentBytes(files[0].path), 0);
}

} // namespace
