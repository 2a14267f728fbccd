// SPDX-License-Identifier: MIT
#include "archive/planarchivewriter.h"

#include "archive/archivefingerprint.h"
#include "util/errors.h"

#include <QFile>
#include <zip.h>

namespace {
QString errorText(zip_error_t *error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
}
} // namespace

EArchiveChanged::EArchiveChanged(const QString &archivePath)
    : EStreamError(QStringLiteral("The archive \"%1\" was changed by another program after it "
                                  "was read; nothing was written.")
                       .arg(archivePath))
{
}

void TPlanArchiveWriter::ReplaceEntries(const QString &archivePath,
                                        const std::vector<Replacement> &replacements,
                                        const TArchiveFingerprint *expected)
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
    for (const Replacement &r : replacements) {
        zip_source_t *source =
            zip_source_buffer(za, r.data.constData(), zip_uint64_t(r.data.size()), 0);
        if (!source)
            abandon(QString::fromLocal8Bit(zip_strerror(za)));
        const QByteArray name = r.entryName.toUtf8();
        const zip_int64_t index = zip_name_locate(za, name.constData(), 0);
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
    // Checked again just before the rename: the backup may have taken a while.
    if (!unchanged()) {
        zip_discard(za);
        throw EArchiveChanged(archivePath);
    }
    // libzip writes the new archive to a temporary file beside the old one and renames it.
    if (zip_close(za) != 0)
        abandon(QString::fromLocal8Bit(zip_strerror(za)));
}
