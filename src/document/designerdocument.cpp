// SPDX-License-Identifier: MIT
#include "document/designerdocument.h"

#include "document/featurefolderbuilder.h"
#include "document/treeeditrules.h"
#include "document/treeedits.h"

#include "archive/entrycompressor.h"
#include "archive/planarchivereader.h"
#include "archive/planarchivewriter.h"
#include "baggage/baggage.h"
#include "baggage/remotecourseopener.h"
#include "content/projectinterface.h"
#include "content/textfunctions.h"
#include "plan/nodeproxy3.h"
#include "plan/plandatetime.h"
#include "plan/unitlist.h"
#include "util/errors.h"
#include "util/messageservice.h"
#include "util/regularfile.h"
#include "util/stream.h"
#include "util/textutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <climits>
#include <exception>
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
            m_archiveFile = item;
            // Taken before reading: a change made while the archive is read counts as a change.
            m_archiveFingerprint = TArchiveFingerprint::Of(item);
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
    m_archiveFile.clear();
    m_archiveFingerprint = {};
    m_plans.clear();
    m_planIndex.clear();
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
    m_archiveFile = item;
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
        m_archiveFile.isEmpty())
        return name;
    // Beside the archive or plan document first, then from the current folder.
    const QString beside = QFileInfo(m_archiveFile).absoluteDir().filePath(name);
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
    for (const TPlanRecord &plan : m_plans)
        lines << plan.baggageList;
    return m_archiveFile + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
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

TPlanNode *TDesignerDocument::registerPlan(const QString &entryName,
                                           const TPlanTreeBuilder::ParsedPlan &plan, int entryIndex,
                                           const QString &readError)
{
    m_planIndex.insert(plan.top, int(m_plans.size()));
    m_plans.push_back(
        TPlanRecord{entryName, false, plan.baggageList, plan.top, entryIndex, readError});
    return plan.top;
}

TPlanNode *TDesignerDocument::RegisterPlanDocument(TStream &stream, const QString &name)
{
    const TPlanTreeBuilder::ParsedPlan plan = m_builder.ParsePlanDocument(stream, name);
    if (!plan.readProblems.isEmpty())
        ShowError(name.isEmpty()
                      ? plan.readProblems
                      : QStringLiteral("Cannot read \"%1\": %2").arg(name, plan.readProblems));
    return registerPlan(name, plan, -1, plan.readProblems);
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
    const size_t before = m_plans.size();
    // A message about one plan of the archive names the archive and the plan's entry first.
    const auto fromEntry = [this](const QString &entry, const QString &message) {
        return QStringLiteral("%1: %2\n%3").arg(archiveName(), entry, message);
    };
    auto complete = [&](size_t index) {
        if (courseFailure)
            return;
        try {
            finishPlanOfCourse(m_plans[index].baggageList, m_plans[index].top);
        } catch (const EAbort &) {
            throw;
        } catch (const Exception &e) {
            courseFailure = index < before ? std::current_exception()
                                           : std::make_exception_ptr(Exception(
                                                 fromEntry(m_plans[index].entryName, e.message())));
            return;
        }
        if (m_sink && index >= before) {
            // What the sink does to the plan is not the program's rearranging: the edit rules
            // apply to it.
            const int depth = std::exchange(m_updateDepth, 0);
            struct RestoreDepth
            {
                int &target;
                int value;
                ~RestoreDepth() { target = value; }
            } restore{m_updateDepth, depth};
            m_sink->PlanFinished(m_tree, m_plans[index].top);
        }
    };
    // Plans recorded before (an earlier archive) are handled again with the new ones.
    m_baggageList.clear();
    for (size_t i = 0; i < before; ++i)
        complete(i);
    QString readError;
    std::unique_ptr<TPlanArchiveReader> reader;
    try {
        reader = std::make_unique<TPlanArchiveReader>(stream, archiveName());
        TPlanArchiveReader::Plan plan;
        for (;;) {
            // A plan whose reading reported an error lacks what the reader skipped: it is
            // recorded with that error and never written back.
            const MessageErrorWatch watch;
            if (!reader->Next(plan))
                break;
            TPlanTreeBuilder::ParsedPlan parsed;
            if (plan.stream) {
                parsed = m_builder.ReadParsedPlan(*plan.stream, plan.entryName);
            } else {
                try {
                    parsed = m_builder.BuildParsedPlan(*plan.document, plan.entryName);
                } catch (const EAbort &) {
                    throw;
                } catch (const Exception &) {
                    // What the reader made of a malformed document: its first problem is
                    // the cause.
                    if (plan.readProblems.IsEmpty())
                        throw;
                    throw EUnitListError(plan.readProblems.Reason(), plan.readProblems.FirstLine());
                }
                parsed.readProblems = plan.readProblems.Summary();
                reader->Recycle(std::move(plan.document));
            }
            // One message for all that the reader skipped in the document, as the zip layer
            // words what it cannot read.
            QString error = watch.FirstError();
            if (!parsed.readProblems.isEmpty()) {
                error = QStringLiteral("Cannot read archive \"%1\": %2: %3")
                            .arg(archiveName(), plan.entryName, parsed.readProblems);
                MessageService::show(QStringLiteral("Error"), error, MsgIcon::Error, mbOK);
            }
            registerPlan(plan.entryName, parsed, plan.entryIndex, error);
            complete(m_plans.size() - 1);
        }
    } catch (const EAbort &) {
        throw;
    } catch (const EStreamError &e) {
        readError = e.message(); // the zip layer names the archive and the entry itself
    } catch (const EUnitListError &e) {
        // Worded as the zip layer words what it cannot read, with the document's line.
        readError = e.Line() > 0 && reader && !reader->LastEntryName().isEmpty()
                        ? QStringLiteral("Cannot read archive \"%1\": %2: line %3: %4")
                              .arg(archiveName(), reader->LastEntryName())
                              .arg(e.Line())
                              .arg(e.message())
                        : e.message();
    } catch (const Exception &e) {
        readError = reader && !reader->LastEntryName().isEmpty()
                        ? fromEntry(reader->LastEntryName(), e.message())
                        : e.message();
    }
    reader.reset();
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
    for (const TPlanRecord &plan : m_plans)
        finishPlanOfCourse(plan.baggageList, plan.top);
}

void TDesignerDocument::finishPlanOfCourse(const QString &baggageList, TPlanNode *top)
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
    m_builder.FinishPlanTree(top);
}

void TDesignerDocument::OpenPlanFile(const QString &path)
{
    // The read-only attribute: no write permission for the owner (or none for this user).
    const QFileInfo info(path);
    SetReadOnly(info.exists() &&
                (!(info.permissions() & QFileDevice::WriteOwner) || !info.isWritable()));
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

QString TDesignerDocument::BesideArchive(const QString &suffix) const
{
    if (m_archiveFile.isEmpty())
        return QString();
    const QFileInfo info(m_archiveFile);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + suffix;
}

QString TDesignerDocument::archiveName() const
{
    return m_archiveFile.isEmpty() ? QStringLiteral("archive") : m_archiveFile;
}

void TDesignerDocument::MarkPlanChanged(TPlanNode *node)
{
    const int index = PlanIndexOf(CoursePlanOf(node));
    if (index < 0)
        return;
    m_plans[size_t(index)].changed = true;
    m_tree.NodeChanged(node);
    m_tree.NodeChanged(m_plans[size_t(index)].top);
}

TPlanNode *TDesignerDocument::CoursePlanOf(TPlanNode *node) const
{
    if (!node)
        return nullptr;
    if (node->Proxy()->VexaNodeType() == inRoot)
        return node->FirstChild();
    for (TPlanNode *n = node; n; n = n->Parent())
        if (n->Proxy()->VexaNodeType() == inCourse)
            return n;
    return nullptr;
}

TPlanNode *TDesignerDocument::PlanTopOf(TPlanNode *node) const
{
    for (TPlanNode *n = node; n; n = n->Parent())
        if (m_planIndex.contains(n))
            return n;
    return nullptr;
}

int TDesignerDocument::PlanIndexOf(const TPlanNode *top) const
{
    return top ? m_planIndex.value(top, -1) : -1;
}

bool TDesignerDocument::PlansWritable(const std::vector<TPlanNode *> &nodes) const
{
    for (const TPlanRecord &plan : m_plans) {
        if (plan.readError.isEmpty())
            continue;
        for (const TPlanNode *node : nodes)
            if (node && (node == plan.top || node->Contains(plan.top) || plan.top->Contains(node)))
                return false;
    }
    return true;
}

QString TDesignerDocument::PlanReadOnlyReason(const TPlanNode *node) const
{
    // The plan whose top node holds node; the groups above plans belong to none.
    int index = -1;
    for (const TPlanNode *n = node; n && index < 0; n = n->Parent())
        index = PlanIndexOf(n);
    if (index < 0 || m_plans[size_t(index)].readError.isEmpty())
        return QString();
    return QStringLiteral("The plan \"%1\" is read-only: reading it reported an error, so "
                          "saving would lose what was skipped.\n%2")
        .arg(m_plans[size_t(index)].entryName, m_plans[size_t(index)].readError);
}

bool TDesignerDocument::PlanChanged(const TPlanNode *top) const
{
    const int index = PlanIndexOf(top);
    return index >= 0 && m_plans[size_t(index)].changed;
}

std::vector<bool> TDesignerDocument::PlanChangedFlags() const
{
    std::vector<bool> flags;
    flags.reserve(m_plans.size());
    for (const TPlanRecord &plan : m_plans)
        flags.push_back(plan.changed);
    return flags;
}

void TDesignerDocument::SetPlanChangedFlags(const std::vector<bool> &flags)
{
    for (size_t i = 0; i < m_plans.size() && i < flags.size(); ++i) {
        if (m_plans[i].changed != flags[i]) {
            m_plans[i].changed = flags[i];
            m_tree.NodeChanged(m_plans[i].top);
        }
    }
}

std::unique_ptr<TUnitList> TDesignerDocument::PlanDocument(const TPlanRecord &plan) const
{
    std::unique_ptr<TUnitList> doc = planDocumentHead(plan);
    for (int i = 0; i < plan.top->ChildCount(); ++i)
        m_builder.AppendSubtree(*doc, plan.top->Child(i));
    return doc;
}

std::function<QByteArray()> TDesignerDocument::TakePlanDocument(const TPlanRecord &plan)
{
    // The nodes below the top leave the tree: nothing else reads them while the writer does,
    // and they are let go of where the document is written.
    std::shared_ptr<TUnitList> head = planDocumentHead(plan);
    auto nodes =
        std::make_shared<std::vector<std::unique_ptr<TPlanNode>>>(m_tree.TakeChildren(plan.top));
    const TPlanTreeBuilder *builder = &m_builder;
    return [head, nodes, builder]() mutable {
        // Each subtree goes as soon as it is in the document, and the document as soon as it is
        // bytes: nodes, document and bytes of a large plan are never held all at once.
        for (std::unique_ptr<TPlanNode> &node : *nodes) {
            builder->AppendSubtree(*head, node.get());
            node.reset();
        }
        nodes->clear();
        QByteArray bytes = head->SaveToBytes();
        head.reset();
        return bytes;
    };
}

std::unique_ptr<TUnitList> TDesignerDocument::planDocumentHead(const TPlanRecord &plan) const
{
    std::unique_ptr<TUnitList> doc = m_builder.NodeElement(plan.top);
    // The learner and the course are written back, so that a saved plan reads back whole.
    const TNodeProxy3 &top = *plan.top->Proxy();
    TPropertyList &params = doc->Params();
    auto setParam = [&params](const char *name, const QString &value) {
        if (!value.isEmpty())
            params.SetValue(QString::fromLatin1(name), value);
    };
    setParam("Baggage", plan.baggageList);
    setParam("UserName", top.UserName());
    setParam("FirstName", top.FirstName());
    setParam("LastName", top.LastName());
    params.SetValue(QStringLiteral("Runtime"), QStringLiteral("True"));
    if (top.SubscriptionStarted() != 0)
        doc->Attributes().SetValue(QStringLiteral("SubscriptionStarted"),
                                   FormatPlanDateTime(top.SubscriptionStarted()));
    return doc;
}

std::function<QByteArray()> TDesignerDocument::PlanDocumentWriter(const TPlanRecord &plan) const
{
    // The document is taken from the tree now; writing its bytes needs no tree.
    std::shared_ptr<const TUnitList> document = PlanDocument(plan);
    return [document] { return document->SaveToBytes(); };
}

std::vector<TDeflatedEntry>
TDesignerDocument::CompressedPlans(const std::function<bool(const TPlanRecord &)> &which) const
{
    // Plans are compressed on another thread while the next one is turned into its document.
    TEntryCompressor compressor;
    for (const TPlanRecord &plan : m_plans)
        if (!plan.entryName.isEmpty() && plan.readError.isEmpty() && which(plan))
            compressor.Add(plan.entryName, PlanDocumentWriter(plan), plan.entryIndex);
    return compressor.Finish();
}

bool TDesignerDocument::isSavedArchive() const
{
    return !m_archiveFile.isEmpty() &&
           m_archiveFile.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
}

void TDesignerDocument::SavePlanArchive(bool overwriteOtherChange)
{
    // Only an archive is saved; a single plan document or a course writes nothing.
    if (!isSavedArchive())
        return;
    // A read-only archive is never replaced, neither when it was opened so nor when it became
    // so since (replacing a file needs no write permission on the file itself). The attribute
    // is the owner's write permission, as at opening.
    const QFileInfo file(m_archiveFile);
    if (m_readOnly ||
        (file.exists() && (!(file.permissions() & QFileDevice::WriteOwner) || !file.isWritable())))
        throw Exception(QStringLiteral("The archive \"%1\" is read-only; nothing was saved.")
                            .arg(m_archiveFile));
    const std::vector<TDeflatedEntry> replacements =
        CompressedPlans([](const TPlanRecord &plan) { return plan.changed; });
    if (!replacements.empty()) {
        TPlanArchiveWriter::ReplaceEntries(m_archiveFile, replacements,
                                           overwriteOtherChange ? nullptr : &m_archiveFingerprint);
        m_archiveFingerprint = TArchiveFingerprint::Of(m_archiveFile);
    }
    markSaved();
}

void TDesignerDocument::SavePlanArchiveAs(const QString &path)
{
    if (!isSavedArchive())
        return;
    CheckOutputFile(path, {m_archiveFile});
    // Every plan is written: the new file holds what the window shows. An archive that was
    // removed meanwhile leaves the plans alone: they go into a new archive.
    TPlanArchiveWriter::WriteCopy(m_archiveFile, path,
                                  CompressedPlans([](const TPlanRecord &) { return true; }));
    m_archiveFile = path;
    m_archiveFingerprint = TArchiveFingerprint::Of(path);
    markSaved();
}

void TDesignerDocument::markSaved()
{
    SetModified(false);
    for (TPlanRecord &plan : m_plans) {
        if (plan.changed) {
            plan.changed = false;
            m_tree.NodeChanged(plan.top);
        }
    }
}

bool TDesignerDocument::ArchiveChangedOnDisk() const
{
    return isSavedArchive() && !(TArchiveFingerprint::Of(m_archiveFile) == m_archiveFingerprint);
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
