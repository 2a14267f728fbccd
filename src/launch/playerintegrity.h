// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

// The integrity check of the player's executable. An executable that begins with "MZ" or "QZ"
// must be a marked executable and carries its checksum at byte 36 over the bytes from 40 to
// the end. Any other executable (an ELF program) ends with an 8-byte trailer: "QZCK" and the
// little-endian checksum of every byte before the trailer. The checksum is the CRC of
// util/crc.h with start value 0. A file passes when the computed checksum equals the stored
// one or one of the accepted checksums.

// The accepted checksums of the setting "Launch/AcceptedChecksums" (a comma-separated list of
// numbers, decimal, "0x" or "$" hexadecimal).
QList<quint32> AcceptedPlayerChecksums();

// Whether the executable at path passes the check.
[[nodiscard]] bool IsPlayerIntact(const QString &path, const QList<quint32> &accepted);

// Appends the trailer to the ELF executable at path, through a temporary file and a rename.
// Raises Exception when the file cannot be read or written, begins with "MZ"/"QZ", or already
// carries a valid trailer.
void MarkPlayerFile(const QString &path);
