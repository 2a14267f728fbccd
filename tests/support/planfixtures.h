// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <ostream>
#include <utility>
#include <vector>

class TPlanNode;
class TDesignerDocument;

// Readable QString output in test failures.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace apptest {

// The fields of one CSV line (RFC 4180 quoting).
QStringList CsvFields(const QString &line);

using Entries = std::vector<std::pair<QString, QByteArray>>;

// A plan document: the declaration, a params line (when not empty) and the element lines.
QByteArray PlanXml(const QString &params, const QStringList &elementLines);
// A plan of one learner with one folder of exercises scored by the given sums.
QByteArray LearnerPlan(const QString &user, const QString &first, const QString &last,
                       const QString &course, const std::vector<int> &scores,
                       const QString &extra = QString());

// A plan of one learner: one folder of exercises given as (ID, score); a score of -1 leaves the
// exercise undone.
QByteArray ScoredPlan(const QString &user, const QString &course, const QString &folder,
                      int folderId, const std::vector<std::pair<int, int>> &exercises);

// Two learners of one French course: anna with two exercises (80, 60), bob with one (90).
Entries TwoFrenchLearners();

// Writes a zip archive with the entries, compressed.
void WriteZip(const QString &path, const Entries &entries);
// The entries of a zip archive: name and uncompressed bytes, in archive order.
Entries ReadZip(const QString &path);
// The stored (compressed) bytes and CRC of an entry, to compare entries byte for byte.
QByteArray RawEntry(const QString &path, const QString &name);

QByteArray ReadFile(const QString &path);
void WriteFile(const QString &path, const QByteArray &data);

// The display texts of column 0 of the whole tree in pre-order, indented by two blanks a level.
QStringList Outline(const TDesignerDocument &doc);
// The first node (pre-order) whose column 0 text or name equals the text.
TPlanNode *FindNode(const TDesignerDocument &doc, const QString &name);

// The program under test.
QString DesignerProgram();
// One of the project's programs beside the designer ("korvata-bag", "korvata-gen", ...).
QString ProjectProgram(const QString &name);

// What a program run as its own process left: its exit code (-1 when it did not end normally
// within the time), standard output and standard error.
struct ProgramRun
{
    int exitCode = -1;
    QString out;
    QString err;
};
// Runs program with args in env (the test's own environment when empty) and waits for it.
ProgramRun RunProgram(const QString &program, const QStringList &args,
                      const QProcessEnvironment &env = {}, int timeoutMs = 180000);
// The designer with args, under the offscreen platform.
ProgramRun RunDesigner(const QStringList &args);
// korvata-gen's small preset with plans plans into folder (its course.bag and plans.zip).
ProgramRun GenerateSmallPlans(const QString &folder, int plans);

// A settings folder of its own below folder ("config-NAME") whose designer settings are ini.
QString SettingsFolder(const QString &folder, const QString &name, const QByteArray &ini);
// The settings folder below folder that asks for workers threads in the group's
// "WorkerThreads" ("Export", "Compare", "Migrate").
QString WorkerSettings(const QString &folder, const QString &group, int workers);

// What a command of the designer gave, byte for byte: the exit code (-1 when it crashed or did
// not end), its outputs, and the file its -o named (read, then removed).
struct CommandBytes
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QByteArray file;
};
// Runs the designer with args in folder, its settings in the folder config; extra adds to the
// environment.
CommandBytes RunInFolder(const QString &folder, const QString &config, const QStringList &args,
                         const QString &output, const QProcessEnvironment &extra = {});
// The designer's command with args in folder, its settings asking for workers threads in the
// group's "WorkerThreads" (WorkerSettings).
CommandBytes RunWithWorkers(const QString &folder, const QString &group, int workers,
                            const QString &command, const QStringList &args, const QString &output,
                            const QProcessEnvironment &extra = {});

} // namespace apptest
