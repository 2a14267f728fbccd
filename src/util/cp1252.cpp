// SPDX-License-Identifier: MIT
#include "util/cp1252.h"

#include <QString>
#include <QStringDecoder>
#include <QtGlobal>

#include <algorithm>
#include <utility>

namespace Cp1252 {
namespace {

// The code units of the 256 bytes and, sorted, the 27 characters above U+00FF with their bytes.
struct Tables
{
    std::array<char16_t, 256> decode{};
    // Only the first highCount entries are filled; FromUnicode searches that part and ignores the
    // zero entries behind it.
    std::array<std::pair<char16_t, quint8>, 32> high{};
    int highCount = 0;

    Tables()
    {
        QStringDecoder decoder("windows-1252", QStringDecoder::Flag::Stateless);
        std::array<char, 256> bytes;
        for (int b = 0; b < 256; ++b)
            bytes[size_t(b)] = char(b);
        const QString text = decoder.decode(QByteArrayView(bytes.data(), 256));
        Q_ASSERT(text.size() == 256);
        for (int b = 0; b < 256; ++b) {
            decode[size_t(b)] = text[b].unicode();
            if (decode[size_t(b)] > 0xFF && highCount < int(high.size()))
                high[size_t(highCount++)] = {decode[size_t(b)], quint8(b)};
        }
        // Sorting the whole array would move the unused zero entries to the front, into the range
        // that FromUnicode searches.
        std::sort(high.begin(), high.begin() + highCount);
    }
};

const Tables &TheTables()
{
    static const Tables tables;
    return tables;
}

} // namespace

const std::array<char16_t, 256> &Table()
{
    return TheTables().decode;
}

int FromUnicode(char32_t u)
{
    const Tables &tables = TheTables();
    // Up to U+00FF a character has a byte only when that byte decodes to itself: U+00E9 gives
    // 0xE9, but U+0080 gives -1 because byte 0x80 decodes to U+20AC.
    if (u <= 0xFF)
        return tables.decode[u] == u ? int(u) : -1;
    // Must come before the cast to char16_t below, which would cut U+120AC down to U+20AC.
    if (u > 0xFFFF)
        return -1;
    const auto *end = tables.high.begin() + tables.highCount;
    // Byte 0 makes the key sort no later than the entry of the same character, so U+20AC finds its
    // entry and gives 0x80.
    const auto *it =
        std::lower_bound(tables.high.begin(), end, std::pair<char16_t, quint8>(char16_t(u), 0));
    return it != end && it->first == u ? it->second : -1;
}

} // namespace Cp1252
