// SPDX-License-Identifier: MIT
#pragma once

#include "util/stream.h"

#include <QString>
#include <memory>

class TBaggage;

// Where a table's bytes come from: items of the baggage container (baggage nullptr = the
// process's one container), or plain files for external tables.
namespace TableSource {
bool ItemExists(TBaggage *baggage, const QString &path);
std::unique_ptr<TStream> CreateItemStream(TBaggage *baggage, const QString &path);

// The file on disk for an external table's upper-case path: each path component that does not
// exist as written is matched case-insensitively, since disks here are case-sensitive. Empty
// when there is no such file.
QString ResolveExternalFile(const QString &path);
std::unique_ptr<TStream> OpenExternalFile(const QString &path);
} // namespace TableSource
