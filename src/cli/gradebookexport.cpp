// SPDX-License-Identifier: MIT
// export --format table|moodle|canvas|xapi: the results of a plan archive in the forms that
// schools' systems import, written plan by plan as the archive is read.
#include "cli/exportpipeline.h"
#include "cli/headlesscommands.h"
#include "commandsupport/commandchecks.h"
#include "commandsupport/headlessmessages.h"
#include "commandsupport/planprogress.h"
#include "commandsupport/progressline.h"
#include "commandsupport/tablewriter.h"
#include "document/celltexts.h"
#include "document/designerdocument.h"
#include "gradebook/gradebookbook.h"
#include "gradebook/learnermap.h"

#include "plan/plantree.h"
#include "util/commandline.h"
#include "util/errors.h"
#include "util/regularfile.h"

#include <QHash>
#include <QSet>
#include <memory>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace {
const QString kCommand = QStringLiteral("export");

struct GradebookOptions
{
    TGradebookOptions gradebook = TGradebookOptions::FromSettings();
    QString learners;
    QString output;
    QStringList files;
};

std::optional<int> parseOptions(const QStringList &args, GradebookOptions &options)
{
    TCommandLine line(
        QStringLiteral("korvata-designer export --format table|moodle|canvas|xapi "
                       "[--items DEPTH] [--measure content|pronunciation|both] "
                       "[--learners MAP.csv] [-o FILE] FILE..."),
        QStringLiteral(
            "Writes the learners' results of a plan archive (.zip) or plan document (.xml) in a "
            "form that schools' systems read: \"table\" one CSV row per learner and node for "
            "data tools; \"moodle\" and \"canvas\" a gradebook CSV with one row per learner and "
            "columns for the items; \"xapi\" one learning record (JSON) per line for every done "
            "exercise. \"--format csv\" is the plain export."));
    line.AddOption({QStringLiteral("format")},
                   QStringLiteral("The form: table, moodle, canvas or xapi."),
                   QStringLiteral("FORM"));
    line.AddOption({QStringLiteral("items")},
                   QStringLiteral("The level of the course tree whose nodes are the gradebook's "
                                  "items: 1 (the default) the course's units, 2 the nodes below "
                                  "them, and so on."),
                   QStringLiteral("DEPTH"));
    line.AddOption({QStringLiteral("measure")},
                   QStringLiteral("The results of each item: content, pronunciation or both "
                                  "(the default)."),
                   QStringLiteral("MEASURE"));
    line.AddOption({QStringLiteral("learners")},
                   QStringLiteral("A CSV file mapping user names to the school's identifiers "
                                  "(columns username, email, id_number, sis_user_id, "
                                  "sis_login_id, section); learners it does not list are left "
                                  "out."),
                   QStringLiteral("MAP.csv"));
    line.AddOption({QStringLiteral("o")},
                   QStringLiteral("Writes the file to FILE instead of standard output."),
                   QStringLiteral("FILE"));
    if (!line.Parse(args, 1, -1))
        return 0;
    const std::optional<TGradebookForm> form =
        GradebookFormFromName(line.Value(QStringLiteral("format")));
    if (!form)
        line.Fail(QStringLiteral("--format takes table, moodle, canvas, xapi or csv"));
    options.gradebook.form = *form;
    options.gradebook.itemDepth =
        int(line.Integer(QStringLiteral("items"), 1, 1, TGradebookOptions::kMaxItemDepth));
    if (line.IsSet(QStringLiteral("measure"))) {
        const std::optional<unsigned> measure =
            GradebookMeasureFromName(line.Value(QStringLiteral("measure")));
        if (!measure)
            line.Fail(QStringLiteral("--measure takes content, pronunciation or both"));
        options.gradebook.measure = *measure;
    }
    options.learners = line.Value(QStringLiteral("learners"));
    if (line.IsSet(QStringLiteral("learners")) && options.learners.isEmpty())
        line.Fail(QStringLiteral("--learners takes a file name"));
    options.output = line.Value(QStringLiteral("o"));
    if (line.IsSet(QStringLiteral("o")) && options.output.isEmpty())
        line.Fail(QStringLiteral("-o takes a file name"));
    options.files = line.Positional();
    return CheckDispatchFiles(kCommand, options.files, options.output);
}

// What the workers made of the plans, until the reading thread takes it in archive order; and
// the plans' entry names, which the reading thread knows and the workers need.
class PlanResultsBoard
{
public:
    void Announce(const TPlanNode *top, const QString &entryName)
    {
        std::lock_guard lock(m_mutex);
        m_entryNames.insert(top, entryName);
    }
    QString EntryName(const TPlanNode *top)
    {
        std::lock_guard lock(m_mutex);
        return m_entryNames.value(top);
    }
    void Post(const TPlanNode *top, TPlanResults &&results)
    {
        std::lock_guard lock(m_mutex);
        m_results.insert(top, std::move(results));
    }
    TPlanResults Take(const TPlanNode *top)
    {
        std::lock_guard lock(m_mutex);
        m_entryNames.remove(top);
        return m_results.take(top);
    }

private:
    std::mutex m_mutex;
    QHash<const TPlanNode *, QString> m_entryNames;
    QHash<const TPlanNode *, TPlanResults> m_results;
};

// Forms a plan's results on a worker thread: the writer is const and reads only the plan.
class GradebookPlanFormatter : public TPlanFormatter
{
public:
    GradebookPlanFormatter(const TGradebookPlanWriter &writer, PlanResultsBoard &board)
        : m_writer(writer), m_board(board)
    {
    }

    bool FormPlan(const TPlanNode &top, TPlanBytes &) override
    {
        const QString entryName = m_board.EntryName(&top);
        if (entryName.isEmpty())
            return false; // not a plan of the archive: it stays in the tree
        m_board.Post(&top, m_writer.Results(&top, entryName));
        return true;
    }

private:
    const TGradebookPlanWriter &m_writer; // not owned
    PlanResultsBoard &m_board;            // not owned
};

// Puts the file together from the plans' results in archive order, its bytes going out as
// they come.
class GradebookSink
{
public:
    GradebookSink(TDesignerDocument &doc, const TGradebookPlanWriter &writer, TTableWriter &output)
        : m_doc(doc), m_book(writer), m_output(output)
    {
    }

    // Names the table's categories after the open course, once: the course of the first plan
    // is open when it is first called.
    void NameCategories()
    {
        if (m_namesSet)
            return;
        m_book.SetCategoryNames(TGradebookBook::CategoryNames(m_doc));
        m_namesSet = true;
    }

    void Add(const TPlanNode *top, TPlanResults &&results)
    {
        NameCategories();
        m_done.insert(top);
        // A plan's large block of rows or statements goes out as it is, not copied behind what
        // waits in the buffer.
        if (results.bytes.size() >= kWholeBlock)
            m_output.Flush(true);
        QStringList leftOut;
        m_book.Add(std::move(results), m_output.Buffer(), leftOut);
        for (const QString &learner : leftOut)
            PrintErrorLine(QStringLiteral("export: learner \"%1\" is not in the learner map; "
                                          "left out")
                               .arg(learner));
        m_output.Flush();
    }

    // The plans the reading kept in the tree (a plan document opened alone).
    void AddRest(const TGradebookPlanWriter &writer)
    {
        for (const TPlanRecord &plan : m_doc.Plans())
            if (plan.top && !plan.entryName.isEmpty() && !m_done.contains(plan.top))
                Add(plan.top, writer.Results(plan.top, plan.entryName));
    }

    void Finish()
    {
        NameCategories();
        m_book.Finish(m_output.Buffer());
        m_output.Flush();
    }

private:
    static constexpr size_t kWholeBlock = 64 << 10;
    TDesignerDocument &m_doc; // not owned
    TGradebookBook m_book;
    TTableWriter &m_output; // not owned
    QSet<const TPlanNode *> m_done;
    bool m_namesSet = false;
};
} // namespace

bool IsGradebookExport(const QStringList &args)
{
    for (const QString &arg : args) {
        if (arg == QLatin1String("--"))
            return false;
        if (arg == QLatin1String("--format") || arg.startsWith(QLatin1String("--format=")))
            return true;
    }
    return false;
}

int RunGradebookExport(const QStringList &args)
{
    // "--format csv" is the plain export.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--format=csv") ||
            (args[i] == QLatin1String("--format") && i + 1 < args.size() &&
             args[i + 1] == QLatin1String("csv"))) {
            QStringList rest = args;
            rest.remove(i, args[i] == QLatin1String("--format") ? 2 : 1);
            return RunExportCommand(rest);
        }
    }
    GradebookOptions options;
    if (const std::optional<int> end =
            ParseCommandOptions(kCommand, [&] { return parseOptions(args, options); }))
        return *end;
    const THeadlessMessages messages;
    const TReadFiles readFiles;

    std::optional<TLearnerMap> map;
    if (!options.learners.isEmpty()) {
        try {
            map = TLearnerMap::Read(options.learners);
        } catch (const Exception &e) {
            PrintErrorLine(QStringLiteral("export: ") + e.message());
            return 1;
        }
    }
    const TGradebookPlanWriter writer(options.gradebook, map ? &*map : nullptr);
    if (!map && options.gradebook.form != TGradebookForm::Table)
        PrintErrorLine(QStringLiteral("export: ") + TGradebookBook::UserNamesStandInMessage());

    TTableWriter output(kCommand, options.output);
    if (!output.Ok())
        return output.Finish() ? 0 : 1;
    TDesignerDocument doc;
    TCellTexts cells(doc);
    GradebookSink sink(doc, writer, output);
    const bool onTerminal = options.output.isEmpty() && isatty(STDOUT_FILENO) == 1;
    TProgressLine progress(kCommand, onTerminal ? -1 : STDERR_FILENO);
    TPlanProgress reading(progress);
    // Plans of an archive are totalled and their results formed on worker threads as soon as
    // they are read; the file takes them in archive order, and their nodes below the top go.
    PlanResultsBoard board;
    auto formatter = [&writer, &board, &sink]() -> std::unique_ptr<TPlanFormatter> {
        sink.NameCategories();
        return std::make_unique<GradebookPlanFormatter>(writer, board);
    };
    auto keep = [&sink, &board](const TPlanNode *top, std::string_view) {
        sink.Add(top, board.Take(top));
    };
    auto announce = [&doc, &board](const TPlanNode *top) {
        const int index = doc.PlanFiles().IndexOf(top);
        if (index >= 0)
            board.Announce(top, doc.Plans()[size_t(index)].entryName);
    };
    TExportPipeline pipeline(doc, reading, formatter, keep, announce);
    reading.Begin(options.files);
    try {
        if (!OpenForReport(doc, cells, options.files, 2) ||
            !CheckOutputIsNoInput(kCommand, readFiles, options.output))
            return 1; // the writer leaves its target as it was
        progress.Clear();
        sink.AddRest(writer);
        sink.Finish();
    } catch (const Exception &e) {
        PrintErrorLine(e.message());
        return 1;
    }
    return output.Finish() ? 0 : 1;
}
