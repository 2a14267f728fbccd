// SPDX-License-Identifier: MIT
#include "baggage/baggagewriter.h"

#include "util/regularfile.h"

#include "util/errors.h"

#include <QSaveFile>
#include <algorithm>
#include <zlib.h>

TBaggageWriter::TBaggageWriter(int version)
{
    // Goes through the setter so that an unsupported version raises here too.
    SetVersion(version);
}

void TBaggageWriter::SetVersion(int version)
{
    if (version != 2 && version != 3)
        throw EBaggage(QStringLiteral("Baggage version must be 2 or 3!"));
    m_version = version;
}

QString TBaggageWriter::NameProblem(const QString &name)
{
    // The first rule broken decides the text, which AddItem puts into its exception. An empty
    // result means the name fits.
    if (name.isEmpty())
        return QStringLiteral("an item name must not be empty");
    if (name.size() > kBagNameMax)
        return QStringLiteral("item name \"%1\" is longer than 12 characters").arg(name);
    if (LastElementStart(name) != 0)
        return QStringLiteral("item name \"%1\" contains \"/\", \"\\\" or \":\"").arg(name);
    QByteArray bytes;
    if (!EncodeItemName(name, bytes))
        return QStringLiteral("item name \"%1\" has characters outside Windows-1252").arg(name);
    return {};
}

void TBaggageWriter::AddItem(const QString &name, const QByteArray &data, bool scrambled)
{
    const QString problem = NameProblem(name);
    if (!problem.isEmpty())
        throw EBaggage(QStringLiteral("Cannot add item: %1!").arg(problem));
    // The result of this encoding can be ignored, because NameProblem has already shown that the
    // name encodes.
    QByteArray bytes;
    EncodeItemName(name, bytes);
    // The set compares with CompareItemNames, the same order that sorts the directory, and a
    // failed insert reveals the duplicate before the item is stored.
    if (!m_names.insert(bytes).second)
        throw EBaggage(QStringLiteral("Cannot add item: duplicate item name \"%1\"!").arg(name));
    Item item{bytes, data, quint8(scrambled ? kItemFlagScrambled : 0)};
    // The XOR changes the item's own copy, not the caller's data. It uses the key set at this
    // moment, so a later SetScrambleKey affects only items added afterwards. With the default key,
    // 0x41 is stored as 0x1B.
    if (scrambled)
        for (char &c : item.data)
            c = char(quint8(c) ^ m_scrambleKey);
    m_items.push_back(std::move(item));
}

void TBaggageWriter::AddReference(const QString &bagName)
{
    if (!bagName.endsWith(QLatin1String(".bag"), Qt::CaseInsensitive))
        throw EBaggage(
            QStringLiteral("Cannot add reference: \"%1\" does not end in \".bag\"!").arg(bagName));
    // The usual name rule applies, so ".bag" counts towards the 12 characters and leaves at most 8
    // before it.
    AddItem(bagName, QByteArray());
}

QByteArray TBaggageWriter::Directory(qint64 firstItem) const
{
    const int entrySize = m_version == 3 ? kBagEntrySizeV3 : kBagEntrySizeV2;
    std::vector<TBagEntry> entries(m_items.size());
    // Offsets are given in the order of m_items, before any sorting, because Build appends the
    // data in that order. With firstItem 200 and items of 10, 0 and 5 bytes, they are 200, 0 and
    // 210.
    qint64 offset = firstItem;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const Item &item = m_items[i];
        TBagEntry &entry = entries[i];
        entry.SetNameBytes(item.name);
        entry.SetSize(quint32(item.data.size()));
        entry.SetOffset(item.data.isEmpty() ? 0 : quint32(offset));
        entry.SetFlags(item.flags);
        offset += item.data.size();
    }
    // Sorted by name, as readers keep them, so that they need not sort again.
    if (m_sortDirectory)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const TBagEntry &a, const TBagEntry &b) {
                             return CompareItemNames(a.NameBytes(), b.NameBytes()) < 0;
                         });
    // Only the first entrySize bytes of an entry are written, which is how one entry type serves
    // both versions.
    QByteArray directory(qsizetype(entries.size()) * entrySize, '\0');
    for (size_t i = 0; i < entries.size(); ++i)
        std::memcpy(directory.data() + qsizetype(i) * entrySize, entries[i].Bytes,
                    size_t(entrySize));
    return directory;
}

namespace {
QByteArray Compress(const QByteArray &data)
{
    // compressBound gives the largest possible result, so the buffer suffices. compress2 then
    // replaces length by the size really used.
    uLongf length = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(length), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &length,
                  reinterpret_cast<const Bytef *>(data.constData()), uLong(data.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        throw EBaggage(QStringLiteral("Could not compress baggage directory!"));
    out.resize(qsizetype(length));
    return out;
}
} // namespace

QByteArray TBaggageWriter::Build(qint64 base) const
{
    if (m_version == 2) {
        // Settings that version 2 does not take raise here instead of being dropped silently.
        const bool scrambled =
            std::any_of(m_items.begin(), m_items.end(), [](const Item &i) { return i.flags != 0; });
        if (m_compressed || m_priority != 0 || m_continuation != 0 || m_buildStamp != 0 ||
            scrambled)
            throw EBaggage(QStringLiteral("Compression, priority, build stamp, continuation and "
                                          "scrambled items need a version-3 baggage!"));
    }
    const int headerSize = m_version == 3 ? kBagHeaderSizeMax : kBagHeaderSizeV2;
    // Counts from base, like the item offsets, so the limit below includes the executable in
    // front.
    qint64 total = base + headerSize;
    for (const Item &item : m_items)
        total += item.data.size();

    // A compressed directory's length moves the items, whose offsets it holds: grow the
    // reserved room until the compressed directory fits, padding what is left over.
    QByteArray directory;
    qint64 room = 0;
    if (m_compressed) {
        // room grows on each pass that does not fit. If room 0 gives 300 bytes, room 300 gives 302
        // and room 302 gives 301, the loop ends with one byte of padding.
        for (;;) {
            directory = Compress(Directory(base + headerSize + room));
            if (directory.size() <= room)
                break;
            room = directory.size();
        }
    } else {
        // An uncompressed directory has a size known beforehand, so one pass gives the final
        // offsets.
        room = qint64(m_items.size()) * (m_version == 3 ? kBagEntrySizeV3 : kBagEntrySizeV2);
        directory = Directory(base + headerSize + room);
    }
    // Offsets are stored in 32 bits. The test has to wait until room is known, and it discards any
    // directory whose offsets were cut off.
    if (total + room > 0xFFFFFFFFLL)
        throw EBaggage(QStringLiteral("A baggage cannot exceed 4 GiB!"));

    TBagHeader header;
    header.SetSignature();
    header.SetVersion(m_version == 3 ? kBagVersion3 : kBagVersion2);
    header.SetEntryCount(quint32(m_items.size()));
    if (m_version == 3) {
        // The length excludes the padding, and 0 goes with an uncompressed directory.
        header.SetCompressedLength(m_compressed ? quint32(directory.size()) : 0);
        header.SetHeaderLength(kBagHeaderSizeMax);
        header.SetEntrySize(kBagEntrySizeV3);
        header.SetBuildStamp(m_buildStamp);
        header.SetFlags(m_compressed ? kBagFlagCompressed : 0);
        header.SetPriority(m_priority);
        header.SetContinuation(m_continuation);
    }
    QByteArray out;
    // total includes base, but the bytes before base are not part of the result.
    out.reserve(total + room - base);
    out.append(reinterpret_cast<const char *>(header.Bytes), headerSize);
    out.append(directory);
    // The padding puts the first item at base + headerSize + room, the offset its directory entry
    // was built with.
    out.append(QByteArray(room - directory.size(), '\0'));
    for (const Item &item : m_items)
        out.append(item.data);
    return out;
}

void TBaggageWriter::SaveToFile(const QString &fileName) const
{
    SaveFile(fileName, Build());
}

QByteArray TBaggageWriter::ExecutableStub(qint32 location, int size, bool qz)
{
    // At least 32 bytes are needed: the location word takes four bytes from offset 28.
    QByteArray stub(qMax(size, 32), '\0');
    stub[0] = qz ? 'Q' : 'M';
    stub[1] = 'Z';
    qToLittleEndian(location, stub.data() + kLocationWordOffset);
    return stub;
}

QByteArray TBaggageWriter::BuildAppended(QByteArray stub) const
{
    if (stub.size() < 32)
        stub.append(QByteArray(32 - stub.size(), '\0'));
    // The stub's final size is both the location word and the base for Build, so it must be padded
    // first. A 20-byte stub grows to 32, and both values are then 32.
    qToLittleEndian(qint32(stub.size()), stub.data() + kLocationWordOffset);
    return stub + Build(stub.size());
}
