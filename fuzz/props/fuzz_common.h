// SPDX-License-Identifier: MIT
#pragma once

#include "util/messageservice.h"

#include <QString>
#include <cstddef>
#include <cstdint>

// Messages are answered silently so that fuzzing measures the parsers, not the output.
inline void silenceMessages()
{
    static const bool installed = [] {
        MessageService::setHandler([](const MessageRequest &) { return mbOK; });
        return true;
    }();
    (void)installed;
}

inline QString textOf(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}
