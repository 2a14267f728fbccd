// SPDX-License-Identifier: MIT
#include "plan/plandocument.h"

#include "plan/unitlist.h"
#include "util/errors.h"
#include "util/stream.h"

#include <algorithm>
#include <cstring>

namespace {

// Makes sure that a stream begins as XML before TUnitList reads it, into a new document or into a
// sink. The check looks at up to eight bytes, enough for a three-byte mark and "<?xml", then puts
// the position back so that the reader starts where the caller left the stream.
void CheckHeader(TStream &stream)
{
    const qint64 start = stream.Position();
    char head[8] = {};
    const qint64 available = stream.Size() - start;
    qint64 got = available > 4 ? stream.Read(head, std::min<qint64>(available, 8)) : 0;
    stream.SetPosition(start);
    const char *sig = head;
    if (got >= 8 && head[0] == '\xEF' && head[1] == '\xBB' && head[2] == '\xBF') {
        sig += 3;
        got -= 3;
    }
    if (got < 5 || std::memcmp(sig, "<?xml", 5) != 0)
        throw Exception(QStringLiteral("Invalid XML header!"));
}

} // namespace

std::unique_ptr<TUnitList> ReadPlanDocument(TStream &stream)
{
    CheckHeader(stream);
    auto doc = std::make_unique<TUnitList>();
    doc->LoadFromStream(stream);
    return doc;
}

void ReadPlanDocument(TStream &stream, TUnitList &root, TUnitListSink &sink)
{
    CheckHeader(stream);
    root.ReadElements(stream, sink);
}
