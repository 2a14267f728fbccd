// SPDX-License-Identifier: MIT
// migrate: moves the plans of an archive onto a new version of their course, keeping the
// learners' results and the tutor's changes, and prints what it changes in each plan.
#include "cli/headlesscommands.h"
#include "commandsupport/commandchecks.h"
#include "commandsupport/headlessmessages.h"
#include "commandsupport/planselection.h"
#include "commandsupport/progressline.h"

#include "archive/archivefingerprint.h"
#include "archive/entrycompressor.h"
#include "archive/planarchivereader.h"
#include "baggage/baggage.h"
#include "content/projectinterface.h"
#include "document/designerdocument.h"
#include "document/planfiles.h"
#include "document/planstage.h"
#include "migration/planmigration.h"
#include "migration/planrebuilder.h"
#include "plan/plandocument.h"
#include "plan/unitlist.h"
#include "util/commandline.h"
#include "util/errors.h"
#include "util/regularfile.h"
#include "util/stream.h"
#include "util/textutils.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

namespace {

struct MigrateOptions
{
    QString archive;
    QString to;   // the new version's baggage list as given
    QString from; // the old version's, or empty
    QString output;
    QStringList plans;
    bool dryRun = false;
};

std::optional<int> ParseOptions(const QStringList &args, MigrateOptions &options)
{
    TCommandLine line(
        QStringLiteral("korvata-designer migrate ARCHIVE.zip --to NEW.bag[,...] "
                       "[--from OLD.bag[,...]] [--plan NAME]... [-o OUT.zip] [--dry-run]"),
        QStringLiteral(
            "Moves the plans of a plan archive that belong to a course (or the plans named) onto\n"
            "the course's new version: the author's changes between the old and the new version\n"
            "are applied, the learners' results and the tutor's own changes kept. Nodes the new\n"
            "version lacks that carry results go into the folder \"Retired in course update\".\n"
            "Without --from each plan serves as the old version. Prints per plan what changed\n"
            "and its totals before and after, and saves the archive (a backup is kept) or writes\n"
            "OUT.zip; plans of other courses stay byte for byte."));
    line.AddOption({QStringLiteral("to")},
                   QStringLiteral("The new version of the course (required)."),
                   QStringLiteral("NEW.bag[,...]"));
    line.AddOption({QStringLiteral("from")},
                   QStringLiteral("The version of the course the plans were made from."),
                   QStringLiteral("OLD.bag[,...]"));
    line.AddOption({QStringLiteral("plan")},
                   QStringLiteral("Migrate only this plan (entry name without \".xml\")."),
                   QStringLiteral("NAME"));
    line.AddOption({QStringLiteral("o"), QStringLiteral("output")},
                   QStringLiteral("Write the migrated archive to this file."),
                   QStringLiteral("OUT.zip"));
    line.AddOption({QStringLiteral("dry-run")},
                   QStringLiteral("Print what would change; write nothing."));
    if (!line.Parse(args, 1, 1))
        return 0;
    options.archive = line.Positional().front();
    if (!options.archive.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
        line.Fail(QStringLiteral("the archive must be a \".zip\" file"));
    options.to = line.Value(QStringLiteral("to"));
    if (options.to.isEmpty())
        line.Fail(QStringLiteral("--to names the new version of the course"));
    options.from = line.Value(QStringLiteral("from"));
    if (line.IsSet(QStringLiteral("from")) && options.from.isEmpty())
        line.Fail(QStringLiteral("--from takes a course"));
    options.output = line.Value(QStringLiteral("o"));
    if (line.IsSet(QStringLiteral("o")) && options.output.isEmpty())
        line.Fail(QStringLiteral("-o takes a file name"));
    options.plans = line.Values(QStringLiteral("plan"));
    options.dryRun = line.IsSet(QStringLiteral("dry-run"));
    return std::nullopt;
}

bool IsRemote(const QString &name)
{
    return TBaggage::IsHttpUrl(name) || TBaggage::IsHttpBagUrl(name);
}

// The elements of a baggage list as given on the command line: a file that exists is one
// baggage, whatever its name holds.
QStringList ListElements(const QString &list)
{
    const QFileInfo file(list);
    return file.exists() && !file.isDir() ? QStringList{list} : SplitCommaText(list);
}

// One version of the course, opened as the window opens a course's baggages.
class CourseVersion
{
public:
    explicit CourseVersion(const QString &list) : m_elements(ListElements(list))
    {
        for (const QString &element : m_elements) {
            if (IsRemote(element))
                continue;
            if (const QString problem = InputFileProblem(element); !problem.isEmpty())
                throw Exception(problem);
        }
        for (const QString &element : m_elements)
            m_doc.OpenBaggage(IsRemote(element) ? element : QFileInfo(element).absoluteFilePath());
        m_doc.OpenInterfaces();
        if (m_doc.ErrorCount() > 0)
            throw EAbort();
        m_unitList = m_doc.Course().Project().UnitList();
        if (!m_unitList)
            throw Exception(QStringLiteral("The course \"%1\" has no unit list!").arg(list));
    }

    const TUnitList &UnitList() const { return *m_unitList; }
    const TCourse &Course() const { return m_doc.Course(); }
    const QStringList &Elements() const { return m_elements; }

    // Whether a plan's baggage list, its names looked up beside the archive first, names these
    // baggages.
    bool IsNamedBy(const QString &planList, const QString &archive) const
    {
        const QStringList names = SplitCommaText(planList);
        if (names.size() != m_elements.size())
            return false;
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (IsRemote(names[i]) || IsRemote(m_elements[i])) {
                if (names[i] != m_elements[i])
                    return false;
                continue;
            }
            const QString beside = QFileInfo(archive).absoluteDir().filePath(names[i]);
            const QString path =
                QDir::isAbsolutePath(names[i]) || !QFileInfo::exists(beside) ? names[i] : beside;
            if (!IsSameFile(path, m_elements[i]))
                return false;
        }
        return true;
    }

    // The list as a plan of the archive names it: a baggage beside the archive by its file name,
    // another by its absolute path, an address as it is.
    QString PlanList(const QString &archive) const
    {
        QStringList names;
        const QDir folder = QFileInfo(archive).absoluteDir();
        for (const QString &element : m_elements) {
            const QFileInfo file(element);
            if (IsRemote(element))
                names << element;
            else if (IsSameFile(folder.filePath(file.fileName()), element))
                names << file.fileName();
            else
                names << file.absoluteFilePath();
        }
        return JoinCommaText(names);
    }

private:
    QStringList m_elements;
    TDesignerDocument m_doc;
    TUnitList *m_unitList = nullptr; // owned by the course's project
};

void PrintLine(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
}

// Totals plans against the old version of the course on a thread of its own, while the
// caller completes the migrated plans from the new version: each version's course is read by
// one thread only.
class OldTotalsThread
{
public:
    explicit OldTotalsThread(TPlanRebuilder &rebuilder)
        : m_rebuilder(rebuilder), m_thread([this] { run(); })
    {
    }
    ~OldTotalsThread()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_queued.notify_all();
        m_thread.join();
    }
    OldTotalsThread(const OldTotalsThread &) = delete;
    OldTotalsThread &operator=(const OldTotalsThread &) = delete;

    std::future<TPlanTotals> Totals(std::shared_ptr<TPlanRebuilder::Detached> plan)
    {
        std::packaged_task<TPlanTotals()> task(
            [this, plan = std::move(plan)] { return m_rebuilder.Totals(*plan); });
        std::future<TPlanTotals> totals = task.get_future();
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_queued.notify_one();
        return totals;
    }

private:
    void run()
    {
        for (;;) {
            std::packaged_task<TPlanTotals()> task;
            {
                std::unique_lock lock(m_mutex);
                m_queued.wait(lock, [this] { return m_stop || !m_tasks.empty(); });
                if (m_tasks.empty())
                    return;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
    }

    TPlanRebuilder &m_rebuilder; // not owned
    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::deque<std::packaged_task<TPlanTotals()>> m_tasks;
    bool m_stop = false;
    std::thread m_thread; // last: starts when everything else is ready
};

// Migrates the plans one at a time as the archive is read: memory holds a few plan documents,
// and the rewritten ones are compressed on another thread meanwhile. With workers, the threads
// that read the archive ahead also migrate each plan and build its nodes, so that this thread
// only completes the nodes from the courses, totals them and prints the report, in archive
// order.
class ArchiveMigration
{
public:
    ArchiveMigration(const MigrateOptions &options, const CourseVersion &newVersion,
                     const CourseVersion *oldVersion, int workers)
        : m_options(options), m_selection(options.plans), m_newVersion(newVersion),
          m_migration(newVersion.UnitList(), oldVersion ? &oldVersion->UnitList() : nullptr,
                      QString()),
          m_newPlans(newVersion.Course()),
          m_oldPlans(oldVersion ? std::make_unique<TPlanRebuilder>(oldVersion->Course()) : nullptr),
          m_newList(newVersion.PlanList(options.archive)), m_workers(workers),
          m_compressor(std::max(workers, 1))
    {
    }

    void Run(TProgressLine &progress)
    {
        TFileStream file(m_options.archive, TFileStream::fmOpenRead);
        TPlanArchiveReader::Preparer prepare;
        if (m_workers > 0)
            prepare = [this](const TUnitList &doc, const QString &entryName) {
                return std::shared_ptr<void>(this->prepare(doc, entryName));
            };
        TPlanArchiveReader reader(file, m_options.archive, prepare, std::max(m_workers, 1));
        std::unique_ptr<OldTotalsThread> oldTotals =
            m_workers > 0 && m_oldPlans ? std::make_unique<OldTotalsThread>(*m_oldPlans) : nullptr;
        m_oldTotals = oldTotals.get();
        TPlanArchiveReader::Plan plan;
        progress.Begin(QStringLiteral("migrating"), 0);
        while (reader.Next(plan)) {
            m_entries.emplace_back(plan.entryName, plan.entryIndex);
            if (plan.prepared) {
                Prepared &prepared = *std::static_pointer_cast<Prepared>(plan.prepared);
                if (prepared.selected)
                    finish(plan, prepared);
                plan.prepared.reset();
            } else {
                // Read here: a large document, one whose reading shows a message, or one the
                // reading thread could not prepare (raised again here, in its turn).
                std::unique_ptr<TUnitList> doc = std::move(plan.document);
                TUnitListProblems problems = plan.readProblems;
                if (plan.stream)
                    doc = ReadPlanDocument(*plan.stream, &problems);
                if (m_selection.IsSelected(plan.entryName))
                    migrate(plan, *doc, problems);
                reader.Recycle(std::move(doc));
            }
            progress.Update(qint64(m_entries.size()), m_rows);
        }
        m_oldTotals = nullptr;
        progress.Clear();
    }

    const std::vector<std::pair<QString, int>> &Entries() const { return m_entries; }
    const QStringList &Unsaved() const { return m_unsaved; }
    std::vector<TDeflatedEntry> RewrittenEntries() { return m_compressor.Finish(); }

private:
    // What a reading thread made of one plan: the migration and the nodes to total.
    struct Prepared
    {
        bool selected = false;
        bool ofCourse = false;
        TMigratedPlan migrated;
        std::shared_ptr<TPlanRebuilder::Detached> before; // the plan, for the old course
        // The migrated plan, or the plan for the new course (none when that is the old one).
        std::shared_ptr<TPlanRebuilder::Detached> after;
    };

    // On a reading thread: needs only what no other thread changes (the migration, the courses'
    // unit lists and file names, the builders' node making).
    std::shared_ptr<Prepared> prepare(const TUnitList &doc, const QString &entryName) const
    {
        auto prepared = std::make_shared<Prepared>();
        prepared->selected = m_selection.IsSelected(entryName);
        prepared->ofCourse = prepared->selected && m_migration.IsPlanOfCourse(doc);
        if (!prepared->ofCourse)
            return prepared;
        prepared->migrated = m_migration.Migrate(doc, baggageListFor(doc));
        prepared->before = (m_oldPlans ? *m_oldPlans : m_newPlans).Detach(doc);
        if (prepared->migrated.changed)
            prepared->after = m_newPlans.Detach(*prepared->migrated.document);
        else if (m_oldPlans)
            prepared->after = m_newPlans.Detach(doc);
        prepared->migrated.document.reset();
        return prepared;
    }

    // The "Baggage" parameter the migrated plan gets: the plan's own when it names the new
    // version already.
    QString baggageListFor(const TUnitList &doc) const
    {
        const QString planList = doc.Params().ValueOf(QStringLiteral("Baggage"));
        const bool namesNew =
            planList.isEmpty() ? false : m_newVersion.IsNamedBy(planList, m_options.archive);
        return namesNew ? planList : m_newList;
    }

    void finish(const TPlanArchiveReader::Plan &plan, Prepared &prepared)
    {
        const QString name = PlanNameOf(plan.entryName);
        if (!prepared.ofCourse) {
            PrintLine(QStringLiteral("%1: not a plan of this course; left as it was").arg(name));
            return;
        }
        if (!plan.readProblems.IsEmpty()) {
            m_unsaved << name;
            return;
        }
        TMigrationReport &report = prepared.migrated.report;
        std::future<TPlanTotals> before;
        if (m_oldTotals)
            before = m_oldTotals->Totals(std::move(prepared.before));
        else
            report.before = (m_oldPlans ? *m_oldPlans : m_newPlans).Totals(*prepared.before);
        try {
            finishAfter(plan, prepared);
        } catch (...) {
            // What totalling the plan before raised comes first, as without the thread.
            if (before.valid())
                before.get();
            throw;
        }
        if (before.valid())
            report.before = before.get();
        printReport(name, report, prepared.migrated.changed);
    }

    // The totals after the migration, and the rewritten document to the compressor.
    void finishAfter(const TPlanArchiveReader::Plan &plan, Prepared &prepared)
    {
        TMigrationReport &report = prepared.migrated.report;
        if (prepared.migrated.changed && m_options.dryRun) {
            report.after = m_newPlans.Totals(*prepared.after); // as saving totals it
        } else if (prepared.migrated.changed) {
            // The document is made and written on the compressor's thread.
            m_compressor.Add(plan.entryName,
                             m_newPlans.TakeSavedDocument(*prepared.after, &report.after),
                             plan.entryIndex);
        } else if (m_oldPlans) {
            report.after = m_newPlans.Totals(*prepared.after);
        } else {
            report.after = report.before; // the same plan against the same course
        }
    }

    void migrate(const TPlanArchiveReader::Plan &plan, const TUnitList &doc,
                 const TUnitListProblems &problems)
    {
        const QString name = PlanNameOf(plan.entryName);
        if (!m_migration.IsPlanOfCourse(doc)) {
            PrintLine(QStringLiteral("%1: not a plan of this course; left as it was").arg(name));
            return;
        }
        // Its document lacks what the reader skipped: writing it back would lose that.
        if (!problems.IsEmpty()) {
            m_unsaved << name;
            return;
        }
        TMigratedPlan migrated = m_migration.Migrate(doc, baggageListFor(doc));
        TMigrationReport &report = migrated.report;
        report.before = (m_oldPlans ? *m_oldPlans : m_newPlans).Totals(doc);
        if (migrated.changed) {
            std::shared_ptr<TUnitList> saved =
                m_newPlans.SavedDocument(*migrated.document, &report.after);
            if (!m_options.dryRun)
                m_compressor.Add(
                    plan.entryName, [saved] { return saved->SaveToBytes(); }, plan.entryIndex);
        } else {
            report.after = m_newPlans.Totals(doc);
        }
        printReport(name, report, migrated.changed);
    }

    void printReport(const QString &name, TMigrationReport &report, bool changed)
    {
        report.totalsKnown = true;
        m_rows += report.after.nodes;
        const QStringList lines = report.Lines();
        PrintLine(
            QStringLiteral("%1: %2%3")
                .arg(name, lines.front(), changed ? QString() : QStringLiteral(" (unchanged)")));
        for (qsizetype i = 1; i < lines.size(); ++i)
            PrintLine(QStringLiteral("  ") + lines[i]);
    }

    const MigrateOptions &m_options; // not owned
    TPlanSelection m_selection;
    const CourseVersion &m_newVersion; // not owned
    TPlanMigration m_migration;
    TPlanRebuilder m_newPlans;
    std::unique_ptr<TPlanRebuilder> m_oldPlans;
    QString m_newList;
    std::vector<std::pair<QString, int>> m_entries;
    QStringList m_unsaved;
    qint64 m_rows = 0;
    int m_workers;
    OldTotalsThread *m_oldTotals = nullptr; // while Run reads, with workers and an old version
    TEntryCompressor m_compressor;
};

} // namespace

int RunMigrateCommand(const QStringList &args)
{
    MigrateOptions options;
    if (const std::optional<int> end = ParseCommandOptions(
            QStringLiteral("migrate"), [&] { return ParseOptions(args, options); }))
        return *end;
    const THeadlessMessages messages;
    const TReadFiles readFiles;
    try {
        if (const QString problem = InputFileProblem(options.archive); !problem.isEmpty()) {
            PrintErrorLine(problem);
            return 1;
        }
        if (!options.output.isEmpty())
            CheckOutputFile(options.output, {options.archive});
        // The archive is replaced, not written into: a read-only one is refused before any work.
        if (options.output.isEmpty() && !options.dryRun &&
            TPlanFiles::IsReadOnlyFile(options.archive))
            throw Exception(QStringLiteral("The archive \"%1\" is read-only; nothing was saved.")
                                .arg(options.archive));
        const TArchiveFingerprint read = TArchiveFingerprint::Of(options.archive);
        // The old version first: the new one is the current course while plans are built.
        std::unique_ptr<CourseVersion> oldVersion =
            options.from.isEmpty() ? nullptr : std::make_unique<CourseVersion>(options.from);
        const CourseVersion newVersion(options.to);
        if (!options.output.isEmpty())
            readFiles.CheckOutput(options.output);

        ArchiveMigration migration(
            options, newVersion, oldVersion.get(),
            TPlanStage::ConfiguredWorkers(QStringLiteral("Migrate/WorkerThreads")));
        TProgressLine progress(QStringLiteral("migrate"));
        migration.Run(progress);
        std::vector<TDeflatedEntry> entries = migration.RewrittenEntries();
        QString reason;
        if (!FlushStandardOutput(&reason)) {
            PrintErrorLine(reason);
            return 1;
        }
        if (const QString problem =
                TPlanSelection(options.plans).Problem(migration.Entries(), options.archive);
            !problem.isEmpty()) {
            PrintErrorLine(problem);
            return 1;
        }
        if (options.dryRun)
            return ReportUnsavedPlans(migration.Unsaved()) ? 1 : 0;
        PauseBeforeWritingForTests(QStringLiteral("migrate"));
        // An archive with nothing to change stays as it is; an output is written all the same.
        if (!entries.empty() || !options.output.isEmpty())
            WriteRewrittenArchive(options.archive, options.output, entries, read);
        return ReportUnsavedPlans(migration.Unsaved()) ? 1 : 0;
    } catch (const EAbort &) {
        return 1;
    } catch (const Exception &e) {
        PrintErrorLine(e.message());
        return 1;
    }
}
