// SPDX-License-Identifier: MIT
#include "commandsupport/planselection.h"

#include "archive/archivefingerprint.h"
#include "archive/deflatedentry.h"
#include "archive/planarchivewriter.h"
#include "commandsupport/commandchecks.h"

#include <algorithm>
#include <cstdio>

// Matches an archive's entries with plan names given on the command line, and hands rewritten
// entries to the archive writer. Names are compared through PlanNameOf, without the ending and
// without case. IsSelected accepts every entry of a given name, so a name stands for a single plan
// only once Problem has returned an empty text.
QString PlanNameOf(const QString &entryName)
{
    QString name = entryName;
    if (name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
        name.chop(4);
    return name;
}

bool TPlanSelection::IsSelected(const QString &entryName) const
{
    const QString name = PlanNameOf(entryName);
    return m_names.isEmpty() || std::any_of(m_names.begin(), m_names.end(), [&](const QString &p) {
               return p.compare(name, Qt::CaseInsensitive) == 0;
           });
}

QString TPlanSelection::Problem(const std::vector<std::pair<QString, int>> &plans,
                                const QString &archive) const
{
    // The first name at fault decides. If entries with index 1 and 4 both hold the name, the text
    // lists them as "2, 5", because places are counted from 1.
    for (const QString &p : m_names) {
        QStringList entries; // the entries of that name, by their place in the archive
        for (const auto &[entryName, entryIndex] : plans)
            if (PlanNameOf(entryName).compare(p, Qt::CaseInsensitive) == 0)
                entries << QString::number(entryIndex + 1);
        if (entries.isEmpty())
            return QStringLiteral("%1: no such plan in %2").arg(p, archive);
        // A name held by several entries does not say which plan is meant.
        if (entries.size() > 1)
            return QStringLiteral("%1: the name is held by entries %2 of %3; nothing was written")
                .arg(p, entries.join(QStringLiteral(", ")), archive);
    }
    return QString();
}

bool ReportUnsavedPlans(const QStringList &plans)
{
    for (const QString &plan : plans)
        PrintErrorLine(QStringLiteral("%1: reading it reported an error; its entry is left as it "
                                      "was")
                           .arg(plan));
    return !plans.isEmpty();
}

void PauseBeforeWritingForTests(const QString &command)
{
    // A variable set to an empty value counts as not set.
    if (qEnvironmentVariableIsEmpty("KORVATA_EDIT_PAUSE"))
        return;
    PrintErrorLine(QStringLiteral("%1: paused before writing").arg(command));
    // At most 15 characters are taken, so a longer line ends the wait too and leaves its rest
    // unread.
    char line[16];
    (void)std::fgets(line, sizeof line, stdin);
}

void WriteRewrittenArchive(const QString &archive, const QString &output,
                           const std::vector<TDeflatedEntry> &entries,
                           const TArchiveFingerprint &read)
{
    // Both ways pass the fingerprint taken at reading, which lets the writer notice that the
    // archive has changed since.
    if (output.isEmpty())
        TPlanArchiveWriter::ReplaceEntries(archive, entries, &read);
    else
        TPlanArchiveWriter::WriteCopy(archive, output, entries, &read);
}
