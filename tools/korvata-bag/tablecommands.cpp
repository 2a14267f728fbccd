// SPDX-License-Identifier: MIT
// korvata-bag table IN.csv OUT.ADB  and  korvata-bag dump BAG TABLE.
#include "commands.h"

#include "tablecsv.h"
#include "toolmessages.h"

#include "baggage/baggage.h"
#include "tables/atable.h"
#include "util/commandline.h"

#include <cstdio>

// Converts between CSV text and course tables: RunTable builds a table from a CSV file, RunDump
// prints a table of a baggage as CSV. Both let TCommandLine check for exactly two positional
// arguments and return 0 when Parse answers false, the case of a help request. The conversion
// itself is in TableCsv, and its exceptions pass through to main.
int RunTable(const QStringList &args)
{
    TCommandLine line(QStringLiteral("korvata-bag table IN.csv OUT.ADB"),
                      QStringLiteral("Builds the course table OUT.ADB (and its memo file OUT.AMB "
                                     "when a column holds memo data) from the CSV file IN.csv; "
                                     "see tablecsv.h for the form. The old files stay on any "
                                     "failure."));
    if (!line.Parse(args, 2, 2))
        return 0;
    TableCsv::Import(line.Positional()[0], line.Positional()[1]);
    return 0;
}

int RunDump(const QStringList &args)
{
    TCommandLine line(QStringLiteral("korvata-bag dump BAG TABLE"),
                      QStringLiteral("Writes the table TABLE of the baggage BAG as CSV (the form "
                                     "that \"table\" reads) to standard output."));
    if (!line.Parse(args, 2, 2))
        return 0;
    const QStringList &positional = line.Positional();
    const ToolMessages messages;
    // Declared before the table, which holds a pointer to it, so that it is destroyed after the
    // table.
    TBaggage baggage;
    baggage.Initialize(QStringLiteral("/BAG=") + positional[0]);
    TATable table(&baggage);
    table.SetTableName(positional[1]);
    table.Open();
    // Open does not report a missing table by itself here; Active tells whether it worked.
    if (!table.Active()) {
        std::fprintf(stderr, "korvata-bag: no table %s in %s\n", qPrintable(table.TableName()),
                     qPrintable(positional[0]));
        return 1;
    }
    // The whole CSV is built before the first byte is written, so a failure in Export leaves
    // standard output empty.
    WriteStandardOutput(TableCsv::Export(table));
    return 0;
}
