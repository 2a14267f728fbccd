// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class TStream;
struct zip;

// Checks what libzip leaves to its callers about an archive it has opened on stream: that no
// two entries share stored bytes (a small archive could otherwise inflate one entry thousands of
// times) and that all entries together inflate to no more than the setting
// Archive/MaxArchiveBytes. Returns the reason for refusing the archive, or an empty text.
QString CheckZipLayout(TStream &stream, zip *archive);

// The most bytes the entries of one archive may inflate to (1 GiB by default).
qint64 MaxArchiveBytes();
