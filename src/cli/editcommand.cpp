// SPDX-License-Identifier: MIT
// edit: the window's tree edits applied to the plans of an archive from the command line.
#include "cli/headlesscommands.h"
#include "commandsupport/commandchecks.h"
#include "commandsupport/headlessmessages.h"
#include "commandsupport/planprogress.h"
#include "commandsupport/planselection.h"
#include "commandsupport/progressline.h"

#include "archive/archivefingerprint.h"
#include "archive/entrycompressor.h"
#include "document/designerdocument.h"
#include "document/resultaggregator.h"
#include "document/treeeditrules.h"
#include "document/treeedits.h"
#include "plan/nodeproxy3.h"
#include "plan/plantree.h"
#include "plan/unitlist.h"
#include "propertyeditors/nodepropertyapplier.h"
#include "util/commandline.h"
#include "util/errors.h"
#include "util/messageservice.h"
#include "util/regularfile.h"
#include "util/stream.h"

#include <QHash>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>

namespace {
// Applies a list of tree edits to the selected plans of one zip archive while it is being read,
// then either prints the changes or writes the rewritten archive. RunEditCommand parses the
// options, sets a TPlanEditSink behind the progress display and opens the archive. The sink
// receives each finished plan, runs every operation on it through a PlanEditor and passes changed
// documents to a compressor. A refused operation travels as ERefused, is collected with its plan,
// and keeps the whole run from writing. The order matters: reading comes first, then
// ReportRefusals, and only then Changes or ChangedEntries.
const QStringList kOperations = {
    QStringLiteral("delete"), QStringLiteral("reset"), QStringLiteral("insert-folder"),
    QStringLiteral("rename"), QStringLiteral("move"),  QStringLiteral("copy"),
    QStringLiteral("set")};

// One edit as typed. The value stays unsplit here, because its form depends on the operation:
// "--rename 3/7=Verbs" gives the name "rename" and the value "3/7=Verbs", which PlanEditor::Apply
// takes apart.
struct Operation
{
    QString name;  // without dashes
    QString value; // as given
    // Used in messages and in the dry run's list. Both spellings come out alike: "--delete=3/7" is
    // shown as "--delete 3/7". Both texts go into one arg() call, so a "%1" inside the value is
    // not taken for a placeholder.
    QString Text() const { return QStringLiteral("--%1 %2").arg(name, value); }
};

struct EditOptions
{
    QString archive;
    QString output;
    QStringList plans;
    bool dryRun = false;
    std::vector<Operation> operations;
};

// The operations in the order given. The parser keeps each option's values but loses the order
// between different options, so they are taken from the raw arguments.
std::vector<Operation> OperationsInOrder(const QStringList &args)
{
    std::vector<Operation> ops;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        // A bare "--" ends the options, so a file name after it is not taken for an operation.
        if (arg == QLatin1String("--"))
            break;
        if (!arg.startsWith(QLatin1String("--")))
            continue;
        // Accepts "--delete=3/7" as well as "--delete 3/7". Only the first "=" separates the name,
        // so "--rename=3/7=Verbs" keeps "3/7=Verbs" as its value.
        const QString body = arg.mid(2);
        const qsizetype eq = body.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? body : body.left(eq);
        // Without "=" the next argument is the value, and advancing i keeps that value from being
        // read as an option itself. At the end of the arguments the value is empty.
        if (kOperations.contains(name))
            ops.push_back(
                {name, eq < 0 ? (i + 1 < args.size() ? args[++i] : QString()) : body.mid(eq + 1)});
    }
    return ops;
}

// Returns an exit code when the command is to end here and nothing when it is to go on. Bad usage
// raises EUsage, which RunEditCommand turns into exit code 2.
std::optional<int> ParseOptions(const QStringList &args, EditOptions &options)
{
    TCommandLine line(
        QStringLiteral("korvata-designer edit ARCHIVE.zip [--plan NAME]... [-o OUT.zip] "
                       "[--dry-run] OPERATION..."),
        QStringLiteral(
            "Applies tree edits to every plan of a plan archive (or to the plans named), in the\n"
            "order given, with the rules of the window, and saves the archive (a backup is "
            "kept)\nor writes OUT.zip. PATH is the path of IDs below a plan's top node, joined "
            "by \"/\".\nMODE is before, after or into."));
    line.AddOption({QStringLiteral("plan")},
                   QStringLiteral("Edit only this plan (entry name without \".xml\")."),
                   QStringLiteral("NAME"));
    line.AddOption({QStringLiteral("o"), QStringLiteral("output")},
                   QStringLiteral("Write the edited archive to this file."),
                   QStringLiteral("OUT.zip"));
    line.AddOption({QStringLiteral("dry-run")},
                   QStringLiteral("Print what would change; write nothing."));
    line.AddOption({QStringLiteral("delete")}, QStringLiteral("Delete the node."),
                   QStringLiteral("PATH"));
    line.AddOption({QStringLiteral("reset")},
                   QStringLiteral("Reset the results of the node's subtree."),
                   QStringLiteral("PATH"));
    line.AddOption({QStringLiteral("insert-folder")},
                   QStringLiteral("Add a new folder as the node's last child."),
                   QStringLiteral("PATH[=TEXT]"));
    line.AddOption({QStringLiteral("rename")}, QStringLiteral("Rename a folder."),
                   QStringLiteral("PATH=TEXT"));
    line.AddOption({QStringLiteral("move")}, QStringLiteral("Move the node."),
                   QStringLiteral("PATH:MODE:TARGET"));
    line.AddOption({QStringLiteral("copy")}, QStringLiteral("Copy the node."),
                   QStringLiteral("PATH:MODE:TARGET"));
    line.AddOption({QStringLiteral("set")},
                   QStringLiteral("Set a node property with the inspector's rules."),
                   QStringLiteral("PATH:PROPERTY=VALUE"));
    // Exactly one positional argument is asked for, which is what lets front() be called below.
    if (!line.Parse(args, 1, 1))
        return 0;
    options.archive = line.Positional().front();
    if (!options.archive.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
        line.Fail(QStringLiteral("the archive must be a \".zip\" file"));
    options.output = line.Value(QStringLiteral("o"));
    // An empty output name later means that the archive itself is rewritten, so an -o given with
    // an empty value must not pass for an -o left out.
    if (line.IsSet(QStringLiteral("o")) && options.output.isEmpty())
        line.Fail(QStringLiteral("-o takes a file name"));
    options.plans = line.Values(QStringLiteral("plan"));
    options.dryRun = line.IsSet(QStringLiteral("dry-run"));
    options.operations = OperationsInOrder(args);
    if (options.operations.empty())
        line.Fail(QStringLiteral("no operation given"));
    for (const Operation &op : options.operations) {
        // Checks only the shape of the value, since paths, modes and properties can be judged only
        // against a plan. Apply splits the values without testing them again and depends on these
        // checks.
        const bool ok = [&op] {
            if (op.name == QLatin1String("rename"))
                return op.value.contains(QLatin1Char('='));
            // Exactly two colons make exactly three parts, which Apply reads by index.
            if (op.name == QLatin1String("move") || op.name == QLatin1String("copy"))
                return op.value.count(QLatin1Char(':')) == 2;
            // The property name between the colon and the "=" must not be empty. In "3/7:Name=x"
            // the colon is at 3 and the "=" at 8, which passes; in "3:=x" they are at 1 and 2,
            // which fails. A missing "=" gives -1 and fails too.
            if (op.name == QLatin1String("set")) {
                const qsizetype colon = op.value.indexOf(QLatin1Char(':'));
                return colon >= 0 && op.value.indexOf(QLatin1Char('='), colon) > colon + 1;
            }
            // The other operations take any value, even an empty one, which names the plan's top
            // node.
            return true;
        }();
        if (!ok)
            line.Fail(QStringLiteral("%1: malformed value").arg(op.Text()));
    }
    return std::nullopt;
}

// A refused operation: its reason.
class ERefused : public Exception
{
    using Exception::Exception;
};

// Applies the operations to one plan.
class PlanEditor
{
public:
    PlanEditor(TDesignerDocument &doc, const TPlanRecord &plan)
        : m_doc(doc), m_plan(plan), m_editor(doc)
    {
        m_editor.SetRecordsValues(false); // nothing is undone here
    }

    // Carries out one operation or raises ERefused with the reason. Paths are looked up when the
    // operation runs, so each must name its node where the earlier operations left it.
    void Apply(const Operation &op)
    {
        // Comes before any path is looked up, so a read-only archive is the reason given whatever
        // the operation says.
        if (m_doc.ReadOnly())
            throw ERefused(QStringLiteral("the archive is read-only"));
        const QString &v = op.value;
        TTreeEditor::Edit edit;
        if (op.name == QLatin1String("delete")) {
            TPlanNode *node = find(v);
            if (!m_editor.IsDeletable(node))
                throw ERefused(QStringLiteral("a root, plan or course node cannot be deleted"));
            edit = m_editor.DeleteNodes({node}, false);
        } else if (op.name == QLatin1String("reset")) {
            edit = m_editor.ResetResults({find(v)});
        } else if (op.name == QLatin1String("insert-folder")) {
            // Only the first "=" splits: "3/7=A=B" adds a folder with the text "A=B". Without "="
            // the editor gets no text at all, which differs from the empty text of "3/7=".
            const qsizetype eq = v.indexOf(QLatin1Char('='));
            TPlanNode *target = find(eq < 0 ? v : v.left(eq));
            edit = m_editor.InsertFolder(target, eq < 0 ? std::nullopt
                                                        : std::optional<QString>(v.mid(eq + 1)));
            if (!edit)
                throw ERefused(placementReason(nullptr, target));
        } else if (op.name == QLatin1String("rename")) {
            const qsizetype eq = v.indexOf(QLatin1Char('='));
            edit = m_editor.RenameFolder(find(v.left(eq)), v.mid(eq + 1));
            if (!edit)
                throw ERefused(QStringLiteral("only folders can be renamed"));
        } else if (op.name == QLatin1String("move") || op.name == QLatin1String("copy")) {
            const QStringList parts = v.split(QLatin1Char(':'));
            TPlanNode *node = find(parts[0]);
            TPlanNode *target = find(parts[2]);
            // The mode is compared without case, so "INTO" works, while the message below quotes
            // it as typed.
            const QString mode = parts[1].toLower();
            // The codes that MoveNode and CopyNode take for the place; 0 serves only here, as the
            // mark of an unknown mode.
            const int attach = mode == QLatin1String("before")  ? 1
                               : mode == QLatin1String("after") ? 2
                               : mode == QLatin1String("into")  ? 4
                                                                : 0;
            if (attach == 0)
                throw ERefused(
                    QStringLiteral("unknown mode \"%1\" (before, after, into)").arg(parts[1]));
            // Tested ahead of the editor call, so that the refusal can name this cause;
            // placementReason looks only at the place.
            const TVexaNodeType type = node->Proxy()->VexaNodeType();
            if (type == inRoot || type == inCourse)
                throw ERefused(QStringLiteral("a root or course node cannot be moved or copied"));
            // Covers the node itself as target too, for each mode and for copies as well as moves.
            if (node == target || node->Contains(target))
                throw ERefused(QStringLiteral("a node cannot go into its own subtree"));
            edit = op.name == QLatin1String("move") ? m_editor.MoveNode(node, target, attach)
                                                    : m_editor.CopyNode(node, target, attach);
            // With "into" the target itself would take the node; with "before" and "after" its
            // parent would, and that may be null.
            if (!edit)
                throw ERefused(placementReason(node, attach == 4 ? target : target->Parent()));
        } else if (op.name == QLatin1String("set")) {
            // The "=" is searched for only from the colon on. "3/7:Name=a=b" has them at 3 and 8,
            // so the name has 8 - 3 - 1 = 4 characters and the value is "a=b".
            const qsizetype colon = v.indexOf(QLatin1Char(':'));
            const qsizetype eq = v.indexOf(QLatin1Char('='), colon);
            TPlanNode *node = find(v.left(colon));
            setProperty(node, v.mid(colon + 1, eq - colon - 1), v.mid(eq + 1));
            // setProperty raises its refusals itself and yields no Edit, so the test below must be
            // skipped.
            return;
        }
        // Only delete and reset get here with an empty Edit; the other branches have already
        // raised a more exact reason.
        if (!edit)
            throw ERefused(QStringLiteral("nothing to change"));
    }

private:
    // The node at an ID path below the plan's top node ("" names the top node).
    TPlanNode *find(const QString &path) const
    {
        TPlanNode *node = m_plan.top;
        // Empty parts are skipped, so "/3/7/" means the same as "3/7", and both "" and "/" stay at
        // the top node.
        for (const QString &part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            bool ok = false;
            // A part that is no number leaves ok false. The search loop then does not run, and the
            // path is refused like one with an unknown ID.
            const quint32 id = part.toUInt(&ok);
            TPlanNode *next = nullptr;
            for (int i = 0; ok && i < node->ChildCount() && !next; ++i)
                if (node->Child(i)->Proxy()->ID() == id)
                    next = node->Child(i);
            if (!next)
                throw ERefused(QStringLiteral("no node at \"%1\"").arg(path));
            node = next;
        }
        return node;
    }

    // Why target does not take node (nullptr: a new folder).
    QString placementReason(const TPlanNode *node, const TPlanNode *target) const
    {
        // Called after the editor has declined. The causes are tried in turn, and the full folder
        // is what remains at the end.
        if (!target)
            return QStringLiteral("the target has no parent that takes children");
        const TVexaNodeType type = target->Proxy()->VexaNodeType();
        if (type != inCourse && type != inFolder && type != inWordFolder)
            return QStringLiteral("only courses and folders take children");
        // The node itself is passed over, because a move within the same parent would otherwise be
        // reported as a clash with its own ID.
        if (node)
            for (int i = 0; i < target->ChildCount(); ++i)
                if (target->Child(i) != node &&
                    target->Child(i)->Proxy()->ID() == node->Proxy()->ID())
                    return QStringLiteral("the target already holds a node with ID %1")
                        .arg(node->Proxy()->ID());
        return QStringLiteral("the folder is full (FolderItemLimit %1)")
            .arg(m_doc.FolderItemLimit());
    }

    // Hands the property applier callbacks for what reaches beyond the one node: walking the
    // subtree, marking the plan and refreshing the tree. What the applier raises becomes a
    // refusal, so the remaining operations are still tried.
    void setProperty(TPlanNode *node, const QString &name, const QString &value)
    {
        TPlanTree &tree = m_doc.Tree();
        TNodePropertyScope scope;
        scope.ForEachInSubtree = [node](const std::function<void(TNodeProxy3 &)> &visit) {
            // An explicit stack instead of recursion, so a deep tree does not use up the call
            // stack. The node comes first; its children are visited from last to first, each with
            // its subtree.
            std::vector<TPlanNode *> stack{node};
            while (!stack.empty()) {
                TPlanNode *n = stack.back();
                stack.pop_back();
                visit(*n->Proxy());
                for (int i = 0; i < n->ChildCount(); ++i)
                    stack.push_back(n->Child(i));
            }
        };
        scope.MarkPlanChanged = [this, node] { m_doc.MarkPlanChanged(node); };
        scope.SetModified = [this] { m_doc.SetModified(true); };
        scope.RefreshSubtree = [&tree, node] { tree.NodeChanged(node); };
        try {
            TNodePropertyApplier::ApplyText(*node->Proxy(), name, value, scope);
        } catch (const ERefused &) {
            throw;
        } catch (const EAbort &) {
            // An abort must end the run, so it is passed on before the general handler can make a
            // refusal of it.
            throw;
        } catch (const Exception &e) {
            throw ERefused(e.message());
        }
        // The edit may change what counts; the plan's totals follow as after every edit.
        m_doc.MarkPlanChanged(node);
    }

    TDesignerDocument &m_doc;  // not owned
    const TPlanRecord &m_plan; // not owned
    TTreeEditor m_editor;
};

// Edits each plan of the archive as soon as it is read and finished, then lets go of its nodes:
// memory holds one plan at a time, and the changed plans are compressed on another thread while
// the next ones are read. Refusals are kept in the order of the operations, then the plans.
class TPlanEditSink : public TPlanSink
{
public:
    // The options are kept by reference and must outlive the sink.
    TPlanEditSink(TDesignerDocument &doc, const EditOptions &options)
        : m_doc(doc), m_options(options), m_selection(options.plans)
    {
    }

    void PlanFinished(TPlanTree &tree, TPlanNode *top) override
    {
        // This index into Plans() is the key for the changes and the second sort key of the
        // refusals.
        const int index = m_doc.PlanFiles().IndexOf(top);
        if (index < 0)
            return;
        const TPlanRecord &plan = m_doc.Plans()[size_t(index)];
        if (IsSelected(plan) && !plan.readError.isEmpty()) {
            // Its tree lacks what the reader skipped: writing it back would lose that.
            m_unsaved << PlanNameOf(plan.entryName);
        } else if (IsSelected(plan)) {
            try {
                edit(index, plan);
            } catch (const EAbort &) {
                // Leaves the reading at once, unlike other failures, which wait until the reading
                // is over.
                throw;
            } catch (const Exception &) {
                // Only the first failure is kept; ReportRefusals raises it again after the
                // reading.
                if (!m_failure)
                    m_failure = std::current_exception();
            }
        }
        // Done for plans that were not selected as well. Whatever needs the nodes, such as
        // totalling or taking the document, must therefore happen in edit().
        tree.TakeChildren(top);
    }

    bool IsSelected(const TPlanRecord &plan) const
    {
        return m_selection.IsSelected(plan.entryName);
    }
    // Prints the refusals; true when there was one. Raises what failed otherwise.
    bool ReportRefusals()
    {
        // A real failure goes before the refusals, which are then not printed.
        if (m_failure)
            std::rethrow_exception(m_failure);
        // Refusals arrive plan by plan and are regrouped by operation: the (operation, plan) pairs
        // (0,0), (1,0), (0,1) become (0,0), (0,1), (1,0).
        std::stable_sort(m_refusals.begin(), m_refusals.end(),
                         [](const Refusal &a, const Refusal &b) {
                             return std::pair(a.operation, a.plan) < std::pair(b.operation, b.plan);
                         });
        for (const Refusal &r : m_refusals)
            PrintErrorLine(r.text);
        return !m_refusals.empty();
    }
    // A plan on which no operation succeeded has no entry and yields an empty list.
    QStringList Changes(int plan) const { return m_changes.value(plan); }
    // The selected plans left as they were because their reading reported an error.
    const QStringList &Unsaved() const { return m_unsaved; }
    // To be asked for after the reading, since plans are added to the compressor while it goes on.
    std::vector<TDeflatedEntry> ChangedEntries() { return m_compressor.Finish(); }

private:
    struct Refusal
    {
        size_t operation;
        int plan;
        QString text;
    };

    // Tries every operation even after a refusal, so that one run reports them all. Only ERefused
    // is handled here; anything else goes up to PlanFinished.
    void edit(int index, const TPlanRecord &plan)
    {
        for (size_t i = 0; i < m_options.operations.size(); ++i) {
            const Operation &op = m_options.operations[i];
            try {
                PlanEditor(m_doc, plan).Apply(op);
                // Reached only when Apply returned normally, so a refused operation is not listed
                // as a change.
                m_changes[index] << op.Text();
            } catch (const ERefused &e) {
                m_refusals.push_back(
                    {i, index,
                     QStringLiteral("%1: %2: %3")
                         .arg(PlanNameOf(plan.entryName), op.Text(), e.message())});
            }
        }
        // The plan is not yet grouped under the tree's root, up to which edits total their
        // changes: it is totalled here as reading totals it.
        if (plan.changed) {
            // Has to run while the plan still has its nodes, and before its document is taken for
            // compression.
            TResultAggregator aggregator(m_doc.Builder());
            aggregator.AggregateResults(plan.top, psNone);
            aggregator.AggregateCategoryResults(plan.top);
        }
        // Nothing is written once an operation was refused.
        if (plan.changed && !plan.entryName.isEmpty() && m_refusals.empty() && !m_options.dryRun)
            m_compressor.Add(plan.entryName, m_doc.PlanFiles().TakeDocument(plan), plan.entryIndex);
    }

    TDesignerDocument &m_doc;     // not owned
    const EditOptions &m_options; // not owned
    TPlanSelection m_selection;
    std::vector<Refusal> m_refusals;
    QHash<int, QStringList> m_changes;
    std::exception_ptr m_failure;
    QStringList m_unsaved;
    TEntryCompressor m_compressor;
};
} // namespace

// Returns 2 for bad usage, 1 for a problem, a refusal or an unsaved plan, and 0 otherwise.
int RunEditCommand(const QStringList &args)
{
    EditOptions options;
    try {
        if (const std::optional<int> end = ParseOptions(args, options))
            return *end;
    } catch (const EUsage &e) {
        PrintErrorLine(e.message());
        return 2;
    }
    const THeadlessMessages messages;
    // Must exist before the archive is opened, as it is asked later whether the output is one of
    // the files read.
    const TReadFiles readFiles;
    try {
        if (const QString problem = InputFileProblem(options.archive); !problem.isEmpty()) {
            PrintErrorLine(problem);
            return 1;
        }
        // Checked ahead of the reading, so an unsuitable output file ends the command before the
        // work is done.
        if (!options.output.isEmpty())
            CheckOutputFile(options.output, {options.archive});
        // Declared before the sink, which refers to it, and so destroyed after it.
        TDesignerDocument doc;
        TPlanEditSink sink(doc, options);
        TProgressLine progress(QStringLiteral("edit"));
        TPlanProgress reading(progress, &sink);
        doc.PlanFiles().SetSink(&reading);
        reading.Begin({options.archive});
        // The editing happens inside this call: each plan read comes to the sink through
        // PlanFinished.
        doc.OpenCommandFiles({options.archive});
        progress.Clear();
        if (doc.ErrorCount() > 0)
            return 1;
        // The courses the plans named were read too: none of them may be overwritten.
        if (!options.output.isEmpty())
            readFiles.CheckOutput(options.output);

        // The plans to edit, in archive order.
        std::vector<size_t> selected;
        for (size_t i = 0; i < doc.Plans().size(); ++i)
            if (sink.IsSelected(doc.Plans()[i]))
                selected.push_back(i);
        // The names given with --plan can be checked only now, when the archive's entries are
        // known.
        std::vector<std::pair<QString, int>> named;
        for (size_t i : selected)
            named.emplace_back(doc.Plans()[i].entryName, doc.Plans()[i].entryIndex);
        if (const QString problem = TPlanSelection(options.plans).Problem(named, options.archive);
            !problem.isEmpty()) {
            PrintErrorLine(problem);
            return 1;
        }
        // One refusal in one plan stops the writing for all, so the archive is never half edited.
        if (sink.ReportRefusals())
            return 1;
        if (options.dryRun) {
            for (size_t i : selected) {
                // The position in Plans() is the same index under which the sink stored the
                // changes.
                const QStringList changes = sink.Changes(int(i));
                std::printf("%s\n", QStringLiteral("%1: %2")
                                        .arg(PlanNameOf(doc.Plans()[i].entryName),
                                             changes.isEmpty() ? QStringLiteral("unchanged")
                                                               : changes.join(QStringLiteral(", ")))
                                        .toUtf8()
                                        .constData());
            }
            QString reason;
            // Output through printf is buffered, so a full disk may show only at the flush; the
            // command then must not end with 0.
            if (!FlushStandardOutput(&reason)) {
                PrintErrorLine(reason);
                return 1;
            }
            return ReportUnsavedPlans(sink.Unsaved()) ? 1 : 0;
        }
        const std::vector<TDeflatedEntry> entries = sink.ChangedEntries();
        PauseBeforeWritingForTests(QStringLiteral("edit"));
        // Neither the archive nor an output made from it may mix in a change made by another
        // program since the archive was read.
        const TArchiveFingerprint &read = doc.PlanFiles().Fingerprint();
        // Nothing to write when every plan to edit was left as it was.
        if (entries.empty() && !sink.Unsaved().isEmpty())
            return ReportUnsavedPlans(sink.Unsaved()) ? 1 : 0;
        // Also called with no entries when nothing changed and no plan was left unsaved. An empty
        // output name stands for the archive itself.
        WriteRewrittenArchive(options.archive, options.output, entries, read);
        // Plans that were read with an error do not keep the others from being written, but
        // reporting them makes the exit code 1.
        return ReportUnsavedPlans(sink.Unsaved()) ? 1 : 0;
    } catch (const EAbort &) {
        // An abort ends the command without a message from here.
        return 1;
    } catch (const Exception &e) {
        PrintErrorLine(e.message());
        return 1;
    }
}
