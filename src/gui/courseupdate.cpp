// SPDX-License-Identifier: MIT
#include "gui/courseupdate.h"

#include "baggage/baggage.h"
#include "baggage/remotecourseopener.h"
#include "content/course.h"
#include "content/projectinterface.h"
#include "document/designerdocument.h"
#include "migration/planrebuilder.h"
#include "plan/nodeproxy3.h"
#include "plan/plantree.h"
#include "util/errors.h"
#include "util/textutils.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

namespace {
using P = TNodeProp;

// A relative baggage name as the document looks it up: beside the open archive when it is
// there, else as given.
QString ResolvedName(const QString &name, const QString &archive)
{
    if (name.isEmpty() || TBaggage::IsHttpUrl(name) || TBaggage::IsHttpBagUrl(name) ||
        QDir::isAbsolutePath(name) || archive.isEmpty())
        return name;
    const QString beside = QFileInfo(archive).absoluteDir().filePath(name);
    return QFileInfo::exists(beside) ? beside : name;
}

// Why a course file cannot be read ("\"PATH\": No such file or directory", "\"PATH\": Is a
// directory"), or an empty text.
QString ReadProblem(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("\"%1\": %2")
            .arg(path, QString::fromLocal8Bit(std::strerror(ENOENT)));
    if (info.isDir())
        return QStringLiteral("\"%1\": %2")
            .arg(path, QString::fromLocal8Bit(std::strerror(EISDIR)));
    return QString();
}

// The baggages of a list as the user gives it: a file that exists is one baggage, whatever its
// name holds (blanks, commas).
QStringList Elements(const QString &list, const QString &archive)
{
    const QFileInfo file(ResolvedName(list, archive));
    return file.exists() && !file.isDir() ? QStringList{list} : SplitCommaText(list);
}

// The files of a baggage list, resolved, for comparing two lists.
QStringList ResolvedFiles(const QString &list, const QString &archive)
{
    QStringList files;
    for (const QString &element : Elements(list, archive)) {
        const QString resolved = ResolvedName(element, archive);
        const QFileInfo info(resolved);
        files << (info.exists() ? info.canonicalFilePath() : resolved);
    }
    return files;
}

// One version of a course, opened apart from the window's course: its baggages and interfaces,
// and its unit list as opening the course makes its document.
class CourseVersion
{
public:
    CourseVersion(const QString &list, const QString &archive)
    {
        TBaggage &bag = m_course.Container();
        bag.InitFromCommandLine(false);
        const QStringList elements = Elements(list, archive);
        // A local file that cannot be read is named before anything is opened.
        for (const QString &element : elements) {
            const QString name = ResolvedName(element, archive);
            if (TBaggage::IsHttpUrl(name) || TBaggage::IsHttpBagUrl(name))
                continue;
            if (const QString problem = ReadProblem(name); !problem.isEmpty())
                throw Exception(problem);
        }
        TRemoteCourseOpener opener(bag);
        for (const QString &element : elements)
            opener.OpenBaggage(ResolvedName(element, archive));
        m_course.OpenInterfaces();
        m_unitList = m_course.Project().UnitList();
        if (!m_unitList)
            throw Exception(QStringLiteral("The course \"%1\" has no unit list!").arg(list));
    }
    const TCourse &Course() const { return m_course; }
    const TUnitList &UnitList() const { return *m_unitList; }

private:
    TCourse m_course;
    const TUnitList *m_unitList = nullptr; // the project's
};

// The totals of a plan as the window shows them now.
TPlanTotals ShownTotals(const TPlanTree &tree, TPlanNode *top)
{
    const TNodeProxy3 &x = *top->Proxy();
    TPlanTotals t;
    t.contentResultSum = x.Int(P::ContentResultSum);
    t.contentResultCount = x.Int(P::ContentResultCount);
    t.contentAvailableCount = x.Int(P::ContentAvailableCount);
    t.pronunciationResultSum = x.Int(P::PronunciationResultSum);
    t.pronunciationResultCount = x.Int(P::PronunciationResultCount);
    t.pronunciationAvailableCount = x.Int(P::PronunciationAvailableCount);
    t.elapsed = x.Elapsed();
    t.nodes = qint64(tree.PreOrder(top).size()) - 1;
    return t;
}

// The new version as a migrated plan's "Baggage" names it: without the folder when it lies
// beside the archive, where reading looks first.
QString PortableList(const QString &newCourse, const QString &archive)
{
    QStringList names;
    const QDir folder = QFileInfo(archive).absoluteDir();
    for (const QString &element : Elements(newCourse, archive)) {
        const QFileInfo info(ResolvedName(element, archive));
        names << (info.exists() && info.absoluteDir() == folder ? info.fileName()
                  : info.exists()                               ? info.absoluteFilePath()
                                                                : element);
    }
    return JoinCommaText(names);
}
// One plan to migrate: its index among the recorded plans, its document and the "Baggage" its
// migrated document names.
struct MigrationInput
{
    size_t index;
    std::unique_ptr<TUnitList> document;
    QString baggageList;
};

// Migrates the documents on the machine's cores: a migration is immutable and Migrate touches
// no shared state. The first error of any thread is raised once all have ended.
std::vector<TMigratedPlan> MigrateAll(const TPlanMigration &migration,
                                      const std::vector<MigrationInput> &inputs)
{
    std::vector<TMigratedPlan> out(inputs.size());
    std::atomic<size_t> next{0};
    std::mutex failureLock;
    std::exception_ptr failure;
    auto work = [&] {
        try {
            for (size_t i = next++; i < inputs.size(); i = next++)
                out[i] = migration.Migrate(*inputs[i].document, inputs[i].baggageList);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failureLock);
            if (!failure)
                failure = std::current_exception();
            next = inputs.size();
        }
    };
    const size_t helpers =
        std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), inputs.size());
    std::vector<std::thread> threads;
    for (size_t t = 1; t < helpers; ++t)
        threads.emplace_back(work);
    work();
    for (std::thread &thread : threads)
        thread.join();
    if (failure)
        std::rethrow_exception(failure);
    return out;
}
} // namespace

size_t TCourseUpdate::ChangedCount() const
{
    size_t count = 0;
    for (const TPlanUpdate &plan : plans)
        count += plan.changed ? 1 : 0;
    return count;
}

TCourseUpdate TCourseUpdate::Compute(const TDesignerDocument &document, const QString &newCourse,
                                     const QString &oldCourse)
{
    TCourseUpdate update;
    update.newCourse = newCourse;
    update.oldCourse = oldCourse;
    const QString archive = document.ArchiveFile();
    const CourseVersion newVersion(newCourse, archive);
    std::unique_ptr<CourseVersion> oldVersion;
    if (!oldCourse.isEmpty())
        oldVersion = std::make_unique<CourseVersion>(oldCourse, archive);
    const TPlanMigration migration(newVersion.UnitList(),
                                   oldVersion ? &oldVersion->UnitList() : nullptr, QString());

    // The plans of the course as saving writes them (the tree is read here, on this thread).
    // A plan that names the new version already (however it was given) keeps its "Baggage";
    // the others name it as it lies beside the archive.
    const QStringList newFiles = ResolvedFiles(newCourse, archive);
    const QString newList = PortableList(newCourse, archive);
    QHash<QString, bool> namesNew; // by the plans' baggage lists
    std::vector<MigrationInput> inputs;
    const std::vector<TPlanRecord> &plans = document.Plans();
    for (size_t i = 0; i < plans.size(); ++i) {
        const TPlanRecord &record = plans[i];
        if (!record.readError.isEmpty() || record.entryName.isEmpty())
            continue;
        std::unique_ptr<TUnitList> current = document.PlanFiles().Document(record);
        if (!migration.IsPlanOfCourse(*current))
            continue;
        auto known = namesNew.find(record.baggageList);
        if (known == namesNew.end())
            known = namesNew.insert(record.baggageList,
                                    ResolvedFiles(record.baggageList, archive) == newFiles);
        inputs.push_back({i, std::move(current), *known ? record.baggageList : newList});
    }

    std::vector<TMigratedPlan> migrated = MigrateAll(migration, inputs);

    // The migrated plans are totalled as reading them against the new version totals them.
    TPlanRebuilder rebuilder(newVersion.Course());
    update.plans.reserve(inputs.size());
    for (size_t k = 0; k < inputs.size(); ++k) {
        const TPlanRecord &record = plans[inputs[k].index];
        TPlanUpdate plan;
        plan.index = inputs[k].index;
        plan.name = record.entryName;
        plan.report = std::move(migrated[k].report);
        plan.report.before = ShownTotals(document.Tree(), record.top);
        plan.report.after = rebuilder.Totals(*migrated[k].document);
        plan.report.totalsKnown = true;
        plan.changed = migrated[k].changed;
        plan.document = std::move(migrated[k].document);
        update.plans.push_back(std::move(plan));
    }
    return update;
}

QString TCourseUpdate::NodeText(const TMigrationNode &node)
{
    QString text = QStringLiteral("%1 %2").arg(node.type).arg(node.id);
    if (!node.label.isEmpty())
        text += QStringLiteral(" \"%1\"").arg(node.label);
    return text + QStringLiteral(": ") + node.path;
}

QString TCourseUpdate::MovedText(const TMigrationNode &node)
{
    return NodeText(node) + QStringLiteral(" \u2192 ") + node.newPath;
}
