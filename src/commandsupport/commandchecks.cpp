// SPDX-License-Identifier: MIT
#include "commandsupport/commandchecks.h"
#include "commandsupport/progressline.h"

#include "document/celltexts.h"
#include "document/designerdocument.h"

#include "baggage/baggage.h"
#include "util/errors.h"
#include "util/regularfile.h"
#include "util/textutils.h"

#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
// Whether an item of the command line is one the dispatch opens, by its ending.
bool HasKnownEnding(const QString &item)
{
    for (const char *ending : {".bag", ".zip", ".xml"})
        if (item.endsWith(QLatin1String(ending), Qt::CaseInsensitive))
            return true;
    return false;
}

// Why the item cannot be opened, or an empty text. A course may be a comma-separated list of
// baggages, and a baggage may be an address on a web server.
QString ItemProblem(const QString &item)
{
    // CheckDispatchFiles relies on this test: for an item without a known ending the text is never
    // empty.
    if (!HasKnownEnding(item))
        return QStringLiteral("\"%1\" is not a course (.bag), plan archive (.zip) or plan "
                              "document (.xml)")
            .arg(item);
    const bool isCourse = item.endsWith(QLatin1String(".bag"), Qt::CaseInsensitive);
    // A file that exists under the whole name wins, so a comma in a file name does not split it.
    // Otherwise "a.bag,b.bag" is checked element by element, and the first local element with a
    // problem decides.
    if (isCourse && !QFileInfo::exists(item) && item.contains(QLatin1Char(','))) {
        for (const QString &element : SplitCommaText(item))
            if (!TBaggage::IsHttpUrl(element) && !TBaggage::IsHttpBagUrl(element))
                if (const QString problem = InputFileProblem(element); !problem.isEmpty())
                    return problem;
        return {};
    }
    // An address is accepted here without being contacted. This holds for courses only: an address
    // ending in ".zip" goes on to the check for local files.
    if (isCourse && (TBaggage::IsHttpUrl(item) || TBaggage::IsHttpBagUrl(item)))
        return {};
    return InputFileProblem(item);
}
} // namespace

QString InputFileProblem(const QString &path)
{
    // QFileInfo::exists follows symbolic links, so a link whose target is gone is reported as
    // missing too.
    if (!QFileInfo::exists(path))
        return QStringLiteral("\"%1\": %2")
            .arg(path, QString::fromLocal8Bit(std::strerror(ENOENT)));
    if (const QString reason = NonRegularFileReason(path); !reason.isEmpty())
        return QStringLiteral("\"%1\": %2").arg(path, reason);
    return {};
}

bool FlushStandardOutput(QString *reason)
{
    // Cleared so that an old, unrelated error is not named as the reason. The stream's error flag
    // may stem from an earlier write while this flush succeeds; errno then stays 0 and EIO is
    // named instead.
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    if (reason)
        *reason = QString::fromLocal8Bit(std::strerror(errno ? errno : EIO));
    return false;
}

void PrintErrorLine(const QString &text)
{
    // The progress line has no line end of its own, so without this the message would start in the
    // middle of it.
    TProgressLine::ClearShown();
    std::fprintf(stderr, "%s\n", ShortenQuotedInput(text).toUtf8().constData());
    std::fflush(stderr);
}

std::optional<int> CheckDispatchFiles(const QString &command, const QStringList &files,
                                      const QString &output)
{
    const auto fail = [&command](const QString &text) {
        PrintErrorLine(command + QStringLiteral(": ") + text);
    };
    // The dispatch opens the first item with a known ending; it must be readable, and the
    // items it passes over are named.
    qsizetype opened = -1;
    // For "a.zip b.txt" the archive is chosen, b.txt is named as left out and the command goes on;
    // for "b.txt a.zip" the loop ends with 1 at b.txt.
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString &item = files[i];
        if (opened < 0 && HasKnownEnding(item)) {
            opened = i;
            continue;
        }
        if (opened < 0) {
            fail(ItemProblem(item));
            return 1;
        }
        fail(QStringLiteral("only the first file is opened; \"%1\" is left out").arg(item));
    }
    // Only an empty list gets here, as an unknown item ahead of the chosen one has already
    // returned; no message is printed.
    if (opened < 0)
        return 1;
    if (const QString problem = ItemProblem(files[opened]); !problem.isEmpty()) {
        fail(problem);
        return 1;
    }
    if (!output.isEmpty()) {
        try {
            // The output is checked against the whole list, including the items that are left out.
            // A refusal comes as an exception.
            CheckOutputFile(output, files);
        } catch (const Exception &e) {
            fail(e.message());
            return 1;
        }
    }
    return std::nullopt;
}

bool CheckOutputIsNoInput(const QString &command, const TReadFiles &readFiles,
                          const QString &output)
{
    if (output.isEmpty())
        return true;
    try {
        readFiles.CheckOutput(output);
    } catch (const Exception &e) {
        PrintErrorLine(command + QStringLiteral(": ") + e.message());
        return false;
    }
    return true;
}

void AddGroupOption(TCommandLine &line)
{
    line.AddOption({QStringLiteral("group")},
                   QStringLiteral("Groups the plans of an archive by courses (default) or by "
                                  "users."),
                   QStringLiteral("courses|users"));
}

int GroupModeOption(const TCommandLine &line)
{
    if (!line.IsSet(QStringLiteral("group")))
        return 2;
    const QString mode = line.Value(QStringLiteral("group"));
    // The comparison minds case: "Courses" is refused.
    if (mode == QLatin1String("courses"))
        return 2;
    if (mode == QLatin1String("users"))
        return 1;
    // Fail must leave by an exception, since no value is returned after it.
    line.Fail(QStringLiteral("--group takes courses or users"));
}

bool OpenForReport(TDesignerDocument &doc, TCellTexts &cells, const QStringList &files,
                   int groupMode)
{
    return OpenForReport(doc, cells, files, groupMode, nullptr);
}

bool OpenForReport(TDesignerDocument &doc, TCellTexts &cells, const QStringList &files,
                   int groupMode, QString *failure)
{
    // Connected before the files are opened, so that a request emitted during opening is served.
    // Each call adds a connection, so a second call on the same doc would set the headers up twice
    // per request.
    QObject::connect(&doc, &TDesignerDocument::columnsSetupRequested,
                     [&cells] { cells.SetupHeaders(); });
    try {
        doc.OpenCommandFiles(files);
        // Mode 0 means the document is not grouped, and it stays so; otherwise the tree is
        // regrouped only when the mode differs.
        if (doc.GroupMode() != 0 && doc.GroupMode() != groupMode)
            doc.GroupTree(groupMode);
    } catch (const EAbort &) {
        // EAbort is caught ahead of Exception and ends quietly: nothing is printed and failure
        // keeps what it held.
        return false;
    } catch (const Exception &e) {
        // With a null failure, as the shorter overload passes, the text is printed at once.
        if (failure)
            *failure = e.message();
        else
            PrintErrorLine(e.message());
        return false;
    }
    // A plan whose reading reported an error (the message is shown) lacks what was skipped: a
    // report of it would be wrong.
    return doc.ErrorCount() == 0 &&
           std::none_of(doc.Plans().begin(), doc.Plans().end(),
                        [](const TPlanRecord &plan) { return !plan.readError.isEmpty(); });
}
