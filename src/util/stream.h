// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <optional>

// A byte stream with the classic Read/Write/Seek/Size contract. Baggage item streams, table
// readers and the unit list reader work on it; memory and file streams serve tests and tools.

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

// The position a seek names: offset from the start, from position or from the end of a stream of
// size bytes, never before the start. Nothing for an origin other than the three; each stream
// says what such a seek does.
std::optional<qint64> SeekTarget(qint64 offset, TSeekOrigin origin, qint64 position, qint64 size);

class TStream
{
public:
    virtual ~TStream() = default;

    // Reads up to count bytes; returns the number read (0 at the end).
    virtual qint64 Read(void *buffer, qint64 count) = 0;
    // Writes count bytes; returns the number written.
    virtual qint64 Write(const void *buffer, qint64 count) = 0;
    // Moves the position; returns the new position.
    virtual qint64 Seek(qint64 offset, TSeekOrigin origin) = 0;
    virtual qint64 Size();
    virtual void SetSize(qint64 newSize);

    qint64 Position() { return Seek(0, soCurrent); }
    void SetPosition(qint64 pos) { Seek(pos, soBeginning); }

    // Reads or writes exactly count bytes; raises EStreamError ("Stream read error" /
    // "Stream write error") otherwise.
    void ReadBuffer(void *buffer, qint64 count);
    void WriteBuffer(const void *buffer, qint64 count);
    // Copies count bytes (all from the start when count is 0) from source; returns the count.
    qint64 CopyFrom(TStream &source, qint64 count);
    // The bytes from the current position to the end.
    QByteArray ReadAll();
};

// A stream over a growable byte array.
class TMemoryStream : public TStream
{
public:
    TMemoryStream() = default;
    explicit TMemoryStream(QByteArray data) : m_data(std::move(data)) {}

    qint64 Read(void *buffer, qint64 count) override;
    qint64 Write(const void *buffer, qint64 count) override;
    qint64 Seek(qint64 offset, TSeekOrigin origin) override;
    qint64 Size() override { return m_data.size(); }
    void SetSize(qint64 newSize) override;

    const QByteArray &Data() const { return m_data; }
    QByteArray &Data() { return m_data; }
    void Clear();
    void LoadFromStream(TStream &source);
    // Reads a regular file (see OpenRegularFile).
    void LoadFromFile(const QString &fileName);
    // Replaces the file through a temporary file beside it; the old file stays on failure.
    void SaveToFile(const QString &fileName) const;

protected:
    QByteArray m_data;
    qint64 m_position = 0;
};

// A stream over a file. Open failures raise EFOpenError "Cannot open file \"%s\". %s"; reading
// takes regular files only (see OpenRegularFile).
class TFileStream : public TStream
{
public:
    enum Mode { fmOpenRead, fmOpenReadWrite, fmCreate };
    TFileStream(const QString &fileName, Mode mode);

    qint64 Read(void *buffer, qint64 count) override;
    qint64 Write(const void *buffer, qint64 count) override;
    qint64 Seek(qint64 offset, TSeekOrigin origin) override;
    qint64 Size() override { return m_file.size(); }
    void SetSize(qint64 newSize) override;
    const QString &FileName() const { return m_fileName; }

private:
    QString m_fileName;
    QFile m_file;
};
