// SPDX-License-Identifier: MIT
// The player channel's frame reader: the first byte chooses the size of the pieces in which the
// rest arrives; every frame read must encode back to the bytes it came from.
#include "launch/playerframe.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype piece = qsizetype(data[0] % 32) + 1;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    TPlayerFrameReader reader;
    QByteArray consumed;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        reader.Append(bytes.mid(at, piece));
        TPlayerFrame frame;
        while (reader.Next(frame)) {
            if (frame.payload.size() > qsizetype(kPlayerMaxPayload))
                std::abort();
            consumed += EncodePlayerFrame(frame.dataWord, frame.payload);
        }
    }
    if (!bytes.startsWith(consumed))
        std::abort();
    return 0;
}
