// SPDX-License-Identifier: MIT
#include "baggage/zipstreamsource.h"

#include "baggage/ziplayout.h"

#include "util/errors.h"
#include "util/stream.h"

#include <cerrno>
#include <zip.h>

namespace {
// The state of a libzip source over a TStream.
struct StreamSource
{
    TStream *stream; // not owned
    zip_error_t error;
};

// Serves libzip's commands on the stream. An Exception from the stream ends here as -1 with the
// reason left in src->error, which libzip fetches through ZIP_SOURCE_ERROR; it must not unwind
// through the C library's frames.
zip_int64_t StreamCallback(void *userdata, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto *src = static_cast<StreamSource *>(userdata);
    try {
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            // libzip reads from the start after an open and may open a source again, so the
            // position left by earlier reads is reset.
            src->stream->SetPosition(0);
            return 0;
        case ZIP_SOURCE_READ:
            return src->stream->Read(data, qint64(len));
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto *st = static_cast<zip_stat_t *>(data);
            zip_stat_init(st);
            st->size = zip_uint64_t(src->stream->Size());
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(*st);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&src->error, data, len);
        case ZIP_SOURCE_SEEK: {
            // Resolves the offset against the start, the position or the end, and fails outside
            // 0..size. With size 500, an offset of -22 from the end gives 478.
            const zip_int64_t pos = zip_source_seek_compute_offset(
                zip_uint64_t(src->stream->Position()), zip_uint64_t(src->stream->Size()), data, len,
                &src->error);
            if (pos < 0)
                return -1;
            src->stream->SetPosition(pos);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return src->stream->Position();
        case ZIP_SOURCE_FREE:
            zip_error_fini(&src->error);
            // The state ends with its source; the stream stays, as it belongs to the caller.
            delete src;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                ZIP_SOURCE_ERROR, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&src->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    } catch (const Exception &) {
        zip_error_set(&src->error, ZIP_ER_READ, EIO);
        return -1;
    }
}
} // namespace

zip *OpenZipOnStream(TStream &stream, QString *error)
{
    auto *state = new StreamSource{&stream, {}};
    zip_error_init(&state->error);
    zip_error_t failure;
    zip_error_init(&failure);
    zip_source_t *source = zip_source_function_create(StreamCallback, state, &failure);
    // Without a source no ZIP_SOURCE_FREE will come, so the state is released by hand.
    if (!source) {
        zip_error_fini(&state->error);
        delete state;
    }
    zip_t *archive = source ? zip_open_from_source(source, ZIP_RDONLY, &failure) : nullptr;
    if (!archive) {
        // A failed open leaves the source with the caller. Freeing it runs ZIP_SOURCE_FREE, which
        // deletes the state too.
        if (source)
            zip_source_free(source);
        // Copied before zip_error_fini, which releases the text.
        if (error)
            *error = QString::fromLocal8Bit(zip_error_strerror(&failure));
    }
    zip_error_fini(&failure);
    if (archive) {
        if (const QString refusal = CheckZipLayout(stream, archive); !refusal.isEmpty()) {
            // Discarding also frees the source, and with it the state.
            zip_discard(archive);
            archive = nullptr;
            if (error)
                *error = refusal;
        }
    }
    return archive;
}
