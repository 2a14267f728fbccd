// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class TArchiveFingerprint;
struct TDeflatedEntry;

// The name of the plan in an archive entry: the entry's name without ".xml".
QString PlanNameOf(const QString &entryName);

// The plans a command that rewrites plans of an archive works on: those named by its --plan
// options (names without ".xml", without case), or every plan when none is named.
class TPlanSelection
{
public:
    explicit TPlanSelection(QStringList names) : m_names(std::move(names)) {}

    bool IsSelected(const QString &entryName) const;
    // Why the names do not each name one plan of the archive ("NAME: no such plan in ARCHIVE",
    // "NAME: the name is held by entries 2, 5 of ARCHIVE; nothing was written"), or an empty
    // text. plans: the entry name and the index of the entry of every plan, in archive order.
    QString Problem(const std::vector<std::pair<QString, int>> &plans,
                    const QString &archive) const;

private:
    QStringList m_names;
};

// Names the plans left as they were because their reading reported an error, on standard
// error; true when there was one.
bool ReportUnsavedPlans(const QStringList &plans);

// With KORVATA_EDIT_PAUSE set, the command stops between reading and writing: it says so on
// standard error ("COMMAND: paused before writing") and goes on when a line (or the end)
// arrives on standard input. Tests change the archive in that gap.
void PauseBeforeWritingForTests(const QString &command);

// Writes the rewritten entries: into the archive itself (replaced safely, a backup kept) when
// output is empty, else into a copy of it at output. Raises EArchiveChanged when the archive is
// no longer the version that was read, EStreamError when writing fails; nothing is lost then.
void WriteRewrittenArchive(const QString &archive, const QString &output,
                           const std::vector<TDeflatedEntry> &entries,
                           const TArchiveFingerprint &read);
