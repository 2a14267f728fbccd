// SPDX-License-Identifier: MIT
// The writer of the unit list dialect: the whole document is built in one buffer (CR LF line
// ends, no indentation) and handed to the stream at once.

#include "plan/unitlist.h"
#include "plan/unitlistcodec.h"
#include "util/stream.h"

#include <algorithm>

class TUnitListWriter
{
public:
    explicit TUnitListWriter(const TUnitList &root) : m_root(root) {}

    // Appends the document to out in the root's encoding; falls back to UTF-8 when a
    // character has no ISO-8859-1 form. The size is counted first, so the bytes are
    // written once into a buffer of their exact size.
    void AppendTo(QByteArray &out) const;

private:
    template<class Sink> bool WriteDocument(Sink &sink, bool latin) const;
    template<class Sink> bool WriteList(Sink &sink, const TPropertyList &list, bool latin) const;
    template<class Sink> bool OpenElement(Sink &sink, const TUnitList &element, bool latin) const;
    template<class Sink> bool CloseElement(Sink &sink, const TUnitList &element, bool latin) const;
    template<class Sink> bool PutName(Sink &sink, const QByteArray &name, bool latin) const;

    const TUnitList &m_root;
};

namespace {

// The name in lower case; names already in lower-case ASCII (the usual case) stay shared.
QByteArray LowerName(const QByteArray &name)
{
    bool ascii = true;
    bool lower = true;
    for (const char c : name) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        lower = lower && !(c >= 'A' && c <= 'Z');
    }
    if (ascii)
        return lower ? name : name.toLower();
    return QString::fromUtf8(name).toLower().toUtf8();
}

} // namespace

void TUnitListWriter::AppendTo(QByteArray &out) const
{
    bool latin = !m_root.m_utf8;
    UnitListCodec::CountingSink counter;
    if (!WriteDocument(counter, latin)) {
        latin = false;
        counter = {};
        WriteDocument(counter, latin);
    }
    const qsizetype start = out.size();
    out.resize(start + counter.size);
    UnitListCodec::BufferSink buffer{out.data() + start};
    WriteDocument(buffer, latin);
}

template<class Sink> bool TUnitListWriter::WriteDocument(Sink &sink, bool latin) const
{
    if (latin)
        sink.Put(QByteArrayView("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"));
    else
        sink.Put(QByteArrayView("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    const TPropertyList &params = m_root.Params();
    if (!params.IsEmpty()) {
        sink.Put(QByteArrayView("<?params"));
        if (!WriteList(sink, params, latin))
            return false;
        sink.Put(QByteArrayView("?>\r\n"));
    }

    // Depth-first without recursion: each frame is an open element and its next child.
    std::vector<std::pair<const TUnitList *, size_t>> stack;
    if (!OpenElement(sink, m_root, latin))
        return false;
    if (!m_root.m_children.empty() || !m_root.m_text.isEmpty())
        stack.emplace_back(&m_root, 0);
    while (!stack.empty()) {
        auto &[element, next] = stack.back();
        if (next < element->m_children.size()) {
            const TUnitList &child = *element->m_children[next++];
            if (!OpenElement(sink, child, latin))
                return false;
            if (!child.m_children.empty() || !child.m_text.isEmpty())
                stack.emplace_back(&child, 0);
            continue;
        }
        if (!CloseElement(sink, *element, latin))
            return false;
        stack.pop_back();
    }
    return true;
}

template<class Sink>
bool TUnitListWriter::WriteList(Sink &sink, const TPropertyList &list, bool latin) const
{
    for (int i = 0; i < list.Count(); ++i) {
        sink.Put(' ');
        if (!UnitListCodec::PutPlain(sink, list.NameUtf8(i), latin))
            return false;
        sink.Put(QByteArrayView("=\""));
        if (!UnitListCodec::PutEscaped(sink, list.ValueUtf8(i), latin))
            return false;
        sink.Put('"');
    }
    return true;
}

// Writes the tag line; returns false on an unencodable character. A childless element
// without text is complete with it ("/>").
template<class Sink>
bool TUnitListWriter::OpenElement(Sink &sink, const TUnitList &element, bool latin) const
{
    sink.Put('<');
    if (!PutName(sink, element.m_name, latin) || !WriteList(sink, element.m_attributes, latin))
        return false;
    if (element.m_children.empty() && element.m_text.isEmpty())
        sink.Put(QByteArrayView("/>\r\n"));
    else
        sink.Put(QByteArrayView(">\r\n"));
    return true;
}

template<class Sink>
bool TUnitListWriter::CloseElement(Sink &sink, const TUnitList &element, bool latin) const
{
    if (!element.m_text.isEmpty()) {
        if (!UnitListCodec::PutPlain(sink, element.m_text, latin))
            return false;
        sink.Put(QByteArrayView("\r\n"));
    }
    sink.Put(QByteArrayView("</"));
    if (!PutName(sink, element.m_name, latin))
        return false;
    sink.Put(QByteArrayView(">\r\n"));
    return true;
}

template<class Sink>
bool TUnitListWriter::PutName(Sink &sink, const QByteArray &name, bool latin) const
{
    return UnitListCodec::PutPlain(sink, LowerName(name), latin);
}

void TUnitList::SaveToStream(TStream &stream) const
{
    // Appending at the end of a memory stream builds the document in its buffer directly.
    if (auto *memory = dynamic_cast<TMemoryStream *>(&stream)) {
        if (memory->Position() == memory->Size()) {
            TUnitListWriter(*this).AppendTo(memory->Data());
            memory->Seek(0, soEnd);
            return;
        }
    }
    const QByteArray bytes = SaveToBytes();
    stream.WriteBuffer(bytes.constData(), bytes.size());
}

QByteArray TUnitList::SaveToBytes() const
{
    QByteArray bytes;
    TUnitListWriter(*this).AppendTo(bytes);
    return bytes;
}
