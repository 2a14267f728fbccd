// SPDX-License-Identifier: MIT
#include "util/crc.h"

#include "util/stream.h"

#include <libdeflate.h>

#include <array>
#include <vector>

namespace {
// Entry n is the register after the eight bits of n are shifted out, lowest first. For n = 128,
// seven plain shifts leave 1 and the eighth step gives 0xEDB88320.
constexpr std::array<quint32, 256> makeTable()
{
    std::array<quint32, 256> table{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<quint32, 256> kTable = makeTable();
constexpr qint64 kBlockSize = 32768;
} // namespace

const quint32 *CrcTable()
{
    return kTable.data();
}

// Calls can be chained, the result of one block being the start of the next. The length check also
// keeps a negative length from turning into a huge size_t.
quint32 CrcUpdate(quint32 crc, const void *data, qint64 length)
{
    // libdeflate inverts the register before and after; inverting around it gives the bare
    // register update that callers start and finish themselves.
    if (length <= 0)
        return crc;
    return ~libdeflate_crc32(~crc, data, size_t(length));
}

quint32 StreamCrc(TStream &stream, quint32 start)
{
    const qint64 position = stream.Position();
    std::vector<unsigned char> block(kBlockSize);
    quint32 crc = start;
    try {
        for (;;) {
            // A read may deliver less than a full block; only the n bytes read enter the register.
            // A stream already at its end gives start back.
            const qint64 n = stream.Read(block.data(), kBlockSize);
            if (n <= 0)
                break;
            crc = CrcUpdate(crc, block.data(), n);
        }
    } catch (...) {
        // The position is restored on failure too, before the reader's exception goes on to the
        // caller.
        stream.SetPosition(position);
        throw;
    }
    stream.SetPosition(position);
    return crc;
}
