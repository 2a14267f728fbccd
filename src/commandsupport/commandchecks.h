// SPDX-License-Identifier: MIT
#pragma once

#include "util/commandline.h"

#include <QString>
#include <QStringList>
#include <optional>

// Why a command cannot read the file at path ("\"PATH\": No such file or directory", "\"PATH\":
// Is a directory"), or an empty text when it is a regular file.
QString InputFileProblem(const QString &path);
// Flushes standard output; false (with the system's reason in reason) when anything written to
// it was lost.
bool FlushStandardOutput(QString *reason);

// Prints a line to standard error.
void PrintErrorLine(const QString &text);

// Reads a command's options with parse, which returns the exit code to end with or nothing to go
// on; bad usage (EUsage) is printed as "COMMAND: ..." and ends the command with 2.
template<typename Parse>
std::optional<int> ParseCommandOptions(const QString &command, Parse &&parse)
{
    try {
        return parse();
    } catch (const EUsage &e) {
        PrintErrorLine(command + QStringLiteral(": ") + e.message());
        return 2;
    }
}

// The --group option of the commands that open plan archives: their plans grouped by courses
// (group mode 2, the default) or by users (1). GroupModeOption fails the line on another value.
void AddGroupOption(TCommandLine &line);
int GroupModeOption(const TCommandLine &line);

// Checks the files of a command that opens them as the window's dispatch does: the first item
// with a known ending (".bag", ".zip", ".xml") is opened and must be readable (a course may be a
// comma-separated list of baggages or an address on a web server), items before it are errors
// and items after it are named as left out; output, when given, must be a file that may be
// written and is none of the inputs. Problems go to standard error as "COMMAND: ...". Returns
// the exit code to end with (1), or nothing when the command may go on.
std::optional<int> CheckDispatchFiles(const QString &command, const QStringList &files,
                                      const QString &output);

class TReadFiles;

// Whether output, when given, is none of the files the command read (the courses and core
// archives opened through plans included); the refusal goes to standard error as
// "COMMAND: ...". Called after opening, before anything is written.
bool CheckOutputIsNoInput(const QString &command, const TReadFiles &readFiles,
                          const QString &output);

class TCellTexts;
class TDesignerDocument;

// Opens the files the way the export does and groups an archive's plans by groupMode (2
// courses, 1 users); the column headers of cells (not owned, outliving doc) are set up whenever
// the document asks. False when opening failed or showed an error; the error is on standard
// error then.
bool OpenForReport(TDesignerDocument &doc, TCellTexts &cells, const QStringList &files,
                   int groupMode);
// The same, with the text of a failure that raised an exception put in failure (when not null)
// instead of on standard error, for a caller that shows it later.
bool OpenForReport(TDesignerDocument &doc, TCellTexts &cells, const QStringList &files,
                   int groupMode, QString *failure);
