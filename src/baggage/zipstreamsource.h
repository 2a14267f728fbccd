// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class TStream;
struct zip;

// Opens a zip archive read-only on a stream (not owned; it must outlive the archive) through a
// libzip source that reads, seeks and sizes the stream. Returns nullptr and libzip's reason in
// error when the archive cannot be opened or CheckZipLayout refuses it. The caller discards the
// archive (zip_discard).
zip *OpenZipOnStream(TStream &stream, QString *error);
