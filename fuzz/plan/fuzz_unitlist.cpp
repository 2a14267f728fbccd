// SPDX-License-Identifier: MIT
// Arbitrary bytes through the unit list reader and the binary property list reader: each gives
// a document (or list) or one of the reader's errors. What was read is written again and must
// read back equal.

#include "plan/propertylist.h"
#include "plan/unitlist.h"
#include "util/messageservice.h"
#include "util/stream.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Names the writer can put back unchanged: not empty, no characters that end a tag, a name or
// a line.
bool PlainName(QByteArrayView name)
{
    if (name.isEmpty())
        return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || c == '<' || c == '>' || c == '/' || c == '?' || c == '=' || c == '"')
            return false;
    }
    return true;
}

bool PlainNames(const TUnitList &doc)
{
    bool plain = true;
    auto listPlain = [](const TPropertyList &list) {
        for (int i = 0; i < list.Count(); ++i) {
            if (!PlainName(list.NameUtf8(i)))
                return false;
        }
        return true;
    };
    plain = listPlain(doc.Params());
    doc.ForEach([&](const TUnitList &e, int) {
        plain = plain && PlainName(e.NameUtf8()) && listPlain(e.Attributes());
    });
    return plain;
}

int g_messages = 0; // messages shown so far

void CheckDocument(const QByteArray &bytes)
{
    TUnitList doc;
    const int before = g_messages;
    try {
        TMemoryStream stream(bytes);
        doc.LoadFromStream(stream);
    } catch (const EUnitListError &) {
        return;
    }
    // Gathering what the reader skips reads the same document, shows nothing, and gathers
    // something whenever reading without gathering showed a message.
    {
        const int shown = g_messages - before;
        TUnitList gathered;
        TUnitListProblems problems;
        TMemoryStream stream(bytes);
        gathered.LoadFromStream(stream, &problems);
        if (!(gathered == doc) || g_messages != before + shown || (shown > 0 && problems.IsEmpty()))
            std::abort();
    }
    // Only names that the writer can put back unchanged read back as they were.
    if (!PlainNames(doc))
        return;
    const QByteArray written = doc.SaveToBytes();
    // Characters that an ISO-8859-1 document cannot hold (read from Windows-1252 bytes or from
    // character references) make the writer take UTF-8: the same content in the other form.
    if (written.startsWith("\xEF\xBB\xBF"))
        doc.SetUtf8(true);
    TUnitList again;
    TMemoryStream stream(written);
    again.LoadFromStream(stream);
    if (!(again == doc))
        std::abort();
}

void CheckPropertyList(const QByteArray &bytes)
{
    TPropertyList list;
    try {
        TMemoryStream stream(bytes);
        list.LoadFromStream(stream);
    } catch (const EStreamError &) {
        return;
    }
    TMemoryStream written;
    list.SaveToStream(written);
    written.SetPosition(0);
    TPropertyList again;
    again.LoadFromStream(written);
    if (!(again == list))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool silenced = [] {
        MessageService::setHandler([](const MessageRequest &) {
            ++g_messages;
            return mbOK;
        });
        return true;
    }();
    (void)silenced;
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    CheckDocument(bytes);
    CheckPropertyList(bytes);
    return 0;
}
