// SPDX-License-Identifier: MIT
#include "archive/planarchivewriter.h"

#include "archive/archivefingerprint.h"
#include "util/errors.h"
#include "util/regularfile.h"
#include "util/stream.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <zip.h>

namespace {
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
    for (const TDeflatedEntry &r : entries) {
        zip_source_t *source = DeflatedSource::Create(za, r);
        if (!source)
            abandon(QString::fromLocal8Bit(zip_strerror(za)));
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
                abandon(QString::fromLocal8Bit(zip_strerror(za)));
            }
        } else {
            target = zip_file_add(za, name.constData(), source, ZIP_FL_ENC_UTF_8);
            if (target < 0) {
                zip_source_free(source);
                abandon(QString::fromLocal8Bit(zip_strerror(za)));
            }
        }
        // Stored compressed, with the archive file attribute.
        if (zip_set_file_compression(za, zip_uint64_t(target), ZIP_CM_DEFLATE, 0) != 0 ||
            zip_file_set_external_attributes(za, zip_uint64_t(target), 0, ZIP_OPSYS_DOS, 0x20) != 0)
            abandon(QString::fromLocal8Bit(zip_strerror(za)));
    }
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
    // The copy is edited in a folder of its own, then saved as the output in one piece.
    QTemporaryDir work;
    if (!work.isValid())
        throw EStreamError(QStringLiteral("Cannot create a temporary folder"));
    const QString copy = work.filePath(QStringLiteral("copy.zip"));
    TMemoryStream archive;
    if (QFileInfo::exists(sourcePath))
        archive.LoadFromFile(sourcePath);
    else
        archive.Data() = QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'); // end record only
    if (expected && !(TArchiveFingerprint::Of(sourcePath) == *expected))
        throw EArchiveChanged(sourcePath);
    archive.SaveToFile(copy);
    archive.Clear();
    replace(copy, entries, nullptr, false); // a copy of its own needs no backup
    TMemoryStream result;
    result.LoadFromFile(copy);
    SaveFile(outputPath, result.Data());
}
