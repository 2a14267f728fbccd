// SPDX-License-Identifier: MIT
#include "plan/plandocument.h"

#include "plan/unitlist.h"
#include "util/errors.h"
#include "util/settings.h"
#include "util/stream.h"

#include <QStringDecoder>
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

// The bounds of a plan document, read once per process from the settings.
struct Bounds
{
    qint64 maxLineBytes;
    qint64 maxElements;
};

qint64 PositiveSetting(const QString &key, qint64 fallback)
{
    bool ok = false;
    const qint64 value = SettingValue(key, fallback).toLongLong(&ok);
    return ok && value > 0 ? value : fallback;
}

const Bounds &PlanBounds()
{
    static const Bounds bounds{
        PositiveSetting(QStringLiteral("Plan/MaxLineBytes"), kDefaultMaxPlanLineBytes),
        PositiveSetting(QStringLiteral("Plan/MaxElements"), kDefaultMaxPlanElements)};
    return bounds;
}

// Walks the document's bytes once, before anything is built: every line is no longer than the
// limit (so no name or value is), and there are no more element lines than the limit (so no
// more nodes). Memory stays at one chunk, whatever the document holds.
class TBoundsScan
{
public:
    explicit TBoundsScan(const Bounds &bounds) : m_bounds(bounds) {}

    void Feed(const char *bytes, qint64 count)
    {
        const char *p = bytes, *end = bytes + count;
        while (p < end) {
            if (m_state == InLine) {
                // Only its length matters in the rest of a line: it is skipped in one search.
                const char *stop = lineBreak(p, end);
                addLineBytes(stop - p);
                if (stop == end)
                    return;
                m_state = LineStart;
                m_lineBytes = 0;
                p = stop + 1;
                continue;
            }
            const char c = *p++;
            if (c == '\r' || c == '\n') {
                m_state = LineStart;
                m_lineBytes = 0;
                continue;
            }
            addLineBytes(1);
            if (m_state == LineStart) {
                if (c == ' ' || c == '\t')
                    continue;
                m_state = c == '<' ? AfterOpen : InLine;
            } else {
                m_state = InLine;
                if (c != '/' && c != '?' && ++m_elements > m_bounds.maxElements)
                    throw Exception(QStringLiteral("The plan holds more than %1 elements, the "
                                                   "limit (setting Plan/MaxElements)")
                                        .arg(m_bounds.maxElements));
            }
        }
    }

private:
    enum State { LineStart, AfterOpen, InLine };

    // The first line break at or after p, or end. Searched a window at a time: a document
    // that breaks its lines with only one of the two characters is not searched to its end
    // for the other at every line.
    static const char *lineBreak(const char *p, const char *end)
    {
        constexpr qint64 kWindow = 512;
        for (const char *from = p; from < end; from += kWindow) {
            const char *to = from + std::min<qint64>(kWindow, end - from);
            const auto *newline =
                static_cast<const char *>(std::memchr(from, '\n', size_t(to - from)));
            const char *limit = newline ? newline : to;
            if (const auto *ret =
                    static_cast<const char *>(std::memchr(from, '\r', size_t(limit - from))))
                return ret;
            if (newline)
                return newline;
        }
        return end;
    }

    void addLineBytes(qint64 count)
    {
        m_lineBytes += count;
        if (m_lineBytes > m_bounds.maxLineBytes)
            throw Exception(QStringLiteral("The plan holds a line longer than the limit of %1 "
                                           "bytes (setting Plan/MaxLineBytes)")
                                .arg(m_bounds.maxLineBytes));
    }

    const Bounds &m_bounds;
    State m_state = LineStart;
    qint64 m_lineBytes = 0;
    qint64 m_elements = 0;
};

void CheckBounds(TStream &stream)
{
    TBoundsScan scan(PlanBounds());
    const qint64 start = stream.Position();
    if (auto *memory = dynamic_cast<TMemoryStream *>(&stream)) {
        const qint64 size = memory->Size();
        scan.Feed(memory->Data().constData() + std::min(start, size), size - std::min(start, size));
        return;
    }
    QByteArray chunk(qsizetype(1) << 20, Qt::Uninitialized);
    try {
        for (qint64 n; (n = stream.Read(chunk.data(), chunk.size())) > 0;)
            scan.Feed(chunk.constData(), n);
    } catch (...) {
        stream.SetPosition(start);
        throw;
    }
    stream.SetPosition(start);
}

// Other writers may give a document in UTF-16 with a byte order mark (FF FE or FE FF). The
// dialect's reader takes bytes, so such a document is converted whole to UTF-8, its declaration
// made the UTF-8 one (only its encoding is ever read), and read from memory; the stream is then
// at its end. Null for any other document.
std::unique_ptr<TMemoryStream> Utf16AsUtf8(TStream &stream)
{
    const qint64 start = stream.Position();
    unsigned char mark[2] = {};
    const qint64 got = stream.Size() - start >= 2 ? stream.Read(mark, 2) : 0;
    const bool little = got == 2 && mark[0] == 0xFF && mark[1] == 0xFE;
    const bool big = got == 2 && mark[0] == 0xFE && mark[1] == 0xFF;
    if (!little && !big) {
        stream.SetPosition(start);
        return nullptr;
    }
    QByteArray bytes;
    QByteArray chunk(qsizetype(1) << 20, Qt::Uninitialized);
    for (qint64 n; (n = stream.Read(chunk.data(), chunk.size())) > 0;)
        bytes.append(chunk.constData(), n);
    QStringDecoder decoder(little ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
    QString text = decoder.decode(bytes);
    if (decoder.hasError() || (bytes.size() % 2) != 0)
        throw Exception(QStringLiteral("The plan is not valid UTF-16 text!"));
    bytes.clear();
    if (text.startsWith(QLatin1String("<?xml"))) {
        const qsizetype end = text.indexOf(QLatin1String("?>"));
        if (end >= 0)
            text.remove(0, end + 2);
        text.prepend(QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    }
    return std::make_unique<TMemoryStream>(QByteArray("\xEF\xBB\xBF") + text.toUtf8());
}

} // namespace

std::unique_ptr<TUnitList> ReadPlanDocument(TStream &stream, TUnitListProblems *problems)
{
    const std::unique_ptr<TMemoryStream> converted = Utf16AsUtf8(stream);
    TStream &source = converted ? *converted : stream;
    CheckHeader(source);
    CheckBounds(source);
    auto doc = std::make_unique<TUnitList>();
    doc->LoadFromStream(source, problems);
    return doc;
}

void ReadPlanDocument(TStream &stream, TUnitList &root, TUnitListSink &sink,
                      TUnitListProblems *problems)
{
    const std::unique_ptr<TMemoryStream> converted = Utf16AsUtf8(stream);
    TStream &source = converted ? *converted : stream;
    CheckHeader(source);
    CheckBounds(source);
    root.ReadElements(source, sink, problems);
}
