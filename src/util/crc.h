// SPDX-License-Identifier: MIT
#pragma once

// The reflected CRC-32 of the IEEE 802.3 polynomial, without the usual inversions: the caller
// gives the start value and gets the register back unchanged. It checks the player's
// executable against the accepted checksums.

#include <QtGlobal>

class TStream;

// The 256 entries of the standard CRC-32 table (the register update of one byte).
const quint32 *CrcTable();

// Runs length bytes through the register, as crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8) for
// each byte would (computed by libdeflate, many bytes at a time).
quint32 CrcUpdate(quint32 crc, const void *data, qint64 length);

// The CRC of the stream from its current position to its end, read in blocks of 32768 bytes,
// starting from start; the position is restored afterwards.
quint32 StreamCrc(TStream &stream, quint32 start);
