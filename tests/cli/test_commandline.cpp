// SPDX-License-Identifier: MIT
// The programs as a shell user meets them: help and version of every program and command without
// a display, the progress line of long commands on a terminal (and nothing on a pipe), the
// manual pages and the bash completion.
#include "support/planfixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <set>
#include <unistd.h>
#include <vector>

using namespace apptest;

namespace {
QString Program(const QString &name)
{
    return ProjectProgram(name);
}

// Runs the program with no display at all: no X, no Wayland, no offscreen platform.
ProgramRun RunWithoutDisplay(const QString &program, const QStringList &args)
{
    // Everything else, PATH and HOME among it, stays as the test itself sees it, because the copy
    // starts from the system environment and loses just the three names below.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM has to go along with the two display names: were it still set to offscreen,
    // a program that needlessly starts a graphical application would get by without a display, and
    // the tests built on this function would not notice.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    return RunProgram(program, args, env, 120000);
}

// Runs the program with its standard error (and with alsoOutput its standard output) on a
// pseudo-terminal; the bytes the terminal got.
ProgramRun RunOnTerminal(const QString &program, const QStringList &args, bool alsoOutput = false)
{
    int master = -1;
    int slave = -1;
    // Without a pseudo-terminal the program is not started and the caller gets a default
    // ProgramRun.
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return {};
    QProcess p;
    // QProcess calls the modifier in the child after it has set up the standard channels and
    // before exec, so dup2 replaces the pipe that QProcess had put on standard error. Code that
    // runs between fork and exec must keep to async-signal-safe calls such as dup2.
    p.setChildProcessModifier([slave, alsoOutput] {
        ::dup2(slave, STDERR_FILENO);
        // With both streams on the terminal the pipe for standard output gets nothing: the
        // result's out is empty and err holds the two streams mixed, in the order written.
        if (alsoOutput)
            ::dup2(slave, STDOUT_FILENO);
    });
    // The fork happens inside start(), so the child already has its copies of the slave when the
    // parent closes its own right after. Closing it earlier would hand the child a dead
    // descriptor.
    p.start(program, args);
    ::close(slave);
    QByteArray terminal;
    // The terminal is read while the program runs, so that it never waits for a full buffer.
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    char buffer[4096];
    // The master does not block, so read ends the loop with -1 both when nothing is waiting at the
    // moment and when the last slave descriptor is closed. Neither is treated as an error; the
    // caller simply drains again later.
    auto drain = [&] {
        ssize_t n;
        while ((n = ::read(master, buffer, sizeof buffer)) > 0)
            terminal.append(buffer, n);
    };
    // waitForFinished gives false after 50 ms while the program still runs, so the terminal is
    // emptied about twenty times a second.
    while (!p.waitForFinished(50))
        drain();
    // One more pass picks up what was written between the last pass and the exit, such as the
    // erasing of the progress line, which the test looks for at the very end of the text.
    drain();
    ::close(master);
    // A crash becomes -1, so that it cannot pass for an exit code of 0. The terminal's bytes take
    // the place of standard error in the result.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(terminal)};
}

// Every program and command word, with the start of its help.
struct CommandRow
{
    const char *program;
    QStringList words; // the command word, or none
    const char *usage; // the start of the help
    // True for "korvata-bag pack", whose --version takes a value (2 or 3 in the completion test);
    // the version check skips such a row.
    bool ownVersion;   // --version is the command's own option
};

// The help, manual page and completion tests all loop over this table, so a new command needs one
// row here to be covered by the three. A row without words stands for the program's own help;
// korvata-designer has none, as DesignerHelpAndVersionNeedNoDisplay checks that help.
const std::vector<CommandRow> &Commands()
{
    // The usage texts are compared as prefixes. Where one ends in a space, the space makes sure
    // that the command word ends there too and is not the beginning of a longer one.
    static const std::vector<CommandRow> rows = {
        {"korvata-designer", {"export"}, "usage: korvata-designer export ", false},
        {"korvata-designer", {"edit"}, "usage: korvata-designer edit ", false},
        {"korvata-designer", {"migrate"}, "usage: korvata-designer migrate ", false},
        {"korvata-designer", {"options"}, "usage: korvata-designer options ", false},
        {"korvata-designer", {"print"}, "usage: korvata-designer print ", false},
        {"korvata-bag", {}, "usage:\n  korvata-bag list ", false},
        {"korvata-bag", {"list"}, "usage: korvata-bag list ", false},
        {"korvata-bag", {"extract"}, "usage: korvata-bag extract ", false},
        {"korvata-bag", {"pack"}, "usage: korvata-bag pack ", true},
        {"korvata-bag", {"table"}, "usage: korvata-bag table ", false},
        {"korvata-bag", {"dump"}, "usage: korvata-bag dump ", false},
        {"korvata-bag", {"mark-player"}, "usage: korvata-bag mark-player ", false},
        {"korvata-bag", {"serve"}, "usage: korvata-bag serve ", false},
        {"korvata-gen", {}, "usage:\n  korvata-gen [--preset", false},
        {"korvata-gen", {"generate"}, "usage: korvata-gen [options] --out DIR", false},
        {"korvata-gen", {"media"}, "usage: korvata-gen media ", false},
    };
    return rows;
}

// The long options that the help of a program or command lists.
std::set<QString> HelpOptions(const CommandRow &row)
{
    // The exit code is left to the help test. A help that prints no option lines gives an empty
    // set here.
    const ProgramRun help = RunWithoutDisplay(Program(QLatin1String(row.program)),
                                              row.words + QStringList{QStringLiteral("--help")});
    // An option line starts with exactly two spaces, then perhaps a one-letter form, then the long
    // form: "  -h, --help" yields "--help". Options named in running text or in deeper indented
    // lines do not match, so the help has to keep this layout. MultilineOption lets ^ match at
    // every line start and not just at the start of the text.
    static const QRegularExpression kOption(QStringLiteral("^  (?:-\\S, )?(--[\\w-]+)"),
                                            QRegularExpression::MultilineOption);
    std::set<QString> options;
    for (auto it = kOption.globalMatch(help.out); it.hasNext();)
        options.insert(it.next().captured(1));
    return options;
}

// The copy in the source tree, not an installed one; the install test compares the installed files
// with it.
QString CompletionScript()
{
    return QStringLiteral(KORVATA_SOURCE_DIR "/doc/completion/korvata.bash");
}

// What the completion registered for the program offers for the words, the last one being
// completed.
QStringList Complete(const QString &program, const QStringList &words)
{
    // With bash -c the first argument after the script becomes $0, here the completion file, and
    // the next one $1, the program. After the shift the remaining arguments are the command line:
    // for "korvata-bag", "se" there are 2, so COMP_CWORD is 1 and points at "se". The function
    // name is the third field of "complete -F NAME korvata-bag", so the completion must be
    // registered in that form.
    static const char kScript[] = R"sh(
source "$0" || exit 3
program=$1
shift
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
function=$(complete -p "$program" | awk '{print $3}')
"$function"
printf '%s\n' "${COMPREPLY[@]}"
)sh";
    // An empty folder: the file names offered are none.
    const QTemporaryDir empty;
    QProcess bash;
    bash.setWorkingDirectory(empty.path());
    bash.start(QStringLiteral("bash"), QStringList{QStringLiteral("-c"), QLatin1String(kScript),
                                                   CompletionScript(), program} +
                                           words);
    // The failure comes back as a single made-up entry and not as an empty list, so that a
    // comparison with the expected words fails and shows what bash wrote.
    if (!bash.waitForFinished(30000) || bash.exitCode() != 0)
        return {QStringLiteral("<bash failed: %1>")
                    .arg(QString::fromUtf8(bash.readAllStandardError()))};
    // With an empty COMPREPLY printf still writes one newline; skipping empty parts turns that
    // into an empty list.
    return QString::fromUtf8(bash.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Fixed when the test is compiled, so the programs under test must come from the same configured
// build.
QString Version()
{
    return QStringLiteral(KORVATA_VERSION);
}
} // namespace

TEST(CommandLine, DesignerHelpAndVersionNeedNoDisplay)
{
    const QString help = QStringLiteral("Usage: korvata-designer [options] [FILE...]");
    // Output is compared as a prefix, and an empty "also" is contained in every text, so the
    // version rows check nothing through it. Standard error must stay empty, which also catches a
    // complaint about the lacking display.
    const struct
    {
        QStringList args;
        QString out;  // the start of standard output
        QString also; // a text it holds as well
    } rows[] = {
        {{"--help"}, help, "export"},
        {{"-h"}, help, "--help-all"},
        {{"-?"}, help, "print"},
        {{"--help-all"}, help, "-style STYLE"},
        {{"--version"}, "korvata-designer " + Version() + "\n", ""},
        {{"-v"}, "korvata-designer " + Version() + "\n", ""},
    };
    for (const auto &row : rows) {
        const ProgramRun run = RunWithoutDisplay(DesignerProgram(), row.args);
        const std::string args = row.args.join(' ').toStdString();
        EXPECT_EQ(run.exitCode, 0) << args << run.err.toStdString();
        EXPECT_TRUE(run.out.startsWith(row.out)) << args << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(row.also)) << args;
        EXPECT_EQ(run.err, QString()) << args;
    }
    // The short help leaves out the style option that --help-all lists, so the two forms must not
    // become the same text.
    EXPECT_FALSE(RunWithoutDisplay(DesignerProgram(), {"-h"}).out.contains("-style STYLE"));
}

TEST(CommandLine, EveryProgramAndCommandAnswersHelpAndVersion)
{
    for (const CommandRow &row : Commands()) {
        const QString program = QString::fromLatin1(row.program);
        const std::string what = (program + ' ' + row.words.join(' ')).toStdString();
        for (const char *option : {"--help", "-h"}) {
            const ProgramRun help =
                RunWithoutDisplay(Program(program), row.words + QStringList{option});
            EXPECT_EQ(help.exitCode, 0) << what << option << help.err.toStdString();
            EXPECT_TRUE(help.out.startsWith(QLatin1String(row.usage)))
                << what << option << help.out.toStdString();
            EXPECT_EQ(help.err, QString()) << what << option;
        }
        if (row.ownVersion)
            continue;
        const ProgramRun version =
            RunWithoutDisplay(Program(program), row.words + QStringList{"--version"});
        EXPECT_EQ(version.exitCode, 0) << what;
        // The name is the program's alone, without the command word: "korvata-bag list --version"
        // answers "korvata-bag" and the version.
        EXPECT_EQ(version.out, program + ' ' + Version() + '\n') << what;
        EXPECT_EQ(version.err, QString()) << what;
    }
    // Bad usage of the commands that used to read their own arguments: the usage, exit 2.
    const ProgramRun port =
        RunWithoutDisplay(Program("korvata-bag"), {"serve", ".", "--port", "70000"});
    // 70000 lies above 65535, the highest port number, so the value is refused before anything is
    // served.
    EXPECT_EQ(port.exitCode, 2);
    EXPECT_TRUE(port.err.endsWith("usage: korvata-bag serve DIR [--bind ADDR] [--port N]\n"))
        << port.err.toStdString();
    EXPECT_EQ(RunWithoutDisplay(Program("korvata-bag"), {"mark-player"}).exitCode, 2);
}

TEST(CommandLine, LongCommandsShowProgressOnATerminalOnly)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("plans.zip"));
    WriteZip(zip, TwoFrenchLearners());
    const QString pdf = dir.filePath(QStringLiteral("tree.pdf"));
    // Each command runs twice with the same arguments, first on a terminal and then on pipes, and
    // both runs must give the same standard output.
    const struct
    {
        QString command;
        QStringList args;
        QString step; // a step the line shows
    } rows[] = {
        {"export", {zip}, "writing"},
        {"print", {"-o", pdf, zip}, "printing"},
        {"edit", {zip, "--dry-run", "--reset", "500"}, "reading"},
    };
    // Matches one state of the line, for example "\rexport: reading 40% 12 rows", and captures
    // "export", "reading" and "40". The leading carriage return is what makes a state overwrite
    // the one before it.
    static const QRegularExpression kLine(QStringLiteral("\r(\\w+): (\\w+) (\\d+)% (\\d+) rows"));
    for (const auto &row : rows) {
        const std::string what = row.command.toStdString();
        const QStringList args = QStringList{row.command} + row.args;
        const ProgramRun terminal = RunOnTerminal(DesignerProgram(), args);
        ASSERT_EQ(terminal.exitCode, 0) << what << terminal.err.toStdString();
        QStringList steps;
        for (auto it = kLine.globalMatch(terminal.err); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            EXPECT_EQ(m.captured(1), row.command);
            EXPECT_LE(m.captured(3).toInt(), 100);
            steps << m.captured(2);
        }
        EXPECT_TRUE(steps.contains(QStringLiteral("reading")))
            << what << terminal.err.toStdString();
        EXPECT_TRUE(steps.contains(row.step)) << what << terminal.err.toStdString();
        // The line is erased at the end: the terminal's last line is empty again.
        EXPECT_TRUE(terminal.err.endsWith(QLatin1Char('\r'))) << what;

        // On a pipe: the same work, not a byte of progress.
        QProcess piped;
        piped.start(DesignerProgram(), args);
        ASSERT_TRUE(piped.waitForFinished(120000));
        EXPECT_EQ(piped.exitCode(), 0) << what;
        EXPECT_EQ(piped.readAllStandardError(), QByteArray()) << what;
        EXPECT_EQ(QString::fromUtf8(piped.readAllStandardOutput()), terminal.out) << what;
    }
    // A table written to the terminal is not broken up by the line.
    const ProgramRun table = RunOnTerminal(DesignerProgram(), {"export", zip}, true);
    // Both streams went to the terminal, so the table is looked for in err. The progress line must
    // be missing altogether here, not merely kept apart from the rows.
    EXPECT_EQ(table.exitCode, 0);
    EXPECT_TRUE(table.err.contains(QStringLiteral("Depth,Node type,"))) << table.err.toStdString();
    EXPECT_FALSE(table.err.contains(QStringLiteral("\rexport: "))) << table.err.toStdString();
}

TEST(CommandLine, ManualPagesRenderWithoutWarningsAndNameEveryOption)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("250")); // no option is broken
    for (const char *program : {"korvata-designer", "korvata-bag", "korvata-gen"}) {
        // The page is taken from the build folder, so the manual pages have to be built before the
        // test runs. Only %1 is replaced: "%1.1.gz" becomes "korvata-bag.1.gz".
        const QString page =
            QStringLiteral(KORVATA_BINARY_DIR "/doc/man/%1.1.gz").arg(QLatin1String(program));
        QProcess man;
        man.setProcessEnvironment(env);
        man.start(QStringLiteral("man"),
                  {QStringLiteral("--warnings"), QStringLiteral("-l"), page});
        ASSERT_TRUE(man.waitForFinished(60000));
        const QString text = QString::fromUtf8(man.readAllStandardOutput());
        EXPECT_EQ(man.exitCode(), 0) << program;
        // Formatting warnings asked for by --warnings arrive on standard error while man may still
        // exit with 0, hence the check of the text beside that of the code.
        EXPECT_EQ(QString::fromUtf8(man.readAllStandardError()), QString()) << program;
        EXPECT_TRUE(text.contains(QStringLiteral("NAME\n       %1 - ").arg(QLatin1String(program))))
            << program << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("%1 %2").arg(QLatin1String(program), Version())));
        // The page names every option and command word that the help lists.
        for (const CommandRow &row : Commands()) {
            if (QLatin1String(row.program) != QLatin1String(program))
                continue;
            for (const QString &word : row.words)
                EXPECT_TRUE(text.contains(word)) << program << ' ' << word.toStdString();
            for (const QString &option : HelpOptions(row))
                EXPECT_TRUE(text.contains(option))
                    << program << ' ' << row.words.join(' ').toStdString() << ' '
                    << option.toStdString();
        }
    }
}

TEST(CommandLine, BashCompletesCommandsOptionsAndValues)
{
    QProcess check;
    // With -n bash parses the script without running it, so a syntax error is reported here and
    // not as a puzzling reply further down.
    check.start(QStringLiteral("bash"), {QStringLiteral("-n"), CompletionScript()});
    ASSERT_TRUE(check.waitForFinished(30000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();

    // The last word is the one being completed: an empty one asks for every value that fits the
    // place, "L" for those that begin with it. The replies are lists, so their order counts as
    // well.
    const struct
    {
        QString program;
        QStringList words;
        QStringList reply;
    } rows[] = {
        {"korvata-bag", {"korvata-bag", "se"}, {"serve"}},
        {"korvata-bag", {"korvata-bag", "m"}, {"mark-player"}},
        {"korvata-bag", {"korvata-bag", "serve", "--p"}, {"--port"}},
        {"korvata-bag", {"korvata-bag", "pack", "out.bag", "--version", ""}, {"2", "3"}},
        {"korvata-designer", {"korvata-designer", "ex"}, {"export"}},
        {"korvata-designer", {"korvata-designer", "print", "--group", ""}, {"courses", "users"}},
        {"korvata-designer", {"korvata-designer", "print", "--page-size", "L"}, {"Letter"}},
        {"korvata-designer", {"korvata-designer", "--help-"}, {"--help-all"}},
        {"korvata-gen", {"korvata-gen", "me"}, {"media"}},
        {"korvata-gen", {"korvata-gen", "--preset", ""}, {"small", "large"}},
    };
    for (const auto &row : rows)
        EXPECT_EQ(Complete(row.program, row.words), row.reply) << row.words.join(' ').toStdString();
    // The bare generator completes the options of its first form.
    EXPECT_EQ(Complete(QStringLiteral("korvata-gen"), {"korvata-gen", "--nodes"}),
              QStringList{"--nodes-per-plan"});

    // Each command completes exactly the long options of its help.
    for (const CommandRow &row : Commands()) {
        const QString program = QLatin1String(row.program);
        if (row.words.isEmpty())
            continue; // the programs' own help lists their commands, not options
        // Sets, because the help and the completion may list the options in different orders.
        // Equality works both ways: an option missing from the completion fails, and so does one
        // that the help does not know.
        std::set<QString> offered;
        for (const QString &word : Complete(program, QStringList{program} + row.words +
                                                         QStringList{QStringLiteral("--")}))
            offered.insert(word);
        EXPECT_EQ(offered, HelpOptions(row)) << (program + ' ' + row.words.join(' ')).toStdString();
    }
}

TEST(CommandLine, InstallPutsManualPagesAndCompletionInTheUsualPlaces)
{
    const QTemporaryDir prefix;
    QProcess install;
    // Merged, so that the one readAll below shows cmake's errors together with its progress.
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral("cmake"),
                  {QStringLiteral("--install"), QStringLiteral(KORVATA_BINARY_DIR),
                   QStringLiteral("--prefix"), prefix.path()});
    ASSERT_TRUE(install.waitForFinished(300000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
    for (const char *program : {"korvata-designer", "korvata-bag", "korvata-gen"}) {
        const QString name = QLatin1String(program);
        EXPECT_TRUE(QFile::exists(prefix.filePath("share/man/man1/" + name + ".1.gz"))) << program;
        // bash-completion finds a completion by the name of the command, so the one script has to
        // be there three times, once under each program's name.
        const QString completion = prefix.filePath("share/bash-completion/completions/" + name);
        EXPECT_EQ(ReadFile(completion), ReadFile(CompletionScript())) << program;
    }
}
