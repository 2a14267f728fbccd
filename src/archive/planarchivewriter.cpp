// SPDX-License-Identifier: MIT
#include "archive/planarchivewriter.h"

#include "archive/archivefingerprint.h"
#include "util/errors.h"
#include "util/regularfile.h"
#include "util/stream.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <utility>
#include <zip.h>

#include <ctime>

namespace {
// The external attributes of a rewritten entry: a regular file, rw-r--r--, in the upper half as
// Unix hosts store it, and the archive bit of the DOS attributes in the lower half.
constexpr zip_uint32_t kRegularFileMode = (0100644u << 16) | 0x20u;

QString errorText(zip_error_t *error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

// A zip source of data that is deflated already: its stat names the method, the sizes and the
// CRC, so libzip copies the data into the archive as it is instead of compressing it again.
class DeflatedSource
{
public:
    explicit DeflatedSource(const TDeflatedEntry &entry) : m_entry(entry)
    {
        zip_error_init(&m_error);
    }
    ~DeflatedSource() { zip_error_fini(&m_error); }

    // On success the DeflatedSource belongs to libzip, which deletes it through ZIP_SOURCE_FREE;
    // if no source is made, that call does not come and it is deleted here.
    static zip_source_t *Create(zip_t *archive, const TDeflatedEntry &entry)
    {
        auto *source = new DeflatedSource(entry);
        zip_source_t *made = zip_source_function(archive, &DeflatedSource::Callback, source);
        if (!made)
            delete source;
        return made;
    }

private:
    static zip_int64_t Callback(void *user, void *data, zip_uint64_t length,
                                zip_source_cmd_t command)
    {
        auto *self = static_cast<DeflatedSource *>(user);
        const TDeflatedEntry &entry = self->m_entry;
        switch (command) {
        case ZIP_SOURCE_OPEN:
            self->m_offset = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            const zip_uint64_t left = zip_uint64_t(entry.data.size()) - self->m_offset;
            // Hands out at most what is left, and 0 at the end: 10000 bytes read with a 4096-byte
            // buffer come as 4096, 4096, 1808 and 0.
            const zip_uint64_t n = std::min(length, left);
            std::memcpy(data, entry.data.constData() + self->m_offset, size_t(n));
            self->m_offset += n;
            return zip_int64_t(n);
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto *stat = static_cast<zip_stat_t *>(data);
            zip_stat_init(stat);
            // Only the fields flagged in valid count; size and crc describe the document,
            // comp_size the deflated data.
            stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
            stat->size = entry.size;
            stat->comp_size = zip_uint64_t(entry.data.size());
            stat->comp_method = ZIP_CM_DEFLATE;
            stat->crc = entry.crc;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&self->m_error, data, length);
        case ZIP_SOURCE_FREE:
            delete self;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            // The list ends with -1. No seek command is in it, so libzip reads the data strictly
            // from front to back.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                  ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&self->m_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    const TDeflatedEntry &m_entry; // not owned; outlives the archive's close
    zip_uint64_t m_offset = 0;
    zip_error_t m_error;
};
// Replaces the entries in the open archive (an entry not in it is added). Returns libzip's
// error text, or an empty text when every entry is in place.
QString PutEntries(zip_t *za, const std::vector<TDeflatedEntry> &entries)
{
    const auto failed = [za] { return QString::fromLocal8Bit(zip_strerror(za)); };
    for (const TDeflatedEntry &r : entries) {
        zip_source_t *source = DeflatedSource::Create(za, r);
        if (!source)
            return failed();
        const QByteArray name = r.entryName.toUtf8();
        // An entry bound to its index replaces exactly that entry: names may repeat.
        const char *atIndex =
            r.entryIndex >= 0 ? zip_get_name(za, zip_uint64_t(r.entryIndex), 0) : nullptr;
        const zip_int64_t index = atIndex && name == atIndex
                                      ? zip_int64_t(r.entryIndex)
                                      : zip_name_locate(za, name.constData(), 0);
        zip_int64_t target = index;
        if (index >= 0) {
            if (zip_file_replace(za, zip_uint64_t(index), source, 0) != 0) {
                zip_source_free(source);
                return failed();
            }
        } else {
            target = zip_file_add(za, name.constData(), source, ZIP_FL_ENC_UTF_8);
            if (target < 0) {
                zip_source_free(source);
                return failed();
            }
        }
        // Stored compressed, as a regular file made on Unix (its name is UTF-8, which unzip
        // reads right only from a Unix entry), dated now, without the extra fields of the entry
        // it replaces (their times and sizes were the old entry's).
        const auto entry = zip_uint64_t(target);
        if (zip_set_file_compression(za, entry, ZIP_CM_DEFLATE, 0) != 0 ||
            zip_file_set_external_attributes(za, entry, 0, ZIP_OPSYS_UNIX, kRegularFileMode) != 0 ||
            zip_file_set_mtime(za, entry, std::time(nullptr), 0) != 0 ||
            (index >= 0 && zip_file_extra_field_delete(za, entry, ZIP_EXTRA_FIELD_ALL,
                                                       ZIP_FL_CENTRAL | ZIP_FL_LOCAL) != 0))
            return failed();
    }
    return QString();
}

// The whole content of a buffer source after libzip wrote an archive into it.
QByteArray SourceBytes(zip_source_t *source, QString &reason)
{
    QByteArray bytes;
    if (zip_source_open(source) != 0) {
        reason = errorText(zip_source_error(source));
        return bytes;
    }
    zip_stat_t stat;
    if (zip_source_stat(source, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        reason = errorText(zip_source_error(source));
    } else {
        bytes.resize(qsizetype(stat.size));
        if (zip_source_read(source, bytes.data(), stat.size) != zip_int64_t(stat.size)) {
            reason = errorText(zip_source_error(source));
            bytes.clear();
        }
    }
    zip_source_close(source);
    return bytes;
}

// The archive in bytes with the entries replaced, made in memory: nothing is written to disk,
// so a killed process leaves no half-made copy anywhere. bytes is emptied as soon as libzip no
// longer reads it, so that the original and the copy are not held twice over.
QByteArray EditedCopy(QByteArray &bytes, const std::vector<TDeflatedEntry> &entries,
                      QString &reason)
{
    if (entries.empty())
        return std::exchange(bytes, QByteArray());
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source =
        zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_t *za = source ? zip_open_from_source(source, 0, &error) : nullptr;
    if (!za) {
        reason = errorText(&error);
        zip_error_fini(&error);
        if (source)
            zip_source_free(source);
        return QByteArray();
    }
    zip_error_fini(&error);
    // The source outlives the archive: the edited bytes are read from it after the close.
    zip_source_keep(source);
    reason = PutEntries(za, entries);
    if (!reason.isEmpty()) {
        zip_discard(za);
        zip_source_free(source);
        return QByteArray();
    }
    if (zip_close(za) != 0) {
        reason = QString::fromLocal8Bit(zip_strerror(za));
        zip_discard(za);
        zip_source_free(source);
        return QByteArray();
    }
    // The close wrote the new archive into the source, which holds it in a buffer of its own.
    bytes = QByteArray();
    QByteArray edited = SourceBytes(source, reason);
    zip_source_free(source);
    return edited;
}
} // namespace

EArchiveChanged::EArchiveChanged(const QString &archivePath)
    : EStreamError(QStringLiteral("The archive \"%1\" was changed by another program after it "
                                  "was read; nothing was written.")
                       .arg(archivePath))
{
}

void TPlanArchiveWriter::ReplaceEntries(const QString &archivePath,
                                        const std::vector<TDeflatedEntry> &entries,
                                        const TArchiveFingerprint *expected)
{
    // Through a symbolic link the archive it points to is edited, its backup beside it; the
    // link stays a link.
    const QFileInfo info(archivePath);
    const QString target = info.isSymLink() ? info.canonicalFilePath() : QString();
    replace(target.isEmpty() ? archivePath : target, entries, expected, true);
}

void TPlanArchiveWriter::replace(const QString &archivePath,
                                 const std::vector<TDeflatedEntry> &entries,
                                 const TArchiveFingerprint *expected, bool keepBackup)
{
    const QByteArray path = QFile::encodeName(archivePath);
    auto fail = [&](const QString &reason) {
        throw EStreamError(
            QStringLiteral("Cannot save archive \"%1\": %2").arg(archivePath, reason));
    };
    // A change made by another program since the archive was read is never overwritten.
    auto unchanged = [&] { return !expected || TArchiveFingerprint::Of(archivePath) == *expected; };
    if (!unchanged())
        throw EArchiveChanged(archivePath);
    int errorCode = 0;
    zip_t *za = zip_open(path.constData(), 0, &errorCode);
    if (!za) {
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        const QString reason = errorText(&error);
        zip_error_fini(&error);
        fail(reason);
    }
    auto abandon = [&](const QString &reason) {
        zip_discard(za);
        fail(reason);
    };
    if (const QString reason = PutEntries(za, entries); !reason.isEmpty())
        abandon(reason);
    // Keep the previous version: written under a temporary name, renamed when complete.
    if (keepBackup) {
        const QString backup = archivePath + QStringLiteral(".bak");
        const QString backupTemp = backup + QStringLiteral(".tmp");
        QFile::remove(backupTemp);
        if (!QFile::copy(archivePath, backupTemp))
            abandon(QStringLiteral("cannot write the backup \"%1\"").arg(backup));
        QFile::setPermissions(backupTemp, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ReadOther);
        QFile::remove(backup);
        if (!QFile::rename(backupTemp, backup)) {
            QFile::remove(backupTemp);
            abandon(QStringLiteral("cannot write the backup \"%1\"").arg(backup));
        }
    }
    // Checked again just before the rename: the backup may have taken a while.
    if (!unchanged()) {
        zip_discard(za);
        throw EArchiveChanged(archivePath);
    }
    // libzip writes the new archive to a temporary file beside the old one and renames it.
    if (zip_close(za) != 0)
        abandon(QString::fromLocal8Bit(zip_strerror(za)));
}

void TPlanArchiveWriter::WriteCopy(const QString &sourcePath, const QString &outputPath,
                                   const std::vector<TDeflatedEntry> &entries,
                                   const TArchiveFingerprint *expected)
{
    // The copy is made in memory and saved as the output in one piece, through a temporary
    // file beside it.
    TMemoryStream archive;
    if (QFileInfo::exists(sourcePath))
        archive.LoadFromFile(sourcePath);
    else
        archive.Data() = QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'); // end record only
    if (expected && !(TArchiveFingerprint::Of(sourcePath) == *expected))
        throw EArchiveChanged(sourcePath);
    QString reason;
    const QByteArray copy = EditedCopy(archive.Data(), entries, reason);
    if (!reason.isEmpty())
        throw EStreamError(
            QStringLiteral("Cannot save archive \"%1\": %2").arg(outputPath, reason));
    SaveFile(outputPath, copy);
}
