// SPDX-License-Identifier: MIT
// The reader of the unit list dialect: one pass over the document's bytes, line by line; tag
// names are interned, attribute text is parsed straight into each element's property list.

#include "plan/unitlist.h"
#include "plan/unitlistcodec.h"
#include "util/stream.h"
#include "util/textutils.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

using UnitListCodec::IsSpace;

class TUnitListReader
{
public:
    TUnitListReader(TUnitList &root, QByteArrayView bytes) : m_root(root), m_bytes(bytes) {}
    void Read();
    // Walks the document as Read does, checking without building; true when Read would raise
    // nothing.
    bool Check();

private:
    void CheckSignature() const;
    bool NextLine(QByteArrayView &line);
    void ReadElementLine(QByteArrayView line);
    QByteArray TagName(QByteArrayView raw);

    TUnitList &m_root;
    QByteArrayView m_bytes;
    const char *m_cursor = nullptr;
    const char *m_end = nullptr;
    bool m_latin = true;

    // Depth bookkeeping of the element lines.
    qint64 m_depth = 0;
    qint64 m_previousDepth = 0;
    TUnitList *m_current = nullptr; // not owned
    TUnitList *m_parent = nullptr;  // not owned; none means the root
    bool m_rootTaken = false;
    std::vector<std::pair<TUnitList *, TUnitList *>> m_stack; // (parent, current), not owned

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
    throw EUnitListError(QStringLiteral("\"<?\" expected!\r\r") + dump);
}

bool TUnitListReader::NextLine(QByteArrayView &line)
{
    if (m_cursor >= m_end)
        return false;
    const size_t rest = size_t(m_end - m_cursor);
    const auto *lf = static_cast<const char *>(std::memchr(m_cursor, '\n', rest));
    const char *limit = lf ? lf : m_end;
    const auto *cr =
        static_cast<const char *>(std::memchr(m_cursor, '\r', size_t(limit - m_cursor)));
    const char *stop = cr ? cr : limit;
    line = QByteArrayView(m_cursor, stop - m_cursor);
    m_cursor = stop;
    if (m_cursor < m_end && *m_cursor == '\r')
        ++m_cursor;
    if (m_cursor < m_end && *m_cursor == '\n' && (stop == lf || stop[0] == '\r'))
        ++m_cursor;
    return true;
}

void TUnitListReader::Read()
{
    if (m_bytes.isEmpty())
        return;
    CheckSignature();

    qsizetype size = m_bytes.size();
    while (size > 0 && IsSpace(m_bytes[size - 1]))
        --size;
    m_cursor = m_bytes.data();
    m_end = m_cursor + size;

    QByteArrayView line;
    if (!NextLine(line))
        return;
    m_latin = !ContainsUtf8Label(line);
    m_root.m_utf8 = !m_latin;

    QByteArrayView paramLine;
    bool hasParams = false;
    if (NextLine(line)) {
        if (line.indexOf("<?") >= 0) {
            paramLine = line;
            hasParams = true;
        } else {
            ReadElementLine(line);
        }
    }
    while (NextLine(line))
        ReadElementLine(line);

    if (hasParams && !m_checkOnly) {
        const qsizetype blank = paramLine.indexOf(' ');
        const QByteArrayView text = blank >= 0 ? paramLine.sliced(blank + 1) : paramLine;
        m_root.Params().ParseBytes(text, m_latin, false, nullptr);
    }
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

void TUnitListReader::ReadElementLine(QByteArrayView raw)
{
    const QByteArrayView line = Trimmed(raw);
    if (line.isEmpty() || line[0] != '<') {
        throw EUnitListError(
            QStringLiteral("\"<\" expected (%1)!").arg(UnitListCodec::DecodeText(raw, m_latin)));
    }
    if (m_checkOnly)
        return;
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
            m_current = &m_root;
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
    if (!m_rootTaken) {
        m_current = &m_root;
        m_rootTaken = true;
    } else {
        TUnitList *parent = m_parent ? m_parent : &m_root;
        m_current = parent->AddChild(std::make_unique<TUnitList>());
    }

    qsizetype delimiter = line.indexOf(' ');
    if (delimiter < 0)
        delimiter = line.indexOf('>');
    const QByteArrayView name = delimiter < 0 ? line.sliced(1) : line.sliced(1, delimiter - 1);
    const QByteArrayView attributes = delimiter < 0 ? QByteArrayView() : line.sliced(delimiter + 1);

    TPropertyList &list = m_current->m_attributes;
    list.ReserveFor(attributes, m_latin);
    list.ParseBytes(attributes, m_latin, false, nullptr);
    m_current->m_name = TagName(name);
    if (!selfClosing)
        ++m_depth;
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

void TUnitList::LoadFromStream(TStream &stream)
{
    Clear();
    // A memory stream is read in place; any other stream is read into memory first.
    QByteArray owned;
    QByteArrayView bytes;
    if (auto *memory = dynamic_cast<TMemoryStream *>(&stream)) {
        const qint64 position = std::clamp<qint64>(memory->Position(), 0, memory->Size());
        bytes = QByteArrayView(memory->Data()).sliced(position);
        memory->Seek(0, soEnd);
    } else {
        owned = stream.ReadAll();
        bytes = owned;
    }
    TUnitListReader(*this, bytes).Read();
}

bool TUnitList::ReadsWithoutError(QByteArrayView bytes)
{
    TUnitList scratch;
    return TUnitListReader(scratch, bytes).Check();
}
