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
#include "migration/coursefacts.h"
#include "migration/planmigration.h"
#include "migration/planrebuilder.h"
#include "plan/plandocument.h"
#include "plan/unitlist.h"
#include "util/commandline.h"
#include "util/errors.h"
#include "util/idlememory.h"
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
#include <span>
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
    // Checks the files of the list; Open opens them.
    explicit CourseVersion(const QString &list) : m_list(list), m_elements(ListElements(list))
    {
        for (const QString &element : m_elements) {
            if (IsRemote(element))
                continue;
            if (const QString problem = InputFileProblem(element); !problem.isEmpty())
                throw Exception(problem);
        }
    }

    // Opens the baggages and the course's interfaces, and reads the unit list.
    void Open()
    {
        m_doc = std::make_unique<TDesignerDocument>();
        for (const QString &element : m_elements)
            m_doc->OpenBaggage(IsRemote(element) ? element : QFileInfo(element).absoluteFilePath());
        m_doc->OpenInterfaces();
        if (m_doc->ErrorCount() > 0)
            throw EAbort();
        m_unitList = m_doc->Course().Project().UnitList();
        if (!m_unitList)
            throw Exception(QStringLiteral("The course \"%1\" has no unit list!").arg(m_list));
    }

    // Reads what completing the plans needs from the course's tables: every exercise, then the
    // dialogs of the course's own unit list and of other's (the other version's, or none).
    void ReadExercises() { m_facts = std::make_unique<TCourseFacts>(m_doc->Course()); }
    void ReadDialogs(const CourseVersion *other)
    {
        const TUnitList *documents[] = {m_unitList};
        m_facts->AddDialogs(m_doc->Course(), documents);
        if (other)
            m_facts->AddDialogs(m_doc->Course(), other->m_dialogs);
    }
    // Indexes the unit list for the migration; any thread. The old version's index holds a
    // copy of what the migration needs, so that the version may close before the new one opens.
    void Index(TPlanMigration::Version::Copy copy = TPlanMigration::Version::Copy::Nothing)
    {
        m_index = std::make_unique<TPlanMigration::Version>(*m_unitList, copy);
        if (copy == TPlanMigration::Version::Copy::AsOldVersion)
            m_dialogs = TCourseFacts::DialogsNamedBy(*m_unitList);
    }
    // Lets the unit list go once the facts are read and the migration holds what it needs of
    // it (the course reads it again if it is asked for).
    void ReleaseUnitList()
    {
        m_unitList = nullptr;
        m_doc->Course().Project().ReleaseUnitList();
    }
    // Lets the course and its unit list go; the index, the facts and the dialogs the unit list
    // names stay.
    void Close()
    {
        m_unitList = nullptr;
        m_doc.reset();
    }

    const TUnitList &UnitList() const { return *m_unitList; }
    const TCourse &Course() const { return m_doc->Course(); }
    const TCourseFacts &Facts() const { return *m_facts; }
    std::unique_ptr<TCourseFacts> TakeFacts() { return std::move(m_facts); }
    std::unique_ptr<TPlanMigration::Version> TakeIndex() { return std::move(m_index); }
    // The process-wide accessors reach this version's course.
    void MakeCurrent() { TCourse::SetCurrent(&m_doc->Course()); }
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
    QString m_list;
    QStringList m_elements;
    std::unique_ptr<TDesignerDocument> m_doc; // none before Open and after Close
    TUnitList *m_unitList = nullptr;          // owned by the course's project
    std::vector<quint32> m_dialogs;           // the dialogs the unit list names
    std::unique_ptr<TCourseFacts> m_facts;
    std::unique_ptr<TPlanMigration::Version> m_index;
};

// Runs the steps at a time, each on a thread of its own but the last, which runs on this
// thread; raises what the first step that failed raised, when all have ended.
void RunAtATime(const std::vector<std::function<void()>> &steps)
{
    std::vector<std::exception_ptr> failures(steps.size());
    auto run = [&](size_t i) {
        try {
            steps[i]();
        } catch (...) {
            failures[i] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    for (size_t i = 0; i + 1 < steps.size(); ++i)
        threads.emplace_back(run, i);
    if (!steps.empty())
        run(steps.size() - 1);
    for (std::thread &thread : threads)
        thread.join();
    for (const std::exception_ptr &failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

// Opens the old version (if any), then the new one, reads their facts and indexes them. Opening
// a course sets what the process shares (its type definitions), so the versions open one after
// the other; reading a course's tables and indexing its unit list touch the version alone and
// run on other threads meanwhile, each course's tables read by one thread at a time. The old
// version closes before the new one opens, so that memory holds one course at a time: its
// facts cover the dialogs its own unit list names, and a plan that names another one is
// completed from the old course opened again.
std::unique_ptr<TPlanMigration> OpenVersions(CourseVersion *oldVersion, CourseVersion &newVersion)
{
    std::unique_ptr<TPlanMigration> migration;
    if (!oldVersion) {
        newVersion.Open();
        RunAtATime({[&] {
                        newVersion.Index();
                        migration = std::make_unique<TPlanMigration>(newVersion.TakeIndex(),
                                                                     nullptr, QString());
                    },
                    [&] {
                        newVersion.ReadExercises();
                        newVersion.ReadDialogs(nullptr);
                    }});
        return migration;
    }
    oldVersion->Open();
    RunAtATime({[&] { oldVersion->Index(TPlanMigration::Version::Copy::AsOldVersion); },
                [&] {
                    oldVersion->ReadExercises();
                    oldVersion->ReadDialogs(nullptr);
                }});
    oldVersion->Close();
    ReleaseIdleMemory(); // its pages serve the new version's allocations on any thread
    newVersion.Open();
    // The migration compares the versions while the new one's tables are read: both only read
    // its unit list.
    RunAtATime({[&] {
                    newVersion.Index(TPlanMigration::Version::Copy::AsNewVersion);
                    migration = std::make_unique<TPlanMigration>(
                        newVersion.TakeIndex(), oldVersion->TakeIndex(), QString());
                },
                [&] {
                    newVersion.ReadExercises();
                    newVersion.ReadDialogs(oldVersion);
                }});
    return migration;
}

void PrintLine(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
}

// Runs jobs on threads of its own, in the order they were given. Jobs not started when it is
// destroyed are dropped; the running ones end first.
class FinishingThreads
{
public:
    explicit FinishingThreads(int threads)
    {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { run(); });
    }
    ~FinishingThreads()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_queued.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }
    FinishingThreads(const FinishingThreads &) = delete;
    FinishingThreads &operator=(const FinishingThreads &) = delete;

    // The future gives what the job raised.
    std::future<void> Run(std::function<void()> job)
    {
        std::packaged_task<void()> task(std::move(job));
        std::future<void> done = task.get_future();
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_queued.notify_one();
        return done;
    }

private:
    void run()
    {
        for (;;) {
            std::packaged_task<void()> task;
            {
                std::unique_lock lock(m_mutex);
                m_queued.wait(lock, [this] { return m_stop || !m_tasks.empty(); });
                if (m_stop)
                    return;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::deque<std::packaged_task<void()>> m_tasks;
    bool m_stop = false;
    std::vector<std::thread> m_threads; // last: started when everything else is ready
};

// Migrates the plans one at a time as the archive is read: memory holds a few plan documents,
// and the rewritten ones are compressed on other threads meanwhile. With workers, the threads
// that read the archive ahead also migrate each plan and build its nodes, and finishing threads
// complete and total them from the courses' facts and make the rewritten documents, so that
// this thread only prints the reports and hands the documents on, in archive order.
class ArchiveMigration
{
public:
    // migration: the versions' migration (OpenVersions). The old version's facts come along; the
    // new version's unit list goes once the migration and the facts hold what the plans need.
    ArchiveMigration(const MigrateOptions &options, CourseVersion &newVersion,
                     std::unique_ptr<TPlanMigration> migration,
                     std::unique_ptr<CourseVersion> oldVersion, int workers)
        : m_options(options), m_selection(options.plans), m_newVersion(newVersion),
          m_migration(std::move(migration)), m_newPlans(newVersion.Course()),
          m_newFacts(newVersion.Facts()),
          m_oldFacts(oldVersion ? oldVersion->TakeFacts() : nullptr),
          m_hasOld(oldVersion != nullptr), m_newList(newVersion.PlanList(options.archive)),
          m_workers(workers),
          // Making and compressing a document costs about two thirds of reading and migrating
          // it, finishing its nodes a third: with a reading thread more than the workers, as
          // many compressing threads keep pace with them.
          m_compressor(workers > 0 ? workers + 1 : 1)
    {
        // With an old version the migration holds copies of what it reads of the new unit
        // list, and the facts what completing plans reads of it: it goes before the plans.
        if (m_hasOld)
            newVersion.ReleaseUnitList();
    }

    void Run(TProgressLine &progress)
    {
        TFileStream file(m_options.archive, TFileStream::fmOpenRead);
        TPlanArchiveReader::Preparer prepare;
        if (m_workers > 0)
            prepare = [this](const TUnitList &doc, const QString &entryName) {
                return std::shared_ptr<void>(this->prepare(doc, entryName));
            };
        // The reading threads migrate too: one more than the workers.
        TPlanArchiveReader reader(file, m_options.archive, prepare,
                                  m_workers > 0 ? m_workers + 1 : 1);
        // Declared after what its jobs read, so that it ends first.
        std::unique_ptr<FinishingThreads> finishing =
            m_workers > 0 ? std::make_unique<FinishingThreads>(m_workers) : nullptr;
        std::deque<Pending> pending; // in archive order
        // Enough plans ahead to keep the finishing threads busy, few enough to hold little.
        const size_t ahead = size_t(4 * std::max(m_workers, 1));
        TPlanArchiveReader::Plan plan;
        // What opening the versions freed goes back before the plans' threads allocate.
        ReleaseIdleMemory();
        progress.Begin(QStringLiteral("migrating"), 0);
        while (reader.Next(plan)) {
            m_entries.emplace_back(plan.entryName, plan.entryIndex);
            if (plan.prepared) {
                auto prepared = std::static_pointer_cast<Prepared>(std::move(plan.prepared));
                plan.prepared.reset();
                if (prepared->selected) {
                    Pending next{
                        plan.entryName, plan.entryIndex, plan.readProblems.IsEmpty(), prepared, {}};
                    if (prepared->ofCourse && next.readWhole)
                        next.finished =
                            finishing->Run([this, prepared] { finishOnThread(*prepared); });
                    pending.push_back(std::move(next));
                }
            } else {
                // Read here: a large document, one whose reading shows a message, or one the
                // reading thread could not prepare (raised again here, in its turn).
                while (!pending.empty())
                    finishFirst(pending);
                std::unique_ptr<TUnitList> doc = std::move(plan.document);
                TUnitListProblems problems = plan.readProblems;
                if (plan.stream)
                    doc = ReadPlanDocument(*plan.stream, &problems);
                if (m_selection.IsSelected(plan.entryName))
                    migrate(plan, *doc, problems);
                reader.Recycle(std::move(doc));
            }
            while (!pending.empty() && (pending.size() > ahead || pending.front().IsDone()))
                finishFirst(pending);
            progress.Update(qint64(m_entries.size()), m_rows);
        }
        while (!pending.empty())
            finishFirst(pending);
        progress.Clear();
    }

    const std::vector<std::pair<QString, int>> &Entries() const { return m_entries; }
    const QStringList &Unsaved() const { return m_unsaved; }
    std::vector<TDeflatedEntry> RewrittenEntries() { return m_compressor.Finish(); }

private:
    // What a reading thread made of one plan: the migration and the nodes to total; then what a
    // finishing thread made of the nodes.
    struct Prepared
    {
        bool selected = false;
        bool ofCourse = false;
        TMigratedPlan migrated;
        std::shared_ptr<TPlanRebuilder::Detached> before; // the plan, for the old course
        // The migrated plan, or the plan for the new course (none when that is the old one).
        std::shared_ptr<TPlanRebuilder::Detached> after;
        // The totals in the report that a finishing thread found; the others are left to this
        // thread, which completes their nodes from the course.
        bool beforeKnown = false;
        bool afterKnown = false;
        std::function<QByteArray()> document; // the rewritten document, made by the compressor
    };

    // A plan read, its report not printed yet.
    struct Pending
    {
        QString entryName;
        int entryIndex = -1;
        bool readWhole = true; // the reading thread reported no problem
        std::shared_ptr<Prepared> prepared;
        std::future<void> finished; // what the finishing thread raised; none when not sent
        bool IsDone() const
        {
            return !finished.valid() ||
                   finished.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        }
    };

    // On a reading thread: needs only what no other thread changes (the migration, the courses'
    // unit lists and file names, the builders' node making).
    std::shared_ptr<Prepared> prepare(const TUnitList &doc, const QString &entryName) const
    {
        auto prepared = std::make_shared<Prepared>();
        prepared->selected = m_selection.IsSelected(entryName);
        prepared->ofCourse = prepared->selected && m_migration->IsPlanOfCourse(doc);
        if (!prepared->ofCourse)
            return prepared;
        prepared->migrated = m_migration->Migrate(doc, baggageListFor(doc));
        prepared->before = m_newPlans.Detach(doc); // building nodes needs no course
        // The migrated document is the migration's own: its nodes are built on a finishing
        // thread, which the reading threads' share of the work leaves the lighter.
        if (prepared->migrated.changed)
            return prepared;
        if (m_hasOld)
            prepared->after = m_newPlans.Detach(doc);
        prepared->migrated.document.reset();
        return prepared;
    }

    // On a finishing thread: the totals before and after and the rewritten document, from the
    // facts (the rebuilders' facts functions are const and read nothing any thread changes).
    // What the facts lack, and everything after it, is left to finish, in the same order.
    void finishOnThread(Prepared &prepared) const
    {
        detachMigrated(prepared);
        TMigrationReport &report = prepared.migrated.report;
        prepared.beforeKnown = m_newPlans.Totals(
            *prepared.before, m_oldFacts ? *m_oldFacts : m_newFacts, report.before);
        if (!prepared.beforeKnown)
            return;
        prepared.before.reset(); // here, not on the thread that prints
        if (prepared.migrated.changed && !m_options.dryRun) {
            prepared.document =
                m_newPlans.TakeSavedDocument(*prepared.after, m_newFacts, &report.after);
            prepared.afterKnown = bool(prepared.document);
        } else if (prepared.migrated.changed || m_hasOld) {
            prepared.afterKnown = m_newPlans.Totals(*prepared.after, m_newFacts, report.after);
            if (prepared.afterKnown)
                prepared.after.reset();
        } else {
            report.after = report.before; // the same plan against the same course
            prepared.afterKnown = true;
        }
    }

    // The nodes of the migrated document, which is let go of then.
    void detachMigrated(Prepared &prepared) const
    {
        if (!prepared.migrated.document)
            return;
        prepared.after = m_newPlans.Detach(*prepared.migrated.document);
        prepared.migrated.document.reset();
    }

    // What the totals before the migration are completed from: the old version's facts, or
    // without old version the new one's.
    const TCourseFacts &beforeFacts() const { return m_oldFacts ? *m_oldFacts : m_newFacts; }

    TPlanTotals beforeTotals(const TUnitList &doc)
    {
        const std::shared_ptr<TPlanRebuilder::Detached> nodes = m_newPlans.Detach(doc);
        TPlanTotals totals;
        if (m_newPlans.Totals(*nodes, beforeFacts(), totals))
            return totals;
        return oldCoursePlans().Totals(*nodes);
    }

    // Builds plans against the course the totals before the migration come from, for what its
    // facts lack: the old version's is opened again for that.
    TPlanRebuilder &oldCoursePlans()
    {
        if (!m_hasOld)
            return m_newPlans;
        if (!m_oldPlans) {
            m_reopened = std::make_unique<CourseVersion>(m_options.from);
            m_reopened->Open();
            m_newVersion.MakeCurrent(); // opening made the old one current
            m_oldPlans = std::make_unique<TPlanRebuilder>(m_reopened->Course());
        }
        return *m_oldPlans;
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

    // The first pending plan, once its finishing thread is done with it: raises what that
    // raised, completes what it left from the courses, prints the report.
    void finishFirst(std::deque<Pending> &pending)
    {
        Pending first = std::move(pending.front());
        pending.pop_front();
        if (first.finished.valid())
            first.finished.get();
        finish(first);
    }

    void finish(Pending &plan)
    {
        Prepared &prepared = *plan.prepared;
        const QString name = PlanNameOf(plan.entryName);
        if (!prepared.ofCourse) {
            PrintLine(QStringLiteral("%1: not a plan of this course; left as it was").arg(name));
            return;
        }
        if (!plan.readWhole) {
            m_unsaved << name;
            return;
        }
        TMigrationReport &report = prepared.migrated.report;
        if (!prepared.beforeKnown)
            report.before = oldCoursePlans().Totals(*prepared.before);
        if (prepared.document)
            m_compressor.Add(plan.entryName, std::move(prepared.document), plan.entryIndex);
        else if (!prepared.afterKnown)
            finishAfter(plan.entryName, plan.entryIndex, prepared);
        printReport(name, report, prepared.migrated.changed);
    }

    // The totals after the migration, and the rewritten document to the compressor.
    void finishAfter(const QString &entryName, int entryIndex, Prepared &prepared)
    {
        TMigrationReport &report = prepared.migrated.report;
        if (prepared.migrated.changed && m_options.dryRun) {
            report.after = m_newPlans.Totals(*prepared.after); // as saving totals it
        } else if (prepared.migrated.changed) {
            // The document is made and written on the compressor's thread.
            m_compressor.Add(entryName,
                             m_newPlans.TakeSavedDocument(*prepared.after, &report.after),
                             entryIndex);
        } else if (m_hasOld) {
            report.after = m_newPlans.Totals(*prepared.after);
        } else {
            report.after = report.before; // the same plan against the same course
        }
    }

    void migrate(const TPlanArchiveReader::Plan &plan, const TUnitList &doc,
                 const TUnitListProblems &problems)
    {
        const QString name = PlanNameOf(plan.entryName);
        if (!m_migration->IsPlanOfCourse(doc)) {
            PrintLine(QStringLiteral("%1: not a plan of this course; left as it was").arg(name));
            return;
        }
        // Its document lacks what the reader skipped: writing it back would lose that.
        if (!problems.IsEmpty()) {
            m_unsaved << name;
            return;
        }
        TMigratedPlan migrated = m_migration->Migrate(doc, baggageListFor(doc));
        TMigrationReport &report = migrated.report;
        report.before = beforeTotals(doc);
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
    CourseVersion &m_newVersion; // not owned
    std::unique_ptr<const TPlanMigration> m_migration;
    TPlanRebuilder m_newPlans;
    const TCourseFacts &m_newFacts;
    std::unique_ptr<const TCourseFacts> m_oldFacts; // none without old version
    bool m_hasOld;
    // The old version opened again, only when a plan names what its facts lack.
    std::unique_ptr<CourseVersion> m_reopened;
    std::unique_ptr<TPlanRebuilder> m_oldPlans;
    QString m_newList;
    std::vector<std::pair<QString, int>> m_entries;
    QStringList m_unsaved;
    qint64 m_rows = 0;
    int m_workers;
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
        auto newVersion = std::make_unique<CourseVersion>(options.to);
        std::unique_ptr<TPlanMigration> versions = OpenVersions(oldVersion.get(), *newVersion);
        if (!options.output.isEmpty())
            readFiles.CheckOutput(options.output);

        auto migration = std::make_unique<ArchiveMigration>(
            options, *newVersion, std::move(versions), std::move(oldVersion),
            // The reading threads migrate as well, so more of the machine pays here than for
            // an export: one worker for every three threads, up to five.
            TPlanStage::ConfiguredWorkers(QStringLiteral("Migrate/WorkerThreads"), 3, 5));
        TProgressLine progress(QStringLiteral("migrate"));
        migration->Run(progress);
        std::vector<TDeflatedEntry> entries = migration->RewrittenEntries();
        QString reason;
        if (!FlushStandardOutput(&reason)) {
            PrintErrorLine(reason);
            return 1;
        }
        if (const QString problem =
                TPlanSelection(options.plans).Problem(migration->Entries(), options.archive);
            !problem.isEmpty()) {
            PrintErrorLine(problem);
            return 1;
        }
        const QStringList unsaved = migration->Unsaved();
        if (options.dryRun)
            return ReportUnsavedPlans(unsaved) ? 1 : 0;
        // The migration and the course go before the archive is written: memory then holds
        // the rewritten entries, and writing them adds to that alone.
        migration.reset();
        newVersion.reset();
        ReleaseIdleMemory();
        PauseBeforeWritingForTests(QStringLiteral("migrate"));
        // An archive with nothing to change stays as it is; an output is written all the same.
        if (!entries.empty() || !options.output.isEmpty())
            WriteRewrittenArchive(options.archive, options.output, entries, read);
        return ReportUnsavedPlans(unsaved) ? 1 : 0;
    } catch (const EAbort &) {
        return 1;
    } catch (const Exception &e) {
        PrintErrorLine(e.message());
        return 1;
    }
}
