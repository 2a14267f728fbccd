// SPDX-License-Identifier: MIT
#include "cli/exportpipeline.h"
#include "cli/headlesscommands.h"
#include "commandsupport/commandchecks.h"
#include "commandsupport/headlessmessages.h"
#include "commandsupport/planprogress.h"
#include "commandsupport/progressline.h"
#include "commandsupport/tablewriter.h"
#include "document/celltexts.h"
#include "document/csvrows.h"
#include "document/designerdocument.h"
#include "document/planfilter.h"
#include "document/rowspool.h"

#include "baggage/baggage.h"
#include "util/atomicfile.h"
#include "util/commandline.h"
#include "util/regularfile.h"
#include "util/textutils.h"

#include "content/contentlog.h"
#include "plan/nodeproxy3.h"
#include "plan/plantree.h"
#include "util/errors.h"
#include "util/messageservice.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <unordered_set>

namespace {
struct ExportOptions
{
    int groupMode = 2;
    int sortColumn = -1;
    bool sortDescending = false;
    bool showIDs = false;
    TPlanFilter filter;
    QString output;
    QStringList files;
};

void printError(const QString &text)
{
    PrintErrorLine(text);
}

// Reads the options; the exit code to end with, or nothing to go on. Bad usage raises EUsage.
std::optional<int> parseOptions(const QStringList &args, ExportOptions &options)
{
    TCommandLine line(
        QStringLiteral("korvata-designer export [--group courses|users] [--sort COLUMN[:desc]] "
                       "[--show-ids] [--learner TEXT] [--below N] [--not-done] "
                       "[--inactive-since DATE] [-o FILE] "
                       "FILE..."),
        QStringLiteral("Prints the learning-path tree of a course (.bag), a plan archive (.zip) "
                       "or a plan document (.xml) as CSV, one line per shown node. The first "
                       "file with a known ending is opened; a course may be a comma-separated "
                       "list of baggages."));
    AddGroupOption(line);
    line.AddOption({QStringLiteral("sort")},
                   QStringLiteral("Orders the plans by a column: 0 name, 4 content result, 5 "
                                  "pronunciation result, 6 time, 7 date, 11 to 14 the category "
                                  "results; \":desc\" orders descending."),
                   QStringLiteral("COLUMN[:desc]"));
    line.AddOption({QStringLiteral("show-ids")}, QStringLiteral("Shows the nodes' identifiers."));
    line.AddOption({QStringLiteral("learner")},
                   QStringLiteral("Shows only the plans whose learner name contains TEXT "
                                  "(without case)."),
                   QStringLiteral("TEXT"));
    line.AddOption({QStringLiteral("below")},
                   QStringLiteral("Shows only the rows (plans, folders and leaves) whose shown "
                                  "result is below N (0 to 101)."),
                   QStringLiteral("N"));
    line.AddOption({QStringLiteral("not-done")},
                   QStringLiteral("Shows only the rows without any result. Given with --below, "
                                  "a row is shown when it passes either. The ancestors of a "
                                  "shown node are shown; group totals stay those of all plans."));
    line.AddOption({QStringLiteral("inactive-since")},
                   QStringLiteral("Shows only the plans without activity since DATE (an ISO date, "
                                  "2026-11-20): their latest node date lies before that day, or "
                                  "they have none."),
                   QStringLiteral("DATE"));
    line.AddOption({QStringLiteral("o")},
                   QStringLiteral("Writes the table to FILE instead of standard output."),
                   QStringLiteral("FILE"));
    // Read before this parser sees the arguments (RunGradebookExport); listed for the help.
    line.AddOption({QStringLiteral("format")},
                   QStringLiteral("Writes the learners' results instead: table, moodle, canvas "
                                  "or xapi (\"export --format FORM --help\" tells more)."),
                   QStringLiteral("FORM"));
    if (!line.Parse(args, 1, -1))
        return 0;
    options.groupMode = GroupModeOption(line);
    if (line.IsSet(QStringLiteral("sort"))) {
        QString sortText = line.Value(QStringLiteral("sort"));
        if (sortText.endsWith(QLatin1String(":desc"))) {
            options.sortDescending = true;
            sortText.chop(5);
        }
        bool ok = false;
        options.sortColumn = sortText.toInt(&ok);
        if (!ok || !TPlanGrouping::IsSortableColumn(options.sortColumn))
            line.Fail(QStringLiteral("--sort takes a sortable column (0, 4 to 7, 11 to 14), "
                                     "optionally followed by :desc"));
    }
    options.showIDs = line.IsSet(QStringLiteral("show-ids"));
    if (line.IsSet(QStringLiteral("learner"))) {
        const QString learner = line.Value(QStringLiteral("learner"));
        if (learner.isEmpty())
            line.Fail(QStringLiteral("--learner takes a text"));
        options.filter.SetLearner(learner);
    }
    if (line.IsSet(QStringLiteral("below"))) {
        bool ok = false;
        const int below = line.Value(QStringLiteral("below")).toInt(&ok);
        if (!ok || below < 0 || below > 101)
            line.Fail(QStringLiteral("--below takes a number from 0 to 101"));
        options.filter.SetBelow(below);
    }
    options.filter.SetNotDone(line.IsSet(QStringLiteral("not-done")));
    if (line.IsSet(QStringLiteral("inactive-since"))) {
        const QDate day = TPlanFilter::ParseIsoDay(line.Value(QStringLiteral("inactive-since")));
        if (!day.isValid())
            line.Fail(QStringLiteral("--inactive-since takes an ISO date (YYYY-MM-DD)"));
        options.filter.SetInactiveSince(day);
    }
    options.output = line.Value(QStringLiteral("o"));
    if (line.IsSet(QStringLiteral("o")) && options.output.isEmpty())
        line.Fail(QStringLiteral("-o takes a file name"));
    options.files = line.Positional();

    return CheckDispatchFiles(QStringLiteral("export"), options.files, options.output);
}

// Calls fn(node, depth) for the visible nodes of the subtrees of roots (at depth 1) in
// pre-order; nodes made invisible are left out with their subtrees, and so are the subtrees of
// nodes for which fn returns false.
template<class Roots, class F> void forEachVisible(const Roots &roots, F fn)
{
    std::vector<std::pair<const TPlanNode *, int>> stack;
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        stack.emplace_back(&**it, 1);
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        if (!node->Visible())
            continue;
        if (!fn(node, depth))
            continue;
        for (int i = node->ChildCount() - 1; i >= 0; --i)
            stack.emplace_back(node->Child(i), depth + 1);
    }
}

// The nodes a filter shows among the visible nodes below roots: the nodes for which ownShown
// holds and their ancestors, found in one post-order pass.
using TShownSet = std::unordered_set<const TPlanNode *>;
template<class F> bool markShown(const TPlanNode *node, F &ownShown, TShownSet &shown)
{
    if (!node->Visible())
        return false;
    bool any = false;
    for (int i = 0; i < node->ChildCount(); ++i)
        any = markShown(node->Child(i), ownShown, shown) || any;
    any = any || ownShown(node);
    if (any)
        shown.insert(node);
    return any;
}

std::vector<const TPlanNode *> childrenOf(const TPlanTree &tree, const TPlanNode *parent)
{
    std::vector<const TPlanNode *> children;
    for (int i = 0; i < tree.ChildCount(parent); ++i)
        children.push_back(tree.ChildAt(parent, i));
    return children;
}

// The depth the rows of a plan formed ahead are written for: the depth of a plan's top node
// below the groups of every grouping. Rows of a plan whose top lies elsewhere get their depths
// rewritten as they are copied out.
constexpr int kFormedTopDepth = 1;

// The rows below the top node of one finished plan (depths as if the top were at
// kFormedTopDepth), formed on a worker thread: a copy of the command's cell texts, so that the
// caches of date and time texts are the worker's own.
class TCsvPlanFormatter : public TPlanFormatter
{
public:
    TCsvPlanFormatter(const TCellTexts &cells, const TPlanFilter &filter)
        : m_cells(cells), m_rows(m_cells), m_filter(filter)
    {
    }

    bool FormPlan(const TPlanNode &top, TPlanBytes &bytes) override
    {
        // A course node inside a plan shows the grouping, which comes later: such a plan keeps
        // its nodes and is printed from the tree.
        std::vector<const TPlanNode *> nodes;
        for (int i = 0; i < top.ChildCount(); ++i)
            nodes.push_back(top.Child(i));
        bool nestedCourse = false;
        forEachVisible(nodes, [&](const TPlanNode *node, int) {
            nestedCourse = nestedCourse || node->Proxy()->VexaNodeType() == inCourse;
            return !nestedCourse;
        });
        if (nestedCourse)
            return false;
        if (nodes.empty())
            return false; // a plan without nodes is a leaf of the tree itself
        TShownSet shown;
        if (m_filter.IsActive() && m_filter.PlanPasses(*top.Proxy())) {
            // Inside a plan that passes, every row passes by its own values.
            auto ownShown = [this](const TPlanNode *node) {
                return m_filter.RowPasses(*node->Proxy());
            };
            for (const TPlanNode *node : nodes)
                markShown(node, ownShown, shown);
        }
        std::string &out = bytes.Text();
        forEachVisible(nodes, [&](const TPlanNode *node, int depth) {
            if (m_filter.IsActive() && !shown.count(node))
                return false;
            m_rows.AppendRow(out, node, kFormedTopDepth + depth);
            bytes.Spill();
            return true;
        });
        return true;
    }

private:
    const TCellTexts m_cells;
    const TCsvRows m_rows;       // over m_cells
    const TPlanFilter &m_filter; // not owned
};

// Appends the rows kept for top with their depths counted from topDepth; false when the spool
// holds none (the nodes are still in the tree).
bool copyRows(TRowSpool &spool, const TPlanNode *top, int topDepth, TTableWriter &writer)
{
    if (!spool.Begin(top))
        return false;
    std::string &out = writer.Buffer();
    if (topDepth == kFormedTopDepth) {
        // The rows were formed for this depth: they go out as they are.
        for (std::string_view rows; spool.NextRows(rows);) {
            out.append(rows);
            writer.Flush();
        }
        return true;
    }
    char digits[12];
    // A quoted cell may hold a line break: a line that starts inside one (an odd number of
    // quotes so far in the row) goes on with the row and starts with no depth.
    bool insideQuotes = false;
    for (std::string_view rows; spool.NextRows(rows);) {
        while (!rows.empty()) {
            const size_t end = rows.find('\n');
            const std::string_view line = rows.substr(0, end);
            rows.remove_prefix(end == std::string_view::npos ? rows.size() : end + 1);
            size_t at = 0;
            if (!insideQuotes) {
                int depth = 0;
                while (at < line.size() && line[at] >= '0' && line[at] <= '9')
                    depth = depth * 10 + (line[at++] - '0');
                const auto [digitsEnd, ec] = std::to_chars(digits, digits + sizeof digits,
                                                           topDepth - kFormedTopDepth + depth);
                out.append(digits, size_t(digitsEnd - digits));
            }
            out.append(line.substr(at));
            out.push_back('\n');
            // Most rows hold no quote: one fast search tells, before any counting.
            if (std::memchr(line.data(), '"', line.size()) &&
                std::count(line.begin(), line.end(), '"') % 2 != 0)
                insideQuotes = !insideQuotes;
        }
        writer.Flush();
    }
    return true;
}

bool writeTable(const TDesignerDocument &doc, const TCsvRows &rows, const TPlanFilter &filter,
                TRowSpool &spool, const QString &path, const TPlanProgress &read,
                TProgressLine &progress)
{
    TTableWriter writer(QStringLiteral("export"), path);
    if (!writer.Ok())
        return writer.Finish();
    const std::vector<const TPlanNode *> roots = childrenOf(doc.Tree(), nullptr);
    TShownSet shown;
    if (filter.IsActive()) {
        // A plan written ahead is shown for its rows or its own values; the nodes still in the
        // tree decide alone.
        auto ownShown = [&](const TPlanNode *node) {
            return (spool.Holds(node) && spool.HasRows(node)) || filter.Accepts(node);
        };
        for (const TPlanNode *root : roots)
            markShown(root, ownShown, shown);
    }
    std::string &out = writer.Buffer();
    rows.AppendHeader(out);
    // The percent counts the rows still in the tree and those of the plans written ahead.
    qint64 total = doc.Tree().NodeCount();
    for (const TPlanRecord &plan : doc.Plans())
        if (spool.Holds(plan.top))
            total += std::max<qint64>(read.RowsOf(plan.top) - 1, 0);
    progress.Begin(QStringLiteral("writing"), total);
    qint64 written = 0;
    forEachVisible(roots, [&](const TPlanNode *node, int depth) {
        if (filter.IsActive() && !shown.count(node))
            return false;
        rows.AppendRow(out, node, depth - 1);
        writer.Flush();
        ++written;
        // A plan whose rows were written ahead has no nodes below its top any more.
        const bool copied = copyRows(spool, node, depth - 1, writer);
        if (copied)
            written += std::max<qint64>(read.RowsOf(node) - 1, 0);
        progress.Update(written, written);
        return !copied;
    });
    progress.Clear();
    return writer.Finish();
}
} // namespace

int RunExportCommand(const QStringList &args)
{
    if (IsGradebookExport(args))
        return RunGradebookExport(args);
    ExportOptions options;
    if (const std::optional<int> end = ParseCommandOptions(
            QStringLiteral("export"), [&] { return parseOptions(args, options); }))
        return *end;
    const THeadlessMessages messages;
    const TReadFiles readFiles;

    TDesignerDocument doc;
    TCellTexts cells(doc);
    const TCsvRows rows(cells);
    TRowSpool spool(QStringLiteral("export"));
    // A table written to the terminal itself would be broken up by the line: none then.
    const bool tableOnTerminal = options.output.isEmpty() && isatty(STDOUT_FILENO) == 1;
    TProgressLine progress(QStringLiteral("export"), tableOnTerminal ? -1 : STDERR_FILENO);
    TPlanProgress reading(progress);
    // Plans of an archive are totalled and turned into rows on worker threads as soon as they
    // are read; their rows are kept in archive order, and their nodes below the top go.
    auto formatter = [&cells, &options]() -> std::unique_ptr<TPlanFormatter> {
        cells.KnowCourseTexts();
        return std::make_unique<TCsvPlanFormatter>(cells, options.filter);
    };
    // The first blocks of a large plan's rows come before the rest.
    auto keep = [&spool](const TPlanNode *top, std::string_view rows) { spool.Keep(top, rows); };
    TExportPipeline pipeline(doc, reading, formatter, keep);
    reading.Begin(options.files);
    doc.SetShowIDs(options.showIDs);
    if (!OpenForReport(doc, cells, options.files, options.groupMode))
        return 1;
    if (!CheckOutputIsNoInput(QStringLiteral("export"), readFiles, options.output))
        return 1;
    if (options.sortColumn >= 0)
        doc.SortTree(options.sortColumn, options.sortDescending);
    try {
        options.filter.SetPlans(doc.Plans());
        const bool written =
            writeTable(doc, rows, options.filter, spool, options.output, reading, progress);
        return written ? 0 : 1;
    } catch (const Exception &e) {
        printError(e.message());
        return 1;
    }
}
