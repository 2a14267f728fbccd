// SPDX-License-Identifier: MIT
#include "cli/headlesscommands.h"
#include "commandsupport/commandchecks.h"
#include "commandsupport/headlessmessages.h"
#include "commandsupport/planprogress.h"
#include "commandsupport/progressline.h"
#include "commandsupport/tablewriter.h"
#include "comparison/snapshotcomparison.h"
#include "document/celltexts.h"
#include "document/csvrows.h"
#include "document/designerdocument.h"
#include "document/planfilter.h"
#include "document/plangrouping.h"
#include "document/planstage.h"

#include "plan/nodeproxy3.h"
#include "plan/vexanodetype.h"
#include "util/errors.h"
#include "util/messageservice.h"
#include "util/regularfile.h"
#include "util/settings.h"

#include <QElapsedTimer>
#include <QHash>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {
struct CompareOptions
{
    int groupMode = 2;
    bool showIDs = false;
    QString learner;
    bool changed = false;
    bool summary = false;
    int stalled = 0; // 0: no stalled rule
    QString output;
    QString older;
    QString newer;
};

const QString kCommand = QStringLiteral("compare");

// The workers that form the table's rows once both snapshots are read: those the setting asks
// for; without a valid setting all the machine's threads but the one that writes, 1 to 16 (the
// reading threads are idle by then).
int formingWorkers()
{
    bool ok = false;
    const int configured =
        SettingValue(QStringLiteral("Compare/WorkerThreads"), QString()).toInt(&ok);
    if (ok && configured >= 0)
        return TOlderSnapshot::ConfiguredWorkers();
    return std::clamp(QThread::idealThreadCount() - 1, 1, 16);
}

bool isSnapshotFile(const QString &path)
{
    return path.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive);
}

// The backup that saving leaves beside an archive.
bool isArchiveBackup(const QString &path)
{
    return path.endsWith(QLatin1String(".zip.bak"), Qt::CaseInsensitive);
}

// Reads the options; the exit code to end with, or nothing to go on. Bad usage raises EUsage.
std::optional<int> parseOptions(const QStringList &args, CompareOptions &options)
{
    TCommandLine line(
        QStringLiteral("korvata-designer compare OLD NEW [--group courses|users] "
                       "[--learner TEXT] [--changed] [--summary] [--stalled N] [--show-ids] "
                       "[-o FILE]"),
        QStringLiteral(
            "Prints the learning-path tree of NEW as CSV, as export prints it, with what changed "
            "since OLD (both plan archives .zip or plan documents .xml; OLD an earlier copy, "
            "also the backup NAME.zip.bak that saving leaves): "
            "\"\u0394 Result\" and \"\u0394 Pronunciation\" in points of the shown percent, "
            "\"\u0394 Time\" the time added, and \"Change\" marking \"new plan\", \"gone plan\", "
            "\"new node\", \"newly done\", \"newly started\" and \"lowered\" (a result fell or "
            "was reset). Plans match by entry name, else by learner and course; nodes by their "
            "place (course and ID path). Group and folder rows compare their own shown totals. "
            "Gone plans follow their group, or come last, named by group and plan (\"French / "
            "anna\")."));
    AddGroupOption(line);
    line.AddOption({QStringLiteral("learner")},
                   QStringLiteral("Shows only the plans whose learner name contains TEXT "
                                  "(without case)."),
                   QStringLiteral("TEXT"));
    line.AddOption({QStringLiteral("changed")},
                   QStringLiteral("Shows only the rows that changed, with their ancestors."));
    line.AddOption({QStringLiteral("summary")},
                   QStringLiteral("Writes one line per learner of the shown plans to standard "
                                  "error: exercises newly done, newly started and lowered, the "
                                  "time added, new and gone plans, and whether a plan stalled."));
    line.AddOption({QStringLiteral("stalled")},
                   QStringLiteral("Shows only the stalled plans: plans of both snapshots that "
                                  "were not finished in OLD and of which fewer than N exercises "
                                  "were newly done (N = 1: no exercise newly done)."),
                   QStringLiteral("N"));
    line.AddOption({QStringLiteral("show-ids")}, QStringLiteral("Shows the nodes' identifiers."));
    line.AddOption({QStringLiteral("o")},
                   QStringLiteral("Writes the table to FILE instead of standard output."),
                   QStringLiteral("FILE"));
    if (!line.Parse(args, 2, 2))
        return 0;
    options.groupMode = GroupModeOption(line);
    options.showIDs = line.IsSet(QStringLiteral("show-ids"));
    if (line.IsSet(QStringLiteral("learner"))) {
        options.learner = line.Value(QStringLiteral("learner"));
        if (options.learner.isEmpty())
            line.Fail(QStringLiteral("--learner takes a text"));
    }
    options.changed = line.IsSet(QStringLiteral("changed"));
    options.summary = line.IsSet(QStringLiteral("summary"));
    if (line.IsSet(QStringLiteral("stalled"))) {
        bool ok = false;
        options.stalled = line.Value(QStringLiteral("stalled")).toInt(&ok);
        if (!ok || options.stalled < 1)
            line.Fail(QStringLiteral("--stalled takes a number of exercises from 1"));
    }
    options.output = line.Value(QStringLiteral("o"));
    if (line.IsSet(QStringLiteral("o")) && options.output.isEmpty())
        line.Fail(QStringLiteral("-o takes a file name"));
    const QStringList files = line.Positional();
    options.older = files[0];
    options.newer = files[1];
    if (!(isSnapshotFile(options.older) || isArchiveBackup(options.older)) ||
        !isSnapshotFile(options.newer))
        line.Fail(QStringLiteral("OLD and NEW are plan archives (.zip) or plan documents (.xml); "
                                 "OLD may be an archive's backup (.zip.bak)"));
    if (isArchiveBackup(options.older)) {
        // Not a name the dispatch opens: checked here; the output check after reading covers
        // it as an input.
        if (const QString problem = InputFileProblem(options.older); !problem.isEmpty()) {
            PrintErrorLine(kCommand + QStringLiteral(": ") + problem);
            return 1;
        }
    } else if (const std::optional<int> end =
                   CheckDispatchFiles(kCommand, {options.older}, options.output)) {
        return end;
    }
    return CheckDispatchFiles(kCommand, {options.newer}, options.output);
}

// Forms count pieces of output on worker threads and hands their bytes on in order on the
// calling thread, a window of pieces ahead at most, so that memory holds a few pieces, not the
// table. Each worker forms with a state of its own (made on the calling thread before it
// starts); without workers the calling thread forms every piece itself with the first state.
template<class State> class TOrderedPieces
{
public:
    using Form = std::function<void(State &state, size_t piece, std::string &out)>;
    using Take = std::function<void(std::string &bytes)>;

    static void Run(size_t count, std::vector<State *> states, size_t workers, const Form &form,
                    const Take &take)
    {
        if (workers == 0 || count < 2) {
            std::string bytes;
            for (size_t i = 0; i < count; ++i) {
                form(*states.front(), i, bytes);
                take(bytes);
                bytes.clear();
            }
            return;
        }
        TOrderedPieces pieces(count, 8 * workers + 8, form);
        for (size_t w = 0; w < workers; ++w)
            pieces.m_threads.emplace_back([&pieces, state = states[w]] { pieces.work(*state); });
        for (size_t i = 0; i < count; ++i)
            take(pieces.waitFor(i));
    }

private:
    struct Piece
    {
        std::string bytes;
        std::exception_ptr error;
        bool done = false;
    };

    TOrderedPieces(size_t count, size_t window, const Form &form)
        : m_pieces(count), m_window(window), m_form(form)
    {
    }
    ~TOrderedPieces()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }

    void work(State &state)
    {
        for (;;) {
            size_t i = 0;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] {
                    return m_stop || m_next >= m_pieces.size() || m_next < m_taken + m_window;
                });
                if (m_stop || m_next >= m_pieces.size())
                    return;
                i = m_next++;
            }
            Piece &piece = m_pieces[i];
            try {
                m_form(state, i, piece.bytes);
            } catch (...) {
                piece.error = std::current_exception();
            }
            {
                std::lock_guard lock(m_mutex);
                piece.done = true;
            }
            m_changed.notify_all();
        }
    }

    // The bytes of piece i once it is formed; the window moves on past it.
    std::string &waitFor(size_t i)
    {
        std::unique_lock lock(m_mutex);
        if (i > 0) {
            m_pieces[i - 1] = Piece{}; // handed on: its bytes go
            m_taken = i;
            m_changed.notify_all();
        }
        m_changed.wait(lock, [&] { return m_pieces[i].done; });
        if (m_pieces[i].error)
            std::rethrow_exception(m_pieces[i].error);
        return m_pieces[i].bytes;
    }

    std::vector<Piece> m_pieces;
    size_t m_window;
    const Form &m_form;
    std::mutex m_mutex;
    std::condition_variable m_changed; // a piece is done or handed on, or the work stops
    size_t m_next = 0;                 // the first piece no worker took
    size_t m_taken = 0;                // the pieces handed on
    bool m_stop = false;
    std::vector<std::thread> m_threads; // last: joined first
};

// The per-learner totals of the summary lines.
struct LearnerTotals
{
    QString name;
    int newlyDone = 0;
    int newlyStarted = 0;
    int lowered = 0;
    qint64 timeAdded = 0;
    int newPlans = 0;
    int gonePlans = 0;
    bool stalled = false;
};

// Writes the newer tree with the change columns: decides which plans and rows are shown, then
// writes them in tree order, each gone plan after its group.
class TCompareTable
{
public:
    // workers: the threads that form the rows of the plans (0: this thread).
    TCompareTable(const TDesignerDocument &doc, const TSnapshotComparison &comparison,
                  const TCellTexts &cells, const TCsvRows &rows, const CompareOptions &options,
                  int workers)
        : m_doc(doc), m_comparison(comparison), m_cells(cells), m_rows(rows), m_options(options),
          m_workers(size_t(std::max(workers, 0)))
    {
        m_filter.SetLearner(options.learner);
        m_filtered = !options.learner.isEmpty() || options.changed || options.stalled > 0;
    }

    bool Write(TTableWriter &writer)
    {
        decidePlans();
        if (m_filtered)
            for (int i = 0; i < m_doc.Tree().TopLevelCount(); ++i) {
                const TPlanNode *node = m_doc.Tree().TopLevel(i);
                markShown(node, m_comparison.ChildKey({}, node));
            }
        placeGonePlans();
        std::string &out = writer.Buffer();
        m_rows.AppendHeader(out);
        out.pop_back();
        for (const QString &name :
             {TSnapshotComparison::ResultColumnName(),
              TSnapshotComparison::PronunciationColumnName(), TSnapshotComparison::TimeColumnName(),
              TSnapshotComparison::MarksColumnName()}) {
            out += ',';
            TCsvRows::AppendField(out, name);
        }
        out += '\n';
        collectPieces();
        // The rows of each plan are formed by a worker with cell texts of its own (their caches
        // of date and time texts are not shared).
        m_cells.KnowCourseTexts();
        std::vector<std::unique_ptr<RowFormer>> formers;
        std::vector<RowFormer *> states;
        for (size_t w = 0; w < std::max<size_t>(m_workers, 1); ++w) {
            formers.push_back(std::make_unique<RowFormer>(m_cells));
            states.push_back(formers.back().get());
        }
        TOrderedPieces<RowFormer>::Run(
            m_pieces.size(), states, m_workers,
            [this](RowFormer &former, size_t i, std::string &bytes) {
                formPiece(former.rows, m_pieces[i], bytes);
            },
            [&writer](std::string &bytes) {
                writer.Buffer() += bytes;
                writer.Flush();
            });
        return writer.Finish();
    }

    // One line per learner of the shown plans, in the order of the table.
    QStringList SummaryLines() const
    {
        QStringList lines;
        for (const LearnerTotals &t : m_learners) {
            QString line =
                QStringLiteral("%1: %2 newly done, %3 newly started, %4 lowered, time added %5")
                    .arg(t.name)
                    .arg(t.newlyDone)
                    .arg(t.newlyStarted)
                    .arg(t.lowered)
                    .arg(TSnapshotComparison::TimeDeltaText(t.timeAdded));
            if (t.newPlans > 0)
                line += QStringLiteral(", %1 new plan%2").arg(t.newPlans).arg(plural(t.newPlans));
            if (t.gonePlans > 0)
                line +=
                    QStringLiteral(", %1 gone plan%2").arg(t.gonePlans).arg(plural(t.gonePlans));
            if (t.stalled)
                line += QStringLiteral(", stalled");
            lines << line;
        }
        return lines;
    }

private:
    static QString plural(int n) { return n == 1 ? QString() : QStringLiteral("s"); }

    LearnerTotals &learner(const QString &name)
    {
        const QString key = name.toCaseFolded();
        auto it = m_learnerIndex.constFind(key);
        if (it == m_learnerIndex.constEnd()) {
            it = m_learnerIndex.insert(key, int(m_learners.size()));
            m_learners.push_back(LearnerTotals{name});
        }
        return m_learners[size_t(*it)];
    }

    bool gonePasses(int plan) const
    {
        const TOlderSnapshot::Plan &p = m_comparison.Older().Plans()[size_t(plan)];
        // A gone plan is a change, and never stalled: it has no newer state.
        return m_options.stalled == 0 &&
               (m_options.learner.isEmpty() ||
                p.learnerName.contains(m_options.learner, Qt::CaseInsensitive));
    }

    // Which plans pass the plan rules (learner, stalled), their summaries added to their
    // learners in the order of the tree.
    void decidePlans()
    {
        const bool needSummary = m_options.summary || m_options.stalled > 0;
        std::vector<const TPlanNode *> tops;
        for (int i = 0; i < m_doc.Tree().TopLevelCount(); ++i)
            collectTops(m_doc.Tree().TopLevel(i), tops);
        for (const TPlanNode *top : tops) {
            if (!m_filter.PlanPasses(*top->Proxy()))
                continue;
            TSnapshotComparison::PlanSummary summary;
            if (needSummary)
                summary = m_comparison.SummaryOf(top);
            const bool stalled =
                m_options.stalled > 0 && TSnapshotComparison::IsStalled(summary, m_options.stalled);
            if (m_options.stalled > 0 && !stalled)
                continue;
            if (m_options.changed && !planChanged(top))
                continue;
            m_passingPlans.insert(top);
            if (!m_options.summary)
                continue;
            LearnerTotals &t = learner(TPlanGrouping::LearnerName(*top->Proxy()));
            t.newlyDone += summary.newlyDone;
            t.newlyStarted += summary.newlyStarted;
            t.lowered += summary.lowered;
            t.timeAdded += summary.timeAdded;
            t.newPlans += summary.isNew;
            t.stalled = t.stalled || stalled;
        }
        if (m_options.summary)
            for (const int plan : m_comparison.GonePlans())
                if (gonePasses(plan))
                    ++learner(m_comparison.Older().Plans()[size_t(plan)].learnerName).gonePlans;
    }

    void collectTops(const TPlanNode *node, std::vector<const TPlanNode *> &tops) const
    {
        if (!node->Visible())
            return;
        if (m_comparison.OlderPlanOf(node) >= 0 || m_comparison.IsNewPlan(node)) {
            tops.push_back(node);
            return;
        }
        for (int i = 0; i < node->ChildCount(); ++i)
            collectTops(node->Child(i), tops);
    }

    // Whether any visible row of the plan changed.
    bool planChanged(const TPlanNode *top) const
    {
        std::vector<std::pair<const TPlanNode *, TSnapshotComparison::RowKey>> stack{
            {top, m_comparison.KeyOf(top)}};
        while (!stack.empty()) {
            const auto [node, key] = stack.back();
            stack.pop_back();
            if (!node->Visible())
                continue;
            if (m_comparison.ChangeOf(node, key).IsChange())
                return true;
            for (int c = 0; c < node->ChildCount(); ++c)
                stack.emplace_back(node->Child(c), m_comparison.ChildKey(key, node->Child(c)));
        }
        return false;
    }

    // Marks the nodes the filter shows below node: rows of passing plans that pass the row
    // rule, and their ancestors; outside the plans a node is shown only as an ancestor. One
    // post-order pass with a stack of its own: plans may nest deeper than the call stack.
    void markShown(const TPlanNode *root, const TSnapshotComparison::RowKey &rootKey)
    {
        struct Frame
        {
            const TPlanNode *node;
            TSnapshotComparison::RowKey key;
            int next;
            bool any;
        };
        std::vector<Frame> stack;
        const auto enter = [&](const TPlanNode *node, const TSnapshotComparison::RowKey &key) {
            if (node->Visible() && (!key.top || m_passingPlans.count(key.top)))
                stack.push_back({node, key, 0, false});
        };
        enter(root, rootKey);
        while (!stack.empty()) {
            Frame &frame = stack.back();
            if (frame.next < frame.node->ChildCount()) {
                const TPlanNode *child = frame.node->Child(frame.next++);
                enter(child, m_comparison.ChildKey(frame.key, child));
                continue;
            }
            const Frame done = stack.back();
            stack.pop_back();
            const bool shown =
                done.any ||
                (done.key.top &&
                 (!m_options.changed || m_comparison.ChangeOf(done.node, done.key).IsChange()));
            if (!shown)
                continue;
            m_shown.insert(done.node);
            if (!stack.empty())
                stack.back().any = true;
        }
    }

    // Gone plans go after the shown group of their key, else to the end.
    void placeGonePlans()
    {
        QHash<QString, const TPlanNode *> groups;
        const int mode = m_doc.GroupMode();
        if (mode != 0)
            for (int i = 0; i < m_doc.Tree().TopLevelCount(); ++i) {
                const TPlanNode *node = m_doc.Tree().TopLevel(i);
                if (node->Proxy()->VexaNodeType() == inRoot && node->Visible() &&
                    (!m_filtered || m_shown.count(node)))
                    groups.insert(node->Proxy()->Name().toCaseFolded(), node);
            }
        for (const int plan : m_comparison.GonePlans()) {
            if (!gonePasses(plan))
                continue;
            const TPlanNode *group =
                mode == 0 ? nullptr
                          : groups.value(m_comparison.GroupKeyOf(plan, mode).toCaseFolded());
            if (group)
                m_goneOfGroup[group].push_back(plan);
            else
                m_goneAtEnd.push_back(plan);
        }
    }

    // A piece of the table: one row outside the plans, a plan's rows, or a gone plan's row.
    struct Piece
    {
        enum Kind { Row, Plan, Gone };
        Kind kind;
        const TPlanNode *node = nullptr;
        TSnapshotComparison::RowKey key;
        int depth = 0;
        int gonePlan = -1;
    };
    // The cell texts and rows of one worker.
    struct RowFormer
    {
        explicit RowFormer(const TCellTexts &shared) : cells(shared), rows(cells) {}
        const TCellTexts cells;
        const TCsvRows rows; // over cells
    };

    bool isShown(const TPlanNode *node) const
    {
        return node->Visible() && (!m_filtered || m_shown.count(node));
    }

    // The pieces of the table in its order: the shown rows outside the plans and each shown
    // plan whole, in pre-order, each group's gone plans after it, the other gone plans last.
    void collectPieces()
    {
        struct Row
        {
            const TPlanNode *node;
            TSnapshotComparison::RowKey key;
            int depth;
        };
        std::vector<Row> stack;
        for (int t = 0; t < m_doc.Tree().TopLevelCount(); ++t) {
            const TPlanNode *top = m_doc.Tree().TopLevel(t);
            stack.push_back({top, m_comparison.ChildKey({}, top), 0});
            while (!stack.empty()) {
                const Row row = stack.back();
                stack.pop_back();
                if (!isShown(row.node))
                    continue;
                if (row.key.top == row.node) {
                    m_pieces.push_back({Piece::Plan, row.node, row.key, row.depth});
                    continue;
                }
                m_pieces.push_back({Piece::Row, row.node, row.key, row.depth});
                for (int i = row.node->ChildCount() - 1; i >= 0; --i) {
                    const TPlanNode *child = row.node->Child(i);
                    stack.push_back({child, m_comparison.ChildKey(row.key, child), row.depth + 1});
                }
            }
            // The gone plans of a group follow it.
            const auto gone = m_goneOfGroup.find(top);
            if (gone != m_goneOfGroup.end())
                for (const int plan : gone->second)
                    m_pieces.push_back({Piece::Gone, nullptr, {}, 1, plan});
        }
        for (const int plan : m_goneAtEnd)
            m_pieces.push_back({Piece::Gone, nullptr, {}, 0, plan});
    }

    // Forms a piece's rows; reads the tree and the comparison only, so that pieces are formed
    // on several threads at once.
    void formPiece(const TCsvRows &rows, const Piece &piece, std::string &out) const
    {
        switch (piece.kind) {
        case Piece::Row:
            appendRow(rows, out, piece.node, piece.key, piece.depth);
            break;
        case Piece::Plan:
            appendPlanRows(rows, out, piece);
            break;
        case Piece::Gone:
            appendGoneRow(out, piece.gonePlan, piece.depth);
            break;
        }
    }

    void appendRow(const TCsvRows &rows, std::string &out, const TPlanNode *node,
                   const TSnapshotComparison::RowKey &key, int depth) const
    {
        rows.AppendRow(out, node, depth);
        out.pop_back();
        appendChange(out, m_comparison.ChangeOf(node, key));
    }

    // The shown rows of a plan's subtree in pre-order, with a stack of its own.
    void appendPlanRows(const TCsvRows &rows, std::string &out, const Piece &plan) const
    {
        struct Row
        {
            const TPlanNode *node;
            TSnapshotComparison::RowKey key;
            int depth;
        };
        std::vector<Row> stack{{plan.node, plan.key, plan.depth}};
        while (!stack.empty()) {
            const Row row = stack.back();
            stack.pop_back();
            if (!isShown(row.node))
                continue;
            appendRow(rows, out, row.node, row.key, row.depth);
            for (int i = row.node->ChildCount() - 1; i >= 0; --i) {
                const TPlanNode *child = row.node->Child(i);
                stack.push_back({child, m_comparison.ChildKey(row.key, child), row.depth + 1});
            }
        }
    }

    // A gone plan's row: its type and, in the name column, what the older tree showed there
    // (the learner when grouped by courses, the course when grouped by users); without its
    // group above it, the group's key first ("French / anna").
    void appendGoneRow(std::string &out, int plan, int depth) const
    {
        const TOlderSnapshot::Plan &p = m_comparison.Older().Plans()[size_t(plan)];
        out += std::to_string(depth);
        out += ',';
        TCsvRows::AppendField(out, VexaNodeTypeDisplayName(p.topType));
        out += ',';
        const bool byUsers = m_doc.GroupMode() == 1;
        QString name = byUsers ? p.course : p.learnerName;
        if (depth == 0)
            name = (byUsers ? p.learnerName : p.course) + QStringLiteral(" / ") + name;
        TCsvRows::AppendField(out, name);
        out.append(size_t(TCellTexts::kColumnCount - 1), ',');
        appendChange(out, {}, {}, {}, TSnapshotComparison::GoneMarksText());
    }

    // The change columns of a row, written straight into the row (the marks are quoted).
    static void appendChange(std::string &out, const TNodeChange &change)
    {
        out += ',';
        TSnapshotComparison::AppendResultDeltaText(out, change.content);
        out += ',';
        TSnapshotComparison::AppendResultDeltaText(out, change.pronunciation);
        out += ',';
        TSnapshotComparison::AppendTimeDeltaText(out, change.elapsed);
        out += ',';
        const size_t marks = out.size();
        TSnapshotComparison::AppendMarksText(out, change);
        TCsvRows::QuoteFieldFrom(out, marks);
        out += '\n';
    }

    static void appendChange(std::string &out, const QString &content, const QString &pronunciation,
                             const QString &time, const QString &marks)
    {
        for (const QString *text : {&content, &pronunciation, &time, &marks}) {
            out += ',';
            TCsvRows::AppendField(out, *text);
        }
        out += '\n';
    }

    const TDesignerDocument &m_doc;
    const TSnapshotComparison &m_comparison;
    const TCellTexts &m_cells;
    const TCsvRows &m_rows;
    const CompareOptions &m_options;
    size_t m_workers;
    std::vector<Piece> m_pieces;
    TPlanFilter m_filter;
    bool m_filtered = false;
    std::unordered_set<const TPlanNode *> m_passingPlans;
    std::unordered_set<const TPlanNode *> m_shown;
    std::unordered_map<const TPlanNode *, std::vector<int>> m_goneOfGroup;
    std::vector<int> m_goneAtEnd;
    std::vector<LearnerTotals> m_learners;
    QHash<QString, int> m_learnerIndex;
};
// While the two snapshots are read at once, the older on a thread of its own: the messages of
// the older's reading are shown as they come, those of every other thread (the newer's reading)
// are held until the older is read, then shown after its messages, or dropped when the older
// cannot be read (the newer would not have been read then). A held question gets the answer
// the headless commands give. The lock also keeps the progress line from being written while
// a message is.
class TReadingMessages
{
public:
    TReadingMessages()
        : m_previous(MessageService::setHandler(
              [this](const MessageRequest &request) { return show(request); }))
    {
    }
    ~TReadingMessages() { MessageService::setHandler(std::move(m_previous)); }
    TReadingMessages(const TReadingMessages &) = delete;
    TReadingMessages &operator=(const TReadingMessages &) = delete;

    // Called by the thread that reads the older snapshot before it reads.
    void ReadOlderHere()
    {
        const std::lock_guard lock(m_lock);
        m_olderThread = std::this_thread::get_id();
    }
    // Once the older snapshot is read: the held messages are shown, later ones go through.
    void ShowNewer()
    {
        const std::lock_guard lock(m_lock);
        m_holding = false;
        for (const MessageRequest &request : std::exchange(m_held, {}))
            pass(request);
    }
    // Once the older snapshot failed: the held messages go.
    void DropNewer()
    {
        const std::lock_guard lock(m_lock);
        m_holding = false;
        m_held.clear();
    }
    std::mutex &Lock() { return m_lock; }

private:
    MsgButton show(const MessageRequest &request)
    {
        const std::lock_guard lock(m_lock);
        if (!m_holding || std::this_thread::get_id() == m_olderThread)
            return pass(request);
        m_held.push_back(request);
        return THeadlessMessages::Answer(request.buttons);
    }
    MsgButton pass(const MessageRequest &request) const
    {
        return m_previous ? m_previous(request) : StdErrMessageHandler(request);
    }

    MessageService::Handler m_previous;
    std::mutex m_lock;
    std::thread::id m_olderThread;
    bool m_holding = true;
    std::vector<MessageRequest> m_held;
};
} // namespace

int RunCompareCommand(const QStringList &args)
{
    CompareOptions options;
    if (const std::optional<int> end =
            ParseCommandOptions(kCommand, [&] { return parseOptions(args, options); }))
        return *end;
    const THeadlessMessages messages;
    const TReadFiles readFiles;
    // A table written to the terminal itself would be broken up by the line: none then.
    const bool tableOnTerminal = options.output.isEmpty() && isatty(STDOUT_FILENO) == 1;
    TProgressLine progress(kCommand, tableOnTerminal ? -1 : STDERR_FILENO);

    // The newer document is made first, so that its course is the current one once the older
    // snapshot's reading document is gone.
    TDesignerDocument doc;
    TCellTexts cells(doc);
    const TCsvRows rows(cells);
    // The older snapshot is read on a thread of its own while this thread reads the newer
    // archive; their messages come as if the older were read first.
    const int workers = TOlderSnapshot::ConfiguredWorkers();
    TReadingMessages ordered;
    std::optional<TOlderSnapshot> older;
    std::exception_ptr olderFailure;
    std::jthread olderReading([&] {
        ordered.ReadOlderHere();
        try {
            older = TOlderSnapshot::Read(options.older, nullptr, workers);
        } catch (...) {
            olderFailure = std::current_exception();
        }
    });

    TPlanProgress reading(progress);
    // The plans of the newer archive are read ahead and totalled on workers, as the export
    // reads them; they stay in the tree. Declared after the document: its workers end before
    // the tree goes.
    struct TTotalsOnly : TPlanFormatter
    {
        bool FormPlan(const TPlanNode &, TPlanBytes &) override { return false; }
    };
    TPlanStage stage(
        workers, [] { return std::make_unique<TTotalsOnly>(); },
        [&reading, &ordered](TPlanTree &, TPlanStage::Finished &plan) {
            const std::lock_guard lock(ordered.Lock());
            reading.Count(plan.top, plan.nodesBelow);
        },
        {});
    doc.PlanFiles().SetSink(&stage);
    reading.Begin({options.newer});
    doc.SetShowIDs(options.showIDs);
    QString newerFailure;
    const bool newerRead =
        OpenForReport(doc, cells, {options.newer}, options.groupMode, &newerFailure);
    olderReading.join();
    // An older snapshot that cannot be read ends the command before the newer counts.
    if (olderFailure) {
        ordered.DropNewer();
        progress.Clear();
        try {
            std::rethrow_exception(olderFailure);
        } catch (const EAbort &) {
            return 1;
        } catch (const Exception &e) {
            PrintErrorLine(e.message());
            return 1;
        }
    }
    ordered.ShowNewer();
    progress.Clear();
    if (!newerRead) {
        if (!newerFailure.isEmpty())
            PrintErrorLine(newerFailure);
        return 1;
    }
    if (!CheckOutputIsNoInput(kCommand, readFiles, options.output))
        return 1;
    try {
        const TSnapshotComparison comparison(doc, std::move(*older));
        TCompareTable table(doc, comparison, cells, rows, options, formingWorkers());
        TTableWriter writer(kCommand, options.output);
        if (!writer.Ok()) {
            writer.Finish(); // names the failure
            return 1;
        }
        const bool written = table.Write(writer);
        for (const QString &line : table.SummaryLines())
            PrintErrorLine(line);
        return written ? 0 : 1;
    } catch (const Exception &e) {
        PrintErrorLine(e.message());
        return 1;
    }
}
