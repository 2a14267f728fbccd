// SPDX-License-Identifier: MIT
// Fuzz entry point: opens a table from the input and reads every field of every record with
// every get operation, then looks up a few keys. Input: a little-endian 16-bit length n, n bytes
// of table file, and the rest as the memo file.
#include "tables/atable.h"

#include <cstdint>
#include <cstring>

namespace {

class MemoryTable : public TATable
{
public:
    MemoryTable(QByteArray table, QByteArray memo)
        : m_table(std::move(table)), m_memo(std::move(memo))
    {
    }

protected:
    bool TableExists(const QString &) const override { return true; }
    std::unique_ptr<TStream> OpenStream(const QString &path) override
    {
        return std::make_unique<TMemoryStream>(path.endsWith(QLatin1String(".AMB")) ? m_memo
                                                                                    : m_table);
    }

private:
    QByteArray m_table, m_memo;
};

template<typename F> void Try(F &&f)
{
    try {
        f();
    } catch (const Exception &) {
    }
}

void ReadAll(TAField &field)
{
    Try([&] { field.GetAsBoolean(); });
    Try([&] { field.GetAsDateTime(); });
    Try([&] { field.GetAsFloat(); });
    Try([&] { field.GetAsInteger(); });
    Try([&] { field.GetAsString(); });
    Try([&] { field.GetAsWideString(); });
    Try([&] { field.GetBlobStream(); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    size_t tableSize = size;
    size_t start = 0;
    if (size >= 2) {
        tableSize = std::min<size_t>(size - 2, size_t(data[0]) | size_t(data[1]) << 8);
        start = 2;
    }
    MemoryTable table(
        QByteArray(reinterpret_cast<const char *>(data + start), qsizetype(tableSize)),
        QByteArray(reinterpret_cast<const char *>(data + start + tableSize),
                   qsizetype(size - start - tableSize)));
    table.SetTableName(QStringLiteral("FUZZ"));
    try {
        table.Open();
    } catch (const Exception &) {
        return 0;
    }
    int records = 0;
    for (table.First(); !table.Eof() && records < 256; table.Next(), ++records)
        for (int i = 0; i < table.FieldCount(); ++i)
            ReadAll(table.Field(i));
    for (const auto &keys :
         {std::vector<TKeyValue>{0}, std::vector<TKeyValue>{1, 1}, std::vector<TKeyValue>{"a"},
          std::vector<TKeyValue>{QStringLiteral("\u00e9")}, std::vector<TKeyValue>{'b', 2.5},
          std::vector<TKeyValue>{1.5}}) {
        Try([&] {
            table.GotoKey(keys, false);
            for (int i = 0; i < table.FieldCount(); ++i)
                ReadAll(table.Field(i));
        });
    }
    return 0;
}
