// SPDX-License-Identifier: MIT
#include "baggage/zipstreamreader.h"

#include "baggage/baggage.h"
#include "util/errors.h"
#include "util/settings.h"

#include <QSaveFile>
#include <zip.h>

namespace {

zip_int64_t StreamSource(void *user, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto &stream = *static_cast<TStream *>(user);
    try {
        switch (command) {
        case ZIP_SOURCE_OPEN:
            stream.SetPosition(0);
            return 0;
        case ZIP_SOURCE_READ:
            return stream.Read(data, qint64(length));
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto *st = static_cast<zip_stat_t *>(data);
            zip_stat_init(st);
            st->size = zip_uint64_t(stream.Size());
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(nullptr, data, length);
        case ZIP_SOURCE_SEEK: {
            zip_error_t error;
            zip_error_init(&error);
            const zip_int64_t to = zip_source_seek_compute_offset(
                zip_uint64_t(stream.Position()), zip_uint64_t(stream.Size()), data, length, &error);
            zip_error_fini(&error);
            if (to < 0)
                return -1;
            stream.SetPosition(to);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return stream.Position();
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                ZIP_SOURCE_SUPPORTS, -1);
        default:
            return -1;
        }
    } catch (const std::exception &) {
        return -1;
    }
}

QString ZipErrorText(zip_error_t *error)
{
    return QString::fromUtf8(zip_error_strerror(error));
}

} // namespace

TZipStreamReader::TZipStreamReader(TStream &stream, const QString &displayName,
                                   const QString &password)
    : m_stream(stream), m_displayName(displayName),
      m_maxEntryBytes(SettingValue(QStringLiteral("Archive/MaxEntryBytes"), 268435456).toLongLong())
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_function_create(&StreamSource, &m_stream, &error);
    if (source)
        m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!m_zip) {
        const QString text = ZipErrorText(&error);
        if (source)
            zip_source_free(source);
        zip_error_fini(&error);
        throw EStreamError(
            QStringLiteral("Cannot open zip archive \"%1\": %2").arg(displayName, text));
    }
    zip_error_fini(&error);
    if (!password.isEmpty())
        zip_set_default_password(m_zip, password.toUtf8().constData());
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    m_entries.reserve(size_t(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        Entry entry;
        if (zip_stat_index(m_zip, zip_uint64_t(i), 0, &st) == 0) {
            entry.name = QString::fromUtf8(st.name ? st.name : "");
            entry.size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
            if (st.valid & ZIP_STAT_MTIME)
                entry.modified = QDateTime::fromSecsSinceEpoch(qint64(st.mtime));
            entry.isFolder = entry.name.endsWith(QLatin1Char('/'));
        }
        m_entries.push_back(entry);
    }
}

TZipStreamReader::~TZipStreamReader()
{
    if (m_zip)
        zip_discard(m_zip);
}

int TZipStreamReader::IndexOf(const QString &name) const
{
    const QString wanted = TBaggage::ExtractItemName(name);
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].name.compare(name, Qt::CaseInsensitive) == 0 ||
            TBaggage::ExtractItemName(m_entries[i].name).compare(wanted, Qt::CaseInsensitive) == 0)
            return int(i);
    throw EBaggage(
        QStringLiteral("Item \"%1\" is not in the archive \"%2\"!").arg(name, m_displayName));
}

void TZipStreamReader::CheckSize(int index) const
{
    if (index < 0 || size_t(index) >= m_entries.size())
        throw EStreamError(QStringLiteral("Stream read error"));
    if (m_entries[size_t(index)].size > m_maxEntryBytes)
        throw EStreamError(QStringLiteral("The entry \"%1\" of \"%2\" is too large to read!")
                               .arg(m_entries[size_t(index)].name, m_displayName));
}

void TZipStreamReader::ReadEntry(int index, const std::function<void(const char *, qint64)> &sink,
                                 const std::function<void(int)> &percent)
{
    CheckSize(index);
    const Entry &entry = m_entries[size_t(index)];
    zip_file_t *file = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!file)
        throw EStreamError(
            QStringLiteral("Cannot read \"%1\" from \"%2\": %3")
                .arg(entry.name, m_displayName, QString::fromUtf8(zip_strerror(m_zip))));
    char buffer[65536];
    qint64 total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
        if (n < 0 || total + n > entry.size) {
            const QString text = QString::fromUtf8(zip_file_strerror(file));
            zip_fclose(file);
            throw EStreamError(QStringLiteral("Cannot read \"%1\" from \"%2\": %3")
                                   .arg(entry.name, m_displayName, text));
        }
        if (n == 0)
            break;
        sink(buffer, n);
        total += n;
        if (percent && entry.size > 0)
            percent(int(total * 100 / entry.size));
    }
    zip_fclose(file);
    if (total != entry.size)
        throw EStreamError(QStringLiteral("Cannot read \"%1\" from \"%2\": %3")
                               .arg(entry.name, m_displayName, QStringLiteral("Unexpected EOF")));
}

QByteArray TZipStreamReader::Extract(int index)
{
    CheckSize(index);
    QByteArray data;
    data.reserve(m_entries[size_t(index)].size);
    ReadEntry(index, [&data](const char *bytes, qint64 n) { data.append(bytes, n); }, {});
    return data;
}

void TZipStreamReader::ExtractTo(int index, const QString &path,
                                 const std::function<void(int)> &percent)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EFOpenError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));
    ReadEntry(
        index,
        [&file, &path](const char *bytes, qint64 n) {
            if (file.write(bytes, n) != n)
                throw EStreamError(
                    QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()));
        },
        percent);
    if (!file.commit())
        throw EStreamError(
            QStringLiteral("Cannot write file \"%1\". %2").arg(path, file.errorString()));
}
