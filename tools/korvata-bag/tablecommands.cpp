// korvata-bag table IN.csv OUT.ADB  and  korvata-bag dump BAG TABLE.
#include "commands.h"

#include "tablecsv.h"
#include "toolmessages.h"

#include "baggage/baggage.h"
#include "tables/atable.h"

#include <cstdio>

int RunTable(const QStringList &args)
{
    if (args.size() != 2) {
        std::fputs("usage: korvata-bag table IN.csv OUT.ADB\n", stderr);
        return 2;
    }
    TableCsv::Import(args[0], args[1]);
    return 0;
}

int RunDump(const QStringList &args)
{
    if (args.size() != 2) {
        std::fputs("usage: korvata-bag dump BAG TABLE\n", stderr);
        return 2;
    }
    const ToolMessages messages;
    Baggage().Initialize(QStringLiteral("/BAG=") + args[0]);
    TATable table;
    table.SetTableName(args[1]);
    table.Open();
    if (!table.Active()) {
        std::fprintf(stderr, "korvata-bag: no table %s in %s\n", qPrintable(table.TableName()),
                     qPrintable(args[0]));
        return 1;
    }
    const QByteArray csv = TableCsv::Export(table);
    std::fwrite(csv.constData(), 1, size_t(csv.size()), stdout);
    return 0;
}
