// SPDX-License-Identifier: MIT
#include "gui/printcommand.h"

#include "commandsupport/commandchecks.h"
#include "commandsupport/headlessmessages.h"
#include "commandsupport/planprogress.h"
#include "commandsupport/progressline.h"
#include "content/projectinterface.h"
#include "document/designerdocument.h"
#include "document/planstage.h"
#include "document/rowspool.h"
#include "gui/coursebuildertreedelegate.h"
#include "gui/pdfreport.h"
#include "gui/plantreemodel.h"
#include "gui/printspool.h"
#include "gui/treeprinter.h"
#include "plan/nodeproxy3.h"
#include "plan/plantree.h"
#include "util/commandline.h"
#include "util/errors.h"
#include "util/regularfile.h"
#include "util/settings.h"

#include <QRegularExpression>
#include <memory>
#include <optional>

namespace {
// Off: the print reads the archive whole into the tree before printing (for comparisons).
const QString kSpoolKey = QStringLiteral("Print/SpoolRows");

// Filled by parseOptions and then read by RunPrintCommand, which picks from it how the rows are
// gathered, how the page is laid out and where the PDF goes. An initial value stands when its
// option is not given: without --page-size the paper stays A4.
struct PrintOptions
{
    // Holds only until parseOptions overwrites it with GroupModeOption's answer.
    int groupMode = 2;
    QStringList selected;
    QPageSize::PageSizeId pageSize = QPageSize::A4;
    bool landscape = false;
    bool fitToWidth = true;
    QString output;
    QStringList files;
};

void printCommandError(const QString &text)
{
    PrintErrorLine(QStringLiteral("print: ") + text);
}

// Reads the options; the exit code to end with, or nothing to go on. Bad usage raises EUsage.
std::optional<int> parseOptions(const QStringList &args, PrintOptions &options)
{
    TCommandLine line(
        QStringLiteral("korvata-designer print [--group courses|users] [--selected PATH]... "
                       "[--page-size A4|Letter] [--landscape] [--no-fit] -o OUT.pdf FILE..."),
        QStringLiteral("Prints the learning-path tree of a course (.bag), a plan archive (.zip) "
                       "or a plan document (.xml) into a PDF file, every node expanded, as the "
                       "window prints it; rows wider than the page are scaled to its width. The "
                       "first file with a known ending is opened."));
    AddGroupOption(line);
    line.AddOption({QStringLiteral("selected")},
                   QStringLiteral("Prints only the nodes at this path of IDs below each plan's "
                                  "top node, joined by \"/\" (for example 100/1002); may be "
                                  "given more than once."),
                   QStringLiteral("PATH"));
    line.AddOption({QStringLiteral("page-size")},
                   QStringLiteral("The paper: A4 (default) or Letter."), QStringLiteral("SIZE"));
    line.AddOption({QStringLiteral("landscape")}, QStringLiteral("Prints across the paper."));
    line.AddOption({QStringLiteral("no-fit")},
                   QStringLiteral("Prints the rows at their own size; columns beyond the page's "
                                  "right edge are left out."));
    line.AddOption({QStringLiteral("o")}, QStringLiteral("The PDF file to write."),
                   QStringLiteral("OUT.pdf"));
    // A false answer ends the command with exit code 0 before any option value is read.
    if (!line.Parse(args, 1, -1))
        return 0;
    options.groupMode = GroupModeOption(line);
    options.selected = line.Values(QStringLiteral("selected"));
    // Checked before any file is opened, so a mistyped path costs no reading. "100" and "100/1002"
    // match; an empty path, "100/" and "100//2" do not.
    static const QRegularExpression kPath(QStringLiteral("^\\d+(/\\d+)*$"));
    for (const QString &path : options.selected)
        if (!kPath.match(path).hasMatch())
            line.Fail(QStringLiteral("--selected takes IDs joined by \"/\", not \"%1\"").arg(path));
    if (line.IsSet(QStringLiteral("page-size"))) {
        const QString size = line.Value(QStringLiteral("page-size"));
        if (size.compare(QLatin1String("A4"), Qt::CaseInsensitive) == 0)
            options.pageSize = QPageSize::A4;
        else if (size.compare(QLatin1String("Letter"), Qt::CaseInsensitive) == 0)
            options.pageSize = QPageSize::Letter;
        else
            line.Fail(QStringLiteral("--page-size takes A4 or Letter"));
    }
    options.landscape = line.IsSet(QStringLiteral("landscape"));
    options.fitToWidth = !line.IsSet(QStringLiteral("no-fit"));
    options.output = line.Value(QStringLiteral("o"));
    // An empty value for -o counts the same as leaving the option out.
    if (options.output.isEmpty())
        line.Fail(QStringLiteral("-o OUT.pdf is required"));
    options.files = line.Positional();
    // The last check decides the result: a code from it ends the command, nothing lets it go on.
    return CheckDispatchFiles(QStringLiteral("print"), options.files, options.output);
}

// The child of parent whose node has the ID, or an invalid index.
QModelIndex childWithId(const TPlanTreeModel &model, const QModelIndex &parent, quint32 id)
{
    // Scans the children in row order, and the first one with the ID wins.
    for (int row = 0, n = model.rowCount(parent); row < n; ++row) {
        const QModelIndex child = model.index(row, 0, parent);
        if (TPlanTreeModel::NodeOf(child)->Proxy()->ID() == id)
            return child;
    }
    return {};
}

// The nodes at the paths below every plan's top node; a path that names no node in any plan
// is an error.
std::optional<QModelIndexList> selectedNodes(const TDesignerDocument &doc,
                                             const TPlanTreeModel &model, const QStringList &paths)
{
    // Ordered by path and, within a path, by plan. It is not made unique: a path given twice puts
    // its nodes in twice.
    QModelIndexList found;
    for (const QString &path : paths) {
        const QStringList ids = path.split(QLatin1Char('/'));
        // One plan with the node is enough. With three plans of which only the second has
        // 100/1002, the path adds one index and is no error.
        bool any = false;
        for (const TPlanRecord &plan : doc.Plans()) {
            // The walk starts at the plan's top node, whose own ID is therefore not part of the
            // path.
            QModelIndex index = model.IndexOf(plan.top);
            for (const QString &id : ids) {
                // An invalid index as parent means the model's root level. Without this stop, a
                // path 100/1002 whose 100 is absent would go on to look for 1002 among the topmost
                // rows.
                if (!index.isValid())
                    break;
                index = childWithId(model, index, id.toUInt());
            }
            if (index.isValid()) {
                found << index;
                any = true;
            }
        }
        // The first path without a match ends the search, so a mistyped path gives an error and no
        // partial PDF.
        if (!any) {
            printCommandError(QStringLiteral("no plan has a node at \"%1\"").arg(path));
            return std::nullopt;
        }
    }
    return found;
}
} // namespace

// Reads the files, picks a source of rows (spool and tree, or the chosen nodes) and lets the
// printer pull the rows from it into the PDF. Answers 0 once pages were written and 1 when a step
// after the options fails; parseOptions may end it earlier with a code of its own.
int RunPrintCommand(const QStringList &args)
{
    PrintOptions options;
    if (const std::optional<int> end = ParseCommandOptions(
            QStringLiteral("print"), [&] { return parseOptions(args, options); }))
        return *end;
    const THeadlessMessages messages;
    const TReadFiles readFiles;

    // The order of these declarations matters: model is built over doc and reading over progress,
    // and the stage made below refers to the model's cells, spool and reading. Locals go in
    // reverse order, so each goes before what it refers to.
    TDesignerDocument doc;
    TPlanTreeModel model(doc);
    TRowSpool spool(QStringLiteral("print"));
    TProgressLine progress(QStringLiteral("print"));
    TPlanProgress reading(progress);
    // Printing every row, the rows below each plan's top go to the spool as soon as the plan is
    // finished, and its nodes leave the tree: memory holds a few plans, not the archive. Printing
    // chosen paths needs the nodes, and so the whole tree.
    std::unique_ptr<TPlanStage> stage;
    if (options.selected.isEmpty() && SettingValue(kSpoolKey, true).toBool()) {
        TCellTexts &cells = model.Cells();
        auto formatter = [&cells]() -> std::unique_ptr<TPlanFormatter> {
            // Must come before the next line: the formatter copies the cells, so only what they
            // hold by then reaches the copy.
            cells.KnowCourseTexts();
            return std::make_unique<TPrintPlanFormatter>(cells);
        };
        // stage is captured by reference because it is still empty here; it is assigned below,
        // before any plan can arrive.
        auto keep = [&spool, &reading, &stage](TPlanTree &tree, TPlanStage::Finished &plan) {
            // Counted for plans that were not formed as well. The counts are needed again for the
            // printing total, when the nodes of the spooled plans have left the tree.
            reading.Count(plan.top, plan.nodesBelow);
            // A plan that was not formed keeps its nodes and is printed from the tree.
            if (!plan.formed)
                return;
            // Only the children are taken. The top node stays in the tree, where it marks the
            // place of the plan's rows and is the key they are kept under.
            stage->Recycle(tree.TakeChildren(plan.top));
            spool.Keep(plan.top, plan.bytes);
        };
        auto keepBlock = [&spool](const TPlanNode *top, std::string_view rows) {
            spool.Keep(top, rows);
        };
        // As many worker threads finish the plans as finish them for the export.
        stage = std::make_unique<TPlanStage>(
            TPlanStage::ConfiguredWorkers(QStringLiteral("Export/WorkerThreads")), formatter, keep,
            keepBlock);
        // The sink has to be set before OpenForReport, which brings in the plans.
        doc.PlanFiles().SetSink(stage.get());
    } else {
        // Here the sink only follows the progress, and the nodes stay in the tree.
        doc.PlanFiles().SetSink(&reading);
    }
    reading.Begin(options.files);
    if (!OpenForReport(doc, model.Cells(), options.files, options.groupMode))
        return 1;
    // Has to stand between reading and writing: the files read are known by now, and none of them
    // has been overwritten yet.
    if (!CheckOutputIsNoInput(QStringLiteral("print"), readFiles, options.output))
        return 1;

    // The rows that come from the spool point into this model, so it must outlive the printing.
    TSpooledRowModel spooledRow;
    TPrintRowSource rows = SpooledRows(model, spool, spooledRow);
    qint64 total = doc.Tree().NodeCount();
    for (const TPlanRecord &plan : doc.Plans())
        if (spool.Holds(plan.top))
            total += std::max<qint64>(reading.RowsOf(plan.top) - 1, 0);
    if (!options.selected.isEmpty()) {
        const std::optional<QModelIndexList> nodes = selectedNodes(doc, model, options.selected);
        if (!nodes)
            return 1;
        // Replaces the spooled source. Nothing was spooled in this case, since the stage is made
        // only when no path is given.
        rows = TTreePrinter::TheseRows(*nodes);
        total = 0;
        for (const QModelIndex &index : *nodes)
            total += TPlanTree::NodesBelow(TPlanTreeModel::NodeOf(index)) + 1;
    }
    // The rows as the printer takes them, for the progress line.
    progress.Begin(QStringLiteral("printing"), total);
    qint64 printed = 0;
    // Wraps the source to count the rows as they are pulled. The old source is moved into the
    // lambda before rows is assigned anew, so the wrapper does not call itself. The end of the
    // rows is passed on uncounted.
    rows = [source = std::move(rows), &progress, &printed](TPrintRow &row) {
        if (!source(row))
            return false;
        ++printed;
        progress.Update(printed, printed);
        return true;
    };
    TCourseBuilderTreeDelegate delegate;
    TTreePrintLayout layout = TTreePrinter::DesignedLayout();
    layout.fitToWidth = options.fitToWidth;
    const TTreePrinter printer(model, delegate, layout);
    // Stays empty when no course is open; the report then gets a fixed title.
    const QString title = doc.Course().IsOpen() ? doc.Course().Project().Title() : QString();
    QString error;
    TTreePrinter::Result result;
    try {
        result = WritePdfReport(options.output, printer, rows,
                                ReportPageLayout(options.pageSize, options.landscape),
                                title.isEmpty() ? QStringLiteral("Korvata") : title, &error);
    } catch (const Exception &e) {
        // The report is left unwritten: the spooled rows could not be read back.
        progress.Clear();
        PrintErrorLine(e.message());
        return 1;
    }
    progress.Clear();
    // No pages means that nothing was written; error then holds the reason.
    if (result.pages == 0) {
        printCommandError(error);
        return 1;
    }
    return 0;
}
