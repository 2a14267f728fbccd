// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// A document compressed for a zip entry: the raw deflate stream, the CRC-32 and the size of the
// document. Compressing apart from the archive lets documents be compressed on another thread
// while the next plan is read; the archive writer stores the data as it is.
struct TDeflatedEntry
{
    QString entryName;
    // The index of the entry it replaces (names may repeat in an archive), or -1: the entry of
    // that name.
    int entryIndex = -1;
    QByteArray data;
    quint32 crc = 0;
    quint64 size = 0;

    // Raises EOutOfMemory when the compressor cannot be made.
    static TDeflatedEntry Deflate(const QString &entryName, QByteArrayView document);
};
