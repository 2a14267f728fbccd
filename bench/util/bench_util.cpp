// SPDX-License-Identifier: MIT
// CRC-32 of a 56 MB buffer (the size of a large player file) by the register update the program
// uses, against a byte-table loop and zlib's crc32 in the same run; decoding of item names
// against Qt's Windows-1252 codec.
#include "baggage/bagformat.h"
#include "util/crc.h"

#include <QByteArray>
#include <QList>
#include <QStringDecoder>
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>

namespace {
// Built on the first call and shared by the CRC benchmarks; the fixed seed gives the same bytes in
// each run.
const QByteArray &Data()
{
    static const QByteArray data = [] {
        // Left uninitialized because the loop below overwrites each of the 58,720,256 bytes.
        QByteArray bytes(56 << 20, Qt::Uninitialized);
        std::mt19937 random(7);
        for (char &c : bytes)
            c = char(random());
        return bytes;
    }();
    return data;
}

// Call after the timing loop, when the iteration count is final: 10 iterations count as
// 587,202,560 bytes.
void SetBytes(benchmark::State &state)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * Data().size());
}

// The baseline: one table lookup per byte.
void BM_CrcByteTable(benchmark::State &state)
{
    const quint32 *table = CrcTable();
    for (auto _ : state) {
        quint32 crc = 0xFFFFFFFFu;
        // The low register byte XORed with the data byte picks the entry: from 0xFFFFFFFF, byte
        // 0x01 gives index 0xFE, and 0x00FFFFFF is XORed in.
        for (char c : Data())
            crc = table[(crc ^ quint8(c)) & 0xFF] ^ (crc >> 8);
        benchmark::DoNotOptimize(crc);
    }
    SetBytes(state);
}
BENCHMARK(BM_CrcByteTable)->Unit(benchmark::kMillisecond);

void BM_CrcZlib(benchmark::State &state)
{
    // The start value is 0, not 0xFFFFFFFF, because zlib inverts the register itself on entry and
    // exit.
    for (auto _ : state)
        benchmark::DoNotOptimize(
            crc32(0, reinterpret_cast<const Bytef *>(Data().constData()), uInt(Data().size())));
    SetBytes(state);
}
BENCHMARK(BM_CrcZlib)->Unit(benchmark::kMillisecond);

void BM_CrcUpdate(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(CrcUpdate(0xFFFFFFFFu, Data().constData(), Data().size()));
    SetBytes(state);
}
BENCHMARK(BM_CrcUpdate)->Unit(benchmark::kMillisecond);

const QList<QByteArray> &Names()
{
    static const QList<QByteArray> names = [] {
        QList<QByteArray> list;
        // Bytes 0x84 and 0xE4 are outside ASCII, and 0x84 is where Windows-1252 differs from
        // Latin-1; the dot ends the hex escape.
        for (int i = 0; i < 100000; ++i)
            list << QByteArray("U") + QByteArray::number(i) + "\x84\xE4.XML";
        return list;
    }();
    return names;
}

void BM_DecodeNamesQtCodec(benchmark::State &state)
{
    // Created outside the loop so that the codec lookup is not timed; Stateless keeps one name
    // from affecting the next.
    QStringDecoder decoder("windows-1252", QStringDecoder::Flag::Stateless);
    // decode() returns a lazy proxy, so the conversion to QString is what does the decoding.
    for (auto _ : state)
        for (const QByteArray &name : Names())
            benchmark::DoNotOptimize(QString(decoder.decode(name)));
    state.SetItemsProcessed(int64_t(state.iterations()) * Names().size());
}
BENCHMARK(BM_DecodeNamesQtCodec)->Unit(benchmark::kMillisecond);

void BM_DecodeItemName(benchmark::State &state)
{
    // Same names and item count as the codec benchmark, so the items per second compare directly.
    for (auto _ : state)
        for (const QByteArray &name : Names())
            benchmark::DoNotOptimize(DecodeItemName(name));
    state.SetItemsProcessed(int64_t(state.iterations()) * Names().size());
}
BENCHMARK(BM_DecodeItemName)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
