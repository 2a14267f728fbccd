// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the baggage reader: the location word, header and directory
// reading, and opening the bytes as a baggage held in memory whose items are then read to
// their end (reads must stay inside the bytes).
#include "baggage/baggage.h"
#include "util/errors.h"
#include "util/messageservice.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static TBaggage baggage;
    static const bool quiet = [] {
        MessageService::setHandler([](const MessageRequest &) { return mbOK; });
        return true;
    }();
    (void)quiet;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    TMemoryStream probe(bytes);
    TBaggage::GetBaggageLocation(probe, true);

    TMemoryStream stream(bytes);
    TBagObject bag(bkMemory, QString());
    qint32 continuation = 0;
    qint64 lowest = 0;
    qint64 highest = 0;
    try {
        TBaggage::ReadDirectory(bag, stream, continuation, false, lowest, highest);
    } catch (const Exception &) {
    }

    baggage.Clear();
    baggage.SetRaiseErrors(false); // items beyond the end are reported, the baggage still opens
    try {
        TMemoryStream source(bytes);
        baggage.Open(QString(), &source);
        if (baggage.Objects().Count() == 1) {
            const TBagObject *opened = baggage.Objects()[0];
            char buffer[4096];
            const size_t limit = std::min<size_t>(opened->Entries.size(), 64);
            for (size_t i = 0; i < limit; ++i) {
                // Only names that find an entry: others would open files of that name.
                const QString name = opened->Entries[i].Name();
                int index = -1;
                if (name.contains(QChar(0)) || !baggage.Lookup(name, index))
                    continue;
                auto item = baggage.CreateStream(name, i % 2 ? TBaggageStreamOption::ReadPaged
                                                             : TBaggageStreamOptions());
                while (item->Read(buffer, sizeof buffer) > 0) {
                }
            }
        }
    } catch (const Exception &) {
    }
    return 0;
}
