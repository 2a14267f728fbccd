// SPDX-License-Identifier: MIT
// The reader of the unit list dialect: one pass over the document's bytes, line by line; tag
// names are interned, attribute text is parsed straight into each element's property list.
// The bytes are either one view of the whole document or a stream read in chunks, so that a
// large document never has to be held whole in memory.

#include "plan/unitlist.h"
#include "plan/unitlistcodec.h"
#include "util/stream.h"
#include "util/textutils.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <optional>

using UnitListCodec::IsSpace;

class TUnitListReader
{
public:
    // Reads the bytes in place; each element goes to the sink (when given) instead of into a
    // tree below root.
    TUnitListReader(TUnitList &root, QByteArrayView bytes, TUnitListProblems *problems = nullptr,
                    TUnitListSink *sink = nullptr)
        : m_root(root), m_bytes(bytes), m_problems(problems), m_sink(sink)
    {
    }
    // Reads the stream in chunks; each element goes to the sink (when given) instead of into a
    // tree below root.
    TUnitListReader(TUnitList &root, TStream &stream, TUnitListSink *sink,
                    TUnitListProblems *problems)
        : m_root(root), m_problems(problems), m_stream(&stream), m_sink(sink)
    {
    }
    void Read();
    // Walks the document as Read does, checking without building; true when Read would raise
    // nothing.
    bool Check();

private:
    void CheckSignature() const;
    bool NextLine(QByteArrayView &line);
    // Hands out lines in document order except blank lines at the end, which a document may
    // carry and which are no element lines. A line of several tags (other writers put an empty
    // element's start and end tag, or a whole document, on one line) is handed out one tag at a
    // time; comments, processing instructions after the parameters and a document type
    // declaration are skipped.
    bool NextContentLine(QByteArrayView &line);
    // The next tag of m_rest (or the rest itself when it holds no tag), taken from it.
    QByteArrayView takeToken();
    // Skips a comment or document type declaration that began in an earlier token; false at
    // the end of the document.
    bool skipMarkup();
    // Reads more of the stream after the bytes not yet taken; false at its end.
    bool Refill();
    void ReadElementLine(QByteArrayView line);
    // Raises "\"<\" expected (...)!" for a line; the last line of the document is shown
    // without the blanks that end the document.
    [[noreturn]] void ThrowNoTag(QByteArrayView raw, qint64 line, bool mayBeLast);
    QByteArray TagName(QByteArrayView raw);
    // Parses an attribute text of the line into list; what cannot be read goes to m_problems
    // when there is one.
    void parseAttributes(TPropertyList &list, QByteArrayView text, qint64 line);

    static constexpr qsizetype kChunk = qsizetype(1) << 20;
    static constexpr qsizetype kSignatureBytes = 64; // what the dump of a bad start shows

    TUnitList &m_root;
    QByteArrayView m_bytes;
    const char *m_cursor = nullptr;
    const char *m_end = nullptr;
    bool m_latin = true;
    TUnitListProblems *m_problems = nullptr; // not owned
    qint64 m_line = 0;                       // lines taken so far: the current one's number

    // Streamed reading: the chunk buffer holds the bytes from m_cursor to m_end.
    TStream *m_stream = nullptr; // not owned
    QByteArray m_buffer;
    bool m_streamEnded = false;
    TUnitListSink *m_sink = nullptr; // not owned
    TUnitList m_scratch;             // the element handed to the sink
    // Blank lines seen but not yet taken: an error only when an element line follows.
    qint64 m_blankLines = 0;
    QByteArray m_firstBlank;
    // The part of the current line after the tag handed out last; valid until the next line.
    QByteArrayView m_rest;
    // A comment ("-->") or document type declaration ("]>" or ">") continues on later lines.
    enum class Markup { None, Comment, Doctype, DoctypeSubset } m_markup = Markup::None;
    int m_contentLines = 0; // tags handed out so far: the declaration and parameters come first

    // Depth bookkeeping of the element lines.
    qint64 m_depth = 0;
    qint64 m_previousDepth = 0;
    // Elements are handles: the TUnitList built, or what the sink returned for it.
    void *m_current = nullptr; // not owned
    void *m_parent = nullptr;  // not owned; none means the root
    void *m_rootHandle = nullptr;
    bool m_rootTaken = false;
    std::vector<std::pair<void *, void *>> m_stack; // (parent, current), not owned

    std::vector<QByteArray> m_names; // interned lower-case tag names
    bool m_checkOnly = false;
};

namespace {

QByteArrayView Trimmed(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsSpace(text[begin]))
        ++begin;
    while (end > begin && IsSpace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

bool ContainsUtf8Label(QByteArrayView line)
{
    static constexpr char kLabel[] = "utf-8";
    for (qsizetype i = 0; i + 5 <= line.size(); ++i) {
        qsizetype k = 0;
        while (k < 5 && char(std::tolower(static_cast<unsigned char>(line[i + k]))) == kLabel[k])
            ++k;
        if (k == 5)
            return true;
    }
    return false;
}

} // namespace

void TUnitListReader::CheckSignature() const
{
    QByteArrayView signature = m_bytes.first(std::min<qsizetype>(3, m_bytes.size()));
    if (signature == "\xEF\xBB\xBF")
        signature = m_bytes.sliced(3).first(std::min<qsizetype>(3, m_bytes.size() - 3));
    if (signature == "<?x")
        return;
    const int length = int(std::min<qsizetype>(m_bytes.size(), std::numeric_limits<int>::max()));
    QString dump = HexDump(m_bytes.data(), length, 64, true, 16);
    dump.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    throw EUnitListError(QStringLiteral("\"<?\" expected!\r\r") + dump, 1);
}

bool TUnitListReader::Refill()
{
    if (!m_stream || m_streamEnded)
        return false;
    // Keep the bytes not taken yet at the front; grow only for a line longer than the buffer.
    const qsizetype kept = m_end - m_cursor;
    if (kept > 0 && m_cursor != m_buffer.constData())
        std::memmove(m_buffer.data(), m_cursor, size_t(kept));
    if (m_buffer.size() - kept < kChunk / 2)
        m_buffer.resize(std::max(kChunk, m_buffer.size() * 2));
    const qint64 got = m_stream->Read(m_buffer.data() + kept, m_buffer.size() - kept);
    if (got <= 0)
        m_streamEnded = true;
    m_cursor = m_buffer.constData();
    m_end = m_cursor + kept + std::max<qint64>(got, 0);
    return got > 0;
}

bool TUnitListReader::NextLine(QByteArrayView &line)
{
    for (;;) {
        if (m_cursor >= m_end && !Refill())
            return false;
        const size_t rest = size_t(m_end - m_cursor);
        const auto *lf = static_cast<const char *>(std::memchr(m_cursor, '\n', rest));
        const char *limit = lf ? lf : m_end;
        const auto *cr =
            static_cast<const char *>(std::memchr(m_cursor, '\r', size_t(limit - m_cursor)));
        const char *stop = cr ? cr : limit;
        // A line is taken once its break is in the buffer, including the LF of a CR LF pair.
        const bool whole =
            (stop < m_end && (stop + 1 < m_end || *stop == '\n')) || !m_stream || m_streamEnded;
        if (!whole) {
            Refill();
            continue;
        }
        line = QByteArrayView(m_cursor, stop - m_cursor);
        ++m_line;
        m_cursor = stop;
        if (m_cursor < m_end && *m_cursor == '\r')
            ++m_cursor;
        if (m_cursor < m_end && *m_cursor == '\n' && (stop == lf || stop[0] == '\r'))
            ++m_cursor;
        return true;
    }
}

namespace {

// Where the tag that begins text ends: the index of its ">" outside quoted values, or -1.
qsizetype TagEnd(QByteArrayView text)
{
    char quote = 0;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return -1;
}

} // namespace

QByteArrayView TUnitListReader::takeToken()
{
    const QByteArrayView raw = m_rest;
    const QByteArrayView text = Trimmed(raw);
    m_rest = QByteArrayView();
    if (text.isEmpty() || text[0] != '<')
        return raw;
    // The writer's own lines hold one tag and no ">" before its end: one look for it.
    const auto *first =
        static_cast<const char *>(std::memchr(text.data(), '>', size_t(text.size())));
    if (!first || first == text.data() + text.size() - 1)
        return raw;
    if (text.startsWith("<!--")) {
        const qsizetype close = text.indexOf("-->", 4);
        if (close < 0) {
            m_markup = Markup::Comment;
            return QByteArrayView();
        }
        m_rest = text.sliced(close + 3);
        return text.first(close + 3);
    }
    // A processing instruction (the declaration, the parameters) ends at "?>" only.
    const qsizetype end = text.startsWith("<?") ? text.indexOf("?>") + 1 : TagEnd(text);
    if (end <= 0)
        return raw;
    m_rest = text.sliced(end + 1);
    return text.first(end + 1);
}

bool TUnitListReader::skipMarkup()
{
    while (m_markup != Markup::None) {
        QByteArrayView text = Trimmed(m_rest);
        m_rest = QByteArrayView();
        if (text.isEmpty() && !NextLine(text))
            return false;
        qsizetype end = -1;
        if (m_markup == Markup::Comment) {
            end = text.indexOf("-->");
            if (end >= 0)
                end += 2;
        } else if (m_markup == Markup::DoctypeSubset) {
            end = text.indexOf("]");
            if (end >= 0) {
                m_markup = Markup::Doctype;
                m_rest = text.sliced(end + 1);
                continue;
            }
        } else {
            end = text.indexOf('>');
        }
        if (end >= 0) {
            m_markup = Markup::None;
            m_rest = text.sliced(end + 1);
        }
    }
    return true;
}

bool TUnitListReader::NextContentLine(QByteArrayView &line)
{
    for (;;) {
        if (!skipMarkup())
            return false;
        if (Trimmed(m_rest).isEmpty()) {
            if (!NextLine(line))
                return false;
            if (Trimmed(line).isEmpty()) {
                if (m_blankLines++ == 0)
                    m_firstBlank = line.toByteArray();
                continue;
            }
            m_rest = line;
        }
        line = takeToken();
        const QByteArrayView tag = Trimmed(line);
        if (tag.isEmpty())
            continue; // a comment that goes on
        // An element's tag, nearly every line, is none of the markup below.
        if (tag.size() >= 2 && tag[1] != '!' && tag[1] != '?') {
            ++m_contentLines;
            return true;
        }
        // Markup that holds no element: comments, declarations and, after the document's
        // declaration and the parameters, processing instructions.
        if (tag.startsWith("<!--")) {
            if (tag.indexOf("-->", 4) < 0)
                m_markup = Markup::Comment; // goes on on the next lines
            continue;
        }
        // The document type, and any other declaration or CDATA section (text is not read).
        if (tag.startsWith("<!")) {
            const qsizetype subset = tag.indexOf('[');
            // Its internal subset may hold ">" and go on after this token, on this line or
            // later ones.
            if (tag.back() != '>' || (subset >= 0 && tag.lastIndexOf(']') < subset))
                m_markup = subset >= 0 ? Markup::DoctypeSubset : Markup::Doctype;
            continue;
        }
        if (tag.startsWith("<?") && m_contentLines >= 2)
            continue;
        ++m_contentLines;
        return true;
    }
}

void TUnitListReader::Read()
{
    if (m_stream) {
        m_cursor = m_end = m_buffer.constData();
        // The signature check and its dump look at the first bytes of the document.
        while (m_end - m_cursor < kSignatureBytes && Refill()) {
        }
        m_bytes = QByteArrayView(m_cursor, m_end - m_cursor);
        if (m_bytes.isEmpty())
            return;
        CheckSignature();
        m_bytes = QByteArrayView(); // the buffer moves on
    } else {
        if (m_bytes.isEmpty())
            return;
        CheckSignature();
        m_cursor = m_bytes.data();
        m_end = m_cursor + m_bytes.size();
    }

    QByteArrayView line;
    if (!NextContentLine(line))
        return;
    m_latin = !ContainsUtf8Label(line);
    m_root.m_utf8 = !m_latin;
    // Blank lines after the declaration count like any other.
    m_blankLines = 0;
    m_firstBlank.clear();

    QByteArray paramLine;
    qint64 paramLineNumber = 0;
    bool hasParams = false;
    if (NextContentLine(line)) {
        if (m_blankLines == 0 && line.indexOf("<?") >= 0) {
            paramLine = line.toByteArray();
            paramLineNumber = m_line;
            hasParams = true;
        } else {
            ReadElementLine(line);
        }
    }
    while (NextContentLine(line))
        ReadElementLine(line);

    if (hasParams && !m_checkOnly) {
        const qsizetype blank = paramLine.indexOf(' ');
        const QByteArrayView text =
            blank >= 0 ? QByteArrayView(paramLine).sliced(blank + 1) : QByteArrayView(paramLine);
        parseAttributes(m_root.Params(), text, paramLineNumber);
    }
}

void TUnitListReader::parseAttributes(TPropertyList &list, QByteArrayView text, qint64 line)
{
    if (!list.ParseBytes(text, m_latin, false, nullptr, m_problems != nullptr) && m_problems)
        m_problems->Add(line, TPropertyList::IllegalText(text, m_latin));
}

bool TUnitListReader::Check()
{
    m_checkOnly = true;
    try {
        Read();
    } catch (const EUnitListError &) {
        return false;
    }
    return true;
}

void TUnitListReader::ThrowNoTag(QByteArrayView raw, qint64 line, bool mayBeLast)
{
    QByteArray shown = raw.toByteArray();
    QByteArrayView rest;
    bool last = mayBeLast;
    while (last && NextLine(rest))
        last = Trimmed(rest).isEmpty();
    if (last)
        while (!shown.isEmpty() && IsSpace(shown.back()))
            shown.chop(1);
    throw EUnitListError(
        QStringLiteral("\"<\" expected (%1)!").arg(UnitListCodec::DecodeText(shown, m_latin)),
        line);
}

void TUnitListReader::ReadElementLine(QByteArrayView raw)
{
    if (m_blankLines > 0) {
        ThrowNoTag(m_firstBlank, m_line - m_blankLines, false);
    }
    const QByteArrayView line = Trimmed(raw);
    if (line.isEmpty() || line[0] != '<')
        ThrowNoTag(raw, m_line, true);
    if (m_checkOnly)
        return;
    // Every tag ends with ">" on its line: one that does not runs into the next line's tag.
    if (line.back() != '>' && m_problems)
        m_problems->Add(m_line, QStringLiteral("Tag without end: \"%1\"")
                                    .arg(UnitListCodec::DecodeText(line, m_latin)));
    const bool closing = line.size() >= 2 && line[1] == '/';
    const bool selfClosing = line.size() >= 2 && line[line.size() - 2] == '/';

    // The lagging stack step: a line changes the depth by at most one, so the element that
    // last raised the depth to this level is the parent.
    if (m_previousDepth < m_depth) {
        m_stack.emplace_back(m_parent, m_current);
        m_parent = m_current;
    } else if (m_depth < m_previousDepth) {
        if (m_stack.empty()) {
            // More closing lines than opening ones: later elements go under the root.
            m_parent = nullptr;
            m_current = m_rootHandle;
        } else {
            std::tie(m_parent, m_current) = m_stack.back();
            m_stack.pop_back();
        }
    }
    m_previousDepth = m_depth;

    if (closing) {
        --m_depth;
        return;
    }
    TUnitList *element = nullptr;
    if (!m_rootTaken) {
        element = &m_root;
    } else if (m_sink) {
        // One element at a time: its lists keep their capacity from line to line.
        element = &m_scratch;
        element->m_attributes.m_slots.clear();
        element->m_attributes.m_pool.clear();
        element->m_attributes.m_unused = 0;
    } else {
        auto *parent = static_cast<TUnitList *>(m_parent ? m_parent : m_rootHandle);
        element = parent->AddChild(std::make_unique<TUnitList>());
    }

    qsizetype delimiter = line.indexOf(' ');
    if (delimiter < 0)
        delimiter = line.indexOf('>');
    const QByteArrayView name = delimiter < 0 ? line.sliced(1) : line.sliced(1, delimiter - 1);
    const QByteArrayView attributes = delimiter < 0 ? QByteArrayView() : line.sliced(delimiter + 1);

    TPropertyList &list = element->m_attributes;
    // The element handed to a sink keeps its lists' capacity from line to line: counting the
    // pairs to reserve for would only cost.
    if (element != &m_scratch)
        list.ReserveFor(attributes, m_latin);
    parseAttributes(list, attributes, m_line);
    element->m_name = TagName(name);
    if (!selfClosing)
        ++m_depth;

    void *handle = element;
    if (m_sink)
        handle =
            m_sink->Element(*element, m_rootTaken ? (m_parent ? m_parent : m_rootHandle) : nullptr);
    if (!m_rootTaken) {
        m_rootHandle = handle;
        m_rootTaken = true;
    }
    m_current = handle;
}

QByteArray TUnitListReader::TagName(QByteArrayView raw)
{
    if (raw.endsWith('/'))
        raw.chop(1);
    QByteArray lower;
    if (IsAsciiBytes(raw)) {
        // A document uses few tag names, mostly written in lower case already: elements share
        // one buffer per name, found without making the lower-case copy.
        for (const QByteArray &known : m_names)
            if (raw == known)
                return known;
        for (const QByteArray &known : m_names)
            if (known.size() == raw.size() && raw.compare(known, Qt::CaseInsensitive) == 0)
                return known;
        lower = raw.toByteArray().toLower();
    } else {
        lower = UnitListCodec::DecodeText(raw, m_latin).toLower().toUtf8();
    }
    for (const QByteArray &known : m_names) {
        if (known == lower)
            return known;
    }
    if (m_names.size() < 64)
        m_names.push_back(lower);
    return lower;
}

void TUnitListProblems::Add(qint64 line, const QString &message)
{
    if (m_count++ == 0) {
        m_firstLine = line;
        m_firstMessage = message;
    }
}

QString TUnitListProblems::Reason() const
{
    if (m_count == 2)
        return m_firstMessage + QStringLiteral(" (and 1 more error)");
    if (m_count > 2)
        return m_firstMessage + QStringLiteral(" (and %1 more errors)").arg(m_count - 1);
    return m_firstMessage;
}

QString TUnitListProblems::Summary() const
{
    if (m_count == 0)
        return QString();
    return QStringLiteral("line %1: %2").arg(m_firstLine).arg(Reason());
}

namespace {
// The bytes of a memory stream from its position on, which then moves to the end; nothing for
// any other stream.
std::optional<QByteArrayView> TakeMemoryBytes(TStream &stream)
{
    auto *memory = dynamic_cast<TMemoryStream *>(&stream);
    if (!memory)
        return std::nullopt;
    const qint64 position = std::clamp<qint64>(memory->Position(), 0, memory->Size());
    const QByteArrayView bytes = QByteArrayView(memory->Data()).sliced(position);
    memory->Seek(0, soEnd);
    return bytes;
}
} // namespace

void TUnitList::LoadFromStream(TStream &stream, TUnitListProblems *problems)
{
    Clear();
    // A memory stream is read in place; any other stream is read in chunks.
    if (const std::optional<QByteArrayView> bytes = TakeMemoryBytes(stream)) {
        TUnitListReader(*this, *bytes, problems).Read();
        return;
    }
    TUnitListReader(*this, stream, nullptr, problems).Read();
}

void TUnitList::ReadElements(TStream &stream, TUnitListSink &sink, TUnitListProblems *problems)
{
    Clear();
    if (const std::optional<QByteArrayView> bytes = TakeMemoryBytes(stream)) {
        TUnitListReader(*this, *bytes, problems, &sink).Read();
        return;
    }
    TUnitListReader(*this, stream, &sink, problems).Read();
}

bool TUnitList::ReadsWithoutError(QByteArrayView bytes)
{
    TUnitList scratch;
    return TUnitListReader(scratch, bytes).Check();
}
