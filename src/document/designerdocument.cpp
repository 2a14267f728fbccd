// SPDX-License-Identifier: MIT
#include "document/designerdocument.h"

#include "document/featurefolderbuilder.h"
#include "document/treeeditrules.h"
#include "document/treeedits.h"

#include "baggage/baggage.h"
#include "baggage/remotecourseopener.h"
#include "content/projectinterface.h"
#include "content/textfunctions.h"
#include "plan/nodeproxy3.h"
#include "plan/unitlist.h"
#include "util/errors.h"
#include "util/messageservice.h"
#include "util/stream.h"
#include "util/textutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <climits>
#include <exception>
#include <functional>
#include <utility>

// Announces long work for its lifetime (the window shows the wait cursor).
class TDesignerDocument::Busy
{
public:
    explicit Busy(TDesignerDocument &doc) : m_doc(doc) { Q_EMIT m_doc.busyChanged(true); }
    ~Busy() { Q_EMIT m_doc.busyChanged(false); }

private:
    TDesignerDocument &m_doc;
};

// Raises UpdateDepth for its lifetime: the program rearranges the tree itself.
class TDesignerDocument::RaisedDepth
{
public:
    explicit RaisedDepth(TDesignerDocument &doc) : m_doc(doc) { ++m_doc.m_updateDepth; }
    ~RaisedDepth() { --m_doc.m_updateDepth; }

private:
    TDesignerDocument &m_doc;
};

namespace {
// The name with "_CORE" inserted before its last "." (at its start without ".").
QString CoreTwin(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QStringLiteral("_CORE") + name;
    return name.left(dot) + QStringLiteral("_CORE") + name.mid(dot);
}

bool IsRemoteName(const QString &name)
{
    return TBaggage::IsHttpUrl(name) || TBaggage::IsHttpBagUrl(name);
}
} // namespace

TDesignerDocument::TDesignerDocument(QObject *parent) : QObject(parent)
{
    // The course of the newest document is the one the process-wide accessors reach (the
    // launch code and the inspector read the window's course through them).
    TCourse::SetCurrent(&m_course);
}

TDesignerDocument::~TDesignerDocument() = default;

// ---------------------------------------------------------------------------------------------
// Dispatch

void TDesignerDocument::OpenCommandFiles(const QStringList &files)
{
    ClearAll();
    for (const QString &item : files) {
        if (item.endsWith(QLatin1String(".bag"), Qt::CaseInsensitive)) {
            openCourse(item);
            return;
        }
        if (item.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) {
            m_files.SetArchiveFile(item);
            // Taken before reading: a change made while the archive is read counts as a change.
            m_files.TakeFingerprint();
            OpenPlanFile(item);
            SetModified(false);
            return;
        }
        if (item.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)) {
            openPlanDocumentFile(item);
            return;
        }
    }
}

void TDesignerDocument::ClearAll()
{
    m_files.Clear();
    m_tree.Clear();
    m_openedLists.clear();
    Q_EMIT cleared();
}

void TDesignerDocument::openCourse(const QString &item)
{
    Q_EMIT courseOpened();
    // A file that exists is one baggage, whatever its name holds (blanks, commas); it is quoted
    // so that the list reads back whole.
    const QFileInfo file(item);
    m_baggageList = file.exists() && !file.isDir() ? JoinCommaText({item}) : item;
    for (const QString &element : SplitCommaText(m_baggageList))
        OpenBaggage(element);
    OpenInterfaces();
    TUnitList *unitList = m_course.Project().UnitList();
    if (!unitList)
        throw Exception(QStringLiteral("The course \"%1\" has no unit list!").arg(item));
    unitList->Params().SetValue(QStringLiteral("Baggage"), m_baggageList);
    TMemoryStream stream;
    unitList->SaveToStream(stream);
    stream.SetPosition(0);
    TPlanNode *course = RegisterPlanDocument(stream, QString());
    m_builder.FinishPlanTree(course);
    {
        RaisedDepth depth(*this);
        TFeatureFolderBuilder(m_tree, m_course, m_builder).BuildCourseTop(course);
    }
    SetReadOnly(true);
    Q_EMIT columnsSetupRequested();
}

void TDesignerDocument::openPlanDocumentFile(const QString &item)
{
    Busy busy(*this);
    m_files.SetArchiveFile(item);
    TPlanTreeBuilder::ParsedPlan plan;
    {
        TFileStream file(item, TFileStream::fmOpenRead);
        try {
            plan = m_builder.ParsePlanDocument(file, QString());
        } catch (const EUnitListError &e) {
            if (e.Line() <= 0)
                throw;
            throw Exception(QStringLiteral("Cannot read \"%1\": line %2: %3")
                                .arg(item)
                                .arg(e.Line())
                                .arg(e.message()));
        }
    }
    if (!plan.readProblems.isEmpty())
        ShowError(QStringLiteral("Cannot read \"%1\": %2").arg(item, plan.readProblems));
    m_baggageList = plan.baggageList;
    for (const QString &element : SplitCommaText(m_baggageList))
        OpenBaggage(element);
    // A plan that names no course has no course to open.
    if (!m_baggageList.isEmpty())
        OpenInterfaces();
    m_builder.FinishPlanTree(plan.top);
    TPlanNode *top = m_tree.AddChild(nullptr);
    top->Proxy()->SetVexaNodeType(inRoot);
    top->Proxy()->SetName(QStringLiteral("Course"));
    {
        RaisedDepth depth(*this);
        m_tree.Move(plan.top, top);
    }
    m_tree.SetExpanded(top);
    m_tree.SetExpanded(plan.top);
    SetReadOnly(true);
    Q_EMIT columnsSetupRequested();
}

QString TDesignerDocument::resolveBaggageName(const QString &name) const
{
    if (name.isEmpty() || IsRemoteName(name) || QDir::isAbsolutePath(name) ||
        ArchiveFile().isEmpty())
        return name;
    // Beside the archive or plan document first, then from the current folder.
    const QString beside = QFileInfo(ArchiveFile()).absoluteDir().filePath(name);
    return QFileInfo::exists(beside) ? beside : name;
}

void TDesignerDocument::OpenBaggage(const QString &name)
{
    TBaggage &bag = m_course.Container();
    bag.InitFromCommandLine(false);
    // A local file directly; a remote course from a local copy, else from its server with its
    // core archive.
    TRemoteCourseOpener opener(bag);
    opener.OnStatus = [this](int panel, const QString &text) {
        if (panel == 0)
            Q_EMIT statusMessage(text);
        else
            Q_EMIT baggageListShown(text);
    };
    opener.OnProgress = [this](qint64 maximum, qint64 position) {
        Q_EMIT progress(int(std::min<qint64>(maximum, INT_MAX)),
                        int(std::min<qint64>(position, INT_MAX)));
    };
    opener.OpenBaggage(resolveBaggageName(name));
}

void TDesignerDocument::OpenInterfaces()
{
    Busy busy(*this);
    m_course.OpenInterfaces([this](const QString &text) { Q_EMIT statusMessage(text); });
}

void TDesignerDocument::CloseInterfaces()
{
    if (m_course.IsOpen())
        m_course.CloseInterfaces();
}

QString TDesignerDocument::InfoText() const
{
    QStringList lines;
    for (const TPlanRecord &plan : Plans())
        lines << plan.baggageList;
    return ArchiveFile() + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
}

void TDesignerDocument::restrictBaggages(const QString &list, bool keepProgram)
{
    TBaggage &bag = m_course.Container();
    bag.DisableAll();
    if (keepProgram)
        bag.EnableByName(QCoreApplication::applicationFilePath());
    for (const QString &element : SplitCommaText(list)) {
        bag.EnableByName(element);
        bag.EnableByName(CoreTwin(element));
    }
}

// ---------------------------------------------------------------------------------------------
// Plan documents and archives

TPlanNode *TDesignerDocument::RegisterPlanDocument(TStream &stream, const QString &name)
{
    QString problems;
    TPlanNode *top = m_files.RegisterDocument(stream, name, &problems);
    if (!problems.isEmpty())
        ShowError(name.isEmpty() ? problems
                                 : QStringLiteral("Cannot read \"%1\": %2").arg(name, problems));
    return top;
}

void TDesignerDocument::ReadArchivePlans(TStream &stream)
{
    Busy busy(*this);
    // Each plan is completed against its course as soon as it is read. The messages of
    // completing wait behind those of reading, as if every plan were read before any was
    // completed; a course that fails to open stops the completing, the reading goes on, and the
    // failure is raised after the reading's messages.
    MessageDeferral deferral;
    std::exception_ptr courseFailure;
    const std::vector<TPlanRecord> &plans = m_files.Plans();
    const size_t before = plans.size();
    TPlanSink *sink = m_files.Sink();
    // What the sink does to the plans is not the program's rearranging: the edit rules apply to
    // it.
    auto toSink = [&](const std::function<void()> &call) {
        const int depth = std::exchange(m_updateDepth, 0);
        struct RestoreDepth
        {
            int &target;
            int value;
            ~RestoreDepth() { target = value; }
        } restore{m_updateDepth, depth};
        call();
    };
    auto complete = [&](size_t index) {
        if (courseFailure)
            return;
        // A sink that totals the results itself gets the plans of the archive before totalling.
        const bool sinkTotals = sink && index >= before && sink->TotalsResults();
        QString testCaption;
        try {
            if (sinkTotals) {
                if (finishPlanOfCourse(plans[index].baggageList, plans[index].top, false))
                    testCaption = m_builder.NumberedTestCaption();
            } else {
                finishPlanOfCourse(plans[index].baggageList, plans[index].top, true);
            }
        } catch (const EAbort &) {
            throw;
        } catch (const Exception &e) {
            courseFailure = index < before ? std::current_exception()
                                           : std::make_exception_ptr(Exception(m_files.EntryMessage(
                                                 plans[index].entryName, e.message())));
            return;
        }
        if (sinkTotals)
            toSink([&] { sink->PlanCompleted(m_tree, plans[index].top, testCaption); });
        else if (sink && index >= before)
            toSink([&] { sink->PlanFinished(m_tree, plans[index].top); });
    };
    // Plans recorded before (an earlier archive) are handled again with the new ones.
    m_baggageList.clear();
    for (size_t i = 0; i < before; ++i)
        complete(i);
    QString readError = m_files.ReadArchive(stream, complete);
    if (sink) {
        // The plans still being finished are handed on; what stops that is told as a reading
        // error is.
        try {
            toSink([&] { sink->ReadingEnded(); });
        } catch (const EAbort &) {
            throw;
        } catch (const Exception &e) {
            if (readError.isEmpty())
                readError = e.message();
        }
    }
    if (!readError.isEmpty()) {
        deferral.SetHolding(false);
        ShowError(readError);
    }
    deferral.Release();
    if (courseFailure)
        std::rethrow_exception(courseFailure);
}

void TDesignerDocument::OpenPlanBaggages()
{
    Busy busy(*this);
    m_baggageList.clear();
    for (const TPlanRecord &plan : Plans())
        finishPlanOfCourse(plan.baggageList, plan.top, true);
}

bool TDesignerDocument::finishPlanOfCourse(const QString &baggageList, TPlanNode *top, bool total)
{
    useCourseOf(baggageList);
    const bool tests = m_builder.CompletePlanTree(top);
    if (total)
        m_builder.TotalPlanTree(top);
    return tests;
}

void TDesignerDocument::CompletePlan(const QString &baggageList, TPlanNode *top)
{
    useCourseOf(baggageList);
    m_builder.RebuildPlanTree(top);
}

void TDesignerDocument::useCourseOf(const QString &baggageList)
{
    if (baggageList != m_baggageList) {
        // Each baggage of a list is opened once, when the first plan of that course is met.
        const QString key = baggageList.toLower();
        if (!m_openedLists.contains(key)) {
            for (const QString &element : SplitCommaText(baggageList))
                OpenBaggage(element);
            m_openedLists.append(key);
        }
        CloseInterfaces();
        restrictBaggages(baggageList, true);
        OpenInterfaces();
        m_baggageList = baggageList;
    }
    Q_EMIT baggageListShown(m_baggageList);
}

void TDesignerDocument::OpenPlanFile(const QString &path)
{
    SetReadOnly(TPlanFiles::IsReadOnlyFile(path));
    TFileStream stream(path, TFileStream::fmOpenRead);
    OpenPlanStream(stream, path);
}

void TDesignerDocument::OpenPlanStream(TStream &stream, const QString &name, const TDropPlace &drop)
{
    if (name.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) {
        openArchive(stream);
        Q_EMIT columnsSetupRequested();
        return;
    }
    if (!name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
        throw Exception(QStringLiteral("Unsupported file extension!"));
    if (!drop.target || drop.mode < 1 || drop.mode > 3)
        return;
    placeDroppedPlan(stream, name, drop);
    Q_EMIT columnsSetupRequested();
}

void TDesignerDocument::openArchive(TStream &stream)
{
    RaisedDepth depth(*this);
    ReadArchivePlans(stream);
    Q_EMIT archiveOpened();
    m_grouping.SetGroupMode(0);
    GroupTree(2);
}

void TDesignerDocument::placeDroppedPlan(TStream &stream, const QString &name,
                                         const TDropPlace &drop)
{
    // The same placing as a drop on the window; here without an undo step.
    TTreeEditor editor(*this);
    TTreeEditor::Edit edit = editor.StartDrop();
    if (editor.PlaceDocument(*edit, stream, name, drop))
        editor.FinishDrop(std::move(edit), drop.target);
}

void TDesignerDocument::AdoptDroppedPlan(const QString &baggageList, TPlanNode *planTop)
{
    if (!baggageList.isEmpty() && baggageList != m_baggageList) {
        CloseInterfaces();
        restrictBaggages(baggageList, false);
        OpenInterfaces();
        m_baggageList = baggageList;
    }
    SetModified(true);
    Q_EMIT baggageListShown(m_baggageList);
    if (planTop)
        m_builder.FinishPlanTree(planTop);
}

void TDesignerDocument::SavePlanArchive(bool overwriteOtherChange)
{
    if (m_files.Save(overwriteOtherChange, m_readOnly))
        SetModified(false);
}

void TDesignerDocument::SavePlanArchiveAs(const QString &path)
{
    if (m_files.SaveAs(path))
        SetModified(false);
}

// ---------------------------------------------------------------------------------------------
// Grouping and state

void TDesignerDocument::GroupTree(int mode)
{
    RaisedDepth depth(*this);
    m_grouping.GroupTree(mode);
    Q_EMIT groupModeChanged(mode);
}

void TDesignerDocument::SetModified(bool value)
{
    if (value == m_modified)
        return;
    m_modified = value;
    Q_EMIT modifiedChanged(value);
}

void TDesignerDocument::SetReadOnly(bool value)
{
    if (value == m_readOnly)
        return;
    m_readOnly = value;
    Q_EMIT readOnlyChanged(value);
}

void TDesignerDocument::SetShowIDs(bool value)
{
    if (value == m_showIDs)
        return;
    m_showIDs = value;
    Q_EMIT showIDsChanged(value);
}

void TDesignerDocument::ShowError(const QString &message)
{
    ++m_errorCount;
    MessageService::show(QStringLiteral("Error"), message, MsgIcon::Error, mbOK);
}
