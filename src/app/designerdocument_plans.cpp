// Opening courses, plan documents and plan archives; saving plans; core archives.
#include "app/designerdocument.h"
#include "app/planarchive.h"
#include "app/projectsettings.h"

#include "baggage/baggage.h"
#include "content/dialoginterface.h"
#include "content/dictionaryinterface.h"
#include "content/exerciseinterface.h"
#include "content/featureinterface.h"
#include "content/projectinterface.h"
#include "content/textfunctions.h"
#include "content/textpoolinterface.h"
#include "content/unitlist.h"
#include "plan/nodeproxy3.h"
#include "plan/plandatetime.h"
#include "util/errors.h"
#include "util/folders.h"
#include "util/messageservice.h"
#include "util/stream.h"
#include "util/textutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

using P = TNodeProp;

// Shows the wait cursor for its lifetime.
class TDesignerDocument::WaitCursor
{
public:
    explicit WaitCursor(TDesignerDocument &doc) : m_doc(doc)
    {
        // Objects can nest: OpenPlanBaggages holds one while OpenInterfaces creates another, so
        // the signal may arrive with true twice before the first false.
        Q_EMIT m_doc.waitCursorChanged(true);
    }
    ~WaitCursor() { Q_EMIT m_doc.waitCursorChanged(false); }

private:
    TDesignerDocument &m_doc;
};

namespace {
// Raises a counter for its lifetime.
struct DepthGuard
{
    int &depth;
    explicit DepthGuard(int &d) : depth(d) { ++depth; }
    // Runs when an exception leaves the scope as well, so the counter cannot stay raised.
    ~DepthGuard() { --depth; }
};

QString FileNamePart(const QString &name)
{
    // Both separators are accepted, so "a\b/c.xml" gives "c.xml". Without one, both searches give
    // -1 and mid(0) returns the whole name.
    const qsizetype slash =
        std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return name.mid(slash + 1);
}

// The name with "_CORE" inserted before its last "." (at its start without ".").
QString CoreTwin(const QString &name)
{
    // "course.bag" becomes "course_CORE.bag".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QStringLiteral("_CORE") + name;
    return name.left(dot) + QStringLiteral("_CORE") + name.mid(dot);
}

// Unpacks and reads the plan documents of archive entries, in their order, on a thread of its
// own, a few documents ahead of the one taking them. What reading a document raises is raised
// again by Next for that document; the thread stops after it. Messages cannot be shown from the
// thread: a document that would show one raises instead (the caller then reads the archive the
// usual way, where the message is shown in its place).
class TPlanPrefetcher
{
public:
    // The archive is held by reference and has to outlive this object. Once the thread runs,
    // reading entries is its business alone; the caller uses just the entry list.
    TPlanPrefetcher(const TZipReader &zip, std::vector<int> entries)
        : m_zip(zip), m_entries(std::move(entries)), m_thread([this] { run(); })
    {
    }
    ~TPlanPrefetcher()
    {
        {
            // The flag is set under the mutex so that the thread cannot miss it between testing
            // its condition and going to sleep. A document being read is finished first, and join
            // waits for it.
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    // The thread holds a pointer to this object, so it must not be copied.
    TPlanPrefetcher(const TPlanPrefetcher &) = delete;
    TPlanPrefetcher &operator=(const TPlanPrefetcher &) = delete;

    // The next document; raises what reading it raised.
    std::unique_ptr<TUnitList> Next()
    {
        // To be called at most once per entry, and no more after it has raised. The thread ends
        // after the last document or a failure, and a further call would wait without end.
        std::unique_lock lock(m_mutex);
        if (m_ready.empty()) {
            // Set under the mutex, where the thread reads it when it adds a document, so the
            // wake-up cannot be lost. The conditions passed to wait also cover wake-ups without
            // cause.
            m_consumerWaits = true;
            m_changed.wait(lock, [this] { return !m_ready.empty(); });
            m_consumerWaits = false;
        }
        Item item = std::move(m_ready.front());
        m_ready.pop_front();
        // The thread goes to sleep with 6 documents ready; the fourth one taken leaves 2 and wakes
        // it. The decision is made under the lock, the notification after it, so that the woken
        // thread does not run into a held mutex.
        const bool wake = m_producerWaits && m_ready.size() <= kLowWater;
        lock.unlock();
        if (wake)
            m_changed.notify_all();
        // The exception leaves in the caller's thread, with the mutex already released.
        if (item.error)
            std::rethrow_exception(item.error);
        return std::move(item.document);
    }

    // Hands a document back to be freed on the reading thread: memory goes back where it was
    // taken, without the two threads contending for the allocator.
    void Recycle(std::unique_ptr<TUnitList> document)
    {
        // No notification is sent: the thread frees these documents on its next round. Those
        // handed back after it has ended are freed together with this object.
        std::lock_guard lock(m_mutex);
        m_spent.push_back(std::move(document));
    }

private:
    // The reading thread fills the queue up to kAhead documents, then sleeps until it has run
    // down to kLowWater: each side wakes the other only when that one sleeps, a few times per
    // batch instead of twice per document.
    static constexpr size_t kAhead = 6;
    // Has to stay below kAhead, or the reading thread would be woken again at once.
    static constexpr size_t kLowWater = 2;
    // Holds either a document or an error: the document is assigned only when reading succeeded.
    struct Item
    {
        std::unique_ptr<TUnitList> document;
        std::exception_ptr error;
    };

    // Body of the reading thread. It unpacks and parses but touches no plan tree; building the
    // nodes is left to the thread that calls Next.
    void run()
    {
        MessageRefusal refusal;
        for (const int entry : m_entries) {
            // The spent documents are swapped out under the lock and freed after it, so the other
            // thread does not wait while memory is released.
            std::vector<std::unique_ptr<TUnitList>> spent;
            {
                std::unique_lock lock(m_mutex);
                if (m_ready.size() >= kAhead) {
                    m_producerWaits = true;
                    // The stop flag belongs to the condition: without it the destructor would wait
                    // in join for a thread that stays asleep.
                    m_changed.wait(lock, [this] { return m_stop || m_ready.size() <= kLowWater; });
                    m_producerWaits = false;
                }
                if (m_stop)
                    return;
                spent.swap(m_spent);
            }
            spent.clear();
            Item item;
            try {
                TMemoryStream bytes(m_zip.Read(entry));
                item.document = TDesignerDocument::ReadPlanDocument(bytes);
            } catch (...) {
                // An exception leaving a thread's function would end the program, so whatever was
                // raised is carried over to Next.
                item.error = std::current_exception();
            }
            // Noted before the item is moved into the queue, after which its error can no longer
            // be asked for.
            const bool failed = bool(item.error);
            bool wake = false;
            {
                std::lock_guard lock(m_mutex);
                m_ready.push_back(std::move(item));
                wake = m_consumerWaits;
            }
            if (wake)
                m_changed.notify_all();
            if (failed)
                return;
        }
    }

    const TZipReader &m_zip;
    const std::vector<int> m_entries;
    // Guards the queue, the spent documents and the three flags below.
    std::mutex m_mutex;
    // Shared by both sides, which is why wake-ups go to all waiters and each checks its own
    // condition.
    std::condition_variable m_changed;
    std::deque<Item> m_ready;
    std::vector<std::unique_ptr<TUnitList>> m_spent; // documents to free on the thread
    bool m_stop = false;
    bool m_producerWaits = false; // the reading thread sleeps until the queue runs down
    bool m_consumerWaits = false; // Next sleeps until a document is ready
    std::thread m_thread;         // last: starts when everything else is ready
};

// The indexes of an archive's plan documents (entries ending with ".xml"), in archive order.
std::vector<int> PlanEntries(const TZipReader &zip)
{
    std::vector<int> plans;
    const auto &entries = zip.Entries();
    // The positions are kept as int because Read takes an entry by its index. The ending is
    // compared without regard to case, so "A.XML" counts too.
    for (int i = 0; i < int(entries.size()); ++i)
        if (entries[size_t(i)].name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
            plans.push_back(i);
    return plans;
}

// The index is the value of TVexaNodeType, so the order must follow that enumeration and the names
// must agree with kElementTypes. NodeToUnitList refuses inRoot and anything below it before it
// indexes.
const char *const kElementNames[] = {nullptr,      nullptr,    "course",   "folder",
                                     "dialog",     "unittext", "exercise", "word",
                                     "wordfolder", "query",    "trainer",  "conversation"};
} // namespace

// ---------------------------------------------------------------------------------------------
// Dispatch

void TDesignerDocument::openCourse(const QString &item)
{
    SetButtonEnabled(tbOption, true);
    SetButtonEnabled(tbProperty, true);
    // The baggages must be open before the interfaces, which read the course from them. The unit
    // list is then written to memory and read back, so a course goes through the same code as a
    // plan document.
    BaggageList = item;
    for (const QString &element : SplitCommaText(BaggageList))
        OpenBaggage(element);
    OpenInterfaces();
    TUnitList *unitList = ProjectInterface().UnitList();
    if (!unitList)
        throw Exception(QStringLiteral("The course \"%1\" has no unit list!").arg(item));
    // Stored in the parameters so that the parser finds the list there and records it with the
    // plan.
    unitList->Params().SetValue(QStringLiteral("Baggage"), BaggageList);
    TMemoryStream stream;
    unitList->SaveToStream(stream);
    // Without going back to the start, ReadPlanDocument would find no bytes left and reject the
    // document.
    stream.SetPosition(0);
    // The empty name marks a plan that comes from no archive entry; SavePlanArchive skips such
    // records.
    TPlanNode *course = RegisterPlanDocument(stream, QString());
    // Comes before BuildCourseTop, so the checks and result sums cover the course itself and not
    // the generated feature folders.
    FinishPlanTree(course);
    BuildCourseTop(course);
    SetReadOnly(true);
    Q_EMIT columnsSetupRequested();
}

void TDesignerDocument::openPlanDocumentFile(const QString &item)
{
    WaitCursor wait(*this);
    // SavePlanArchive writes nothing unless this name ends with ".zip", so a plan document opened
    // here is not written back.
    ArchiveFile = item;
    ParsedPlan plan;
    {
        TFileStream file(item, TFileStream::fmOpenRead);
        // The plan is parsed but not registered, so MarkPlanChanged finds no record for it and
        // does nothing. The block closes the file before the baggages are opened.
        plan = ParsePlanDocument(file, QString());
    }
    BaggageList = plan.baggageList;
    for (const QString &element : SplitCommaText(BaggageList))
        OpenBaggage(element);
    // A plan that names no course has no course to open.
    if (!BaggageList.isEmpty())
        OpenInterfaces();
    FinishPlanTree(plan.top);
    TPlanNode *top = m_tree.AddChild(nullptr);
    top->Proxy()->SetVexaNodeType(inRoot);
    top->Proxy()->SetName(QStringLiteral("Course"));
    {
        DepthGuard depth(UpdateDepth);
        m_tree.Move(plan.top, top);
    }
    m_tree.SetExpanded(top);
    m_tree.SetExpanded(plan.top);
    SetReadOnly(true);
    Q_EMIT columnsSetupRequested();
}

void TDesignerDocument::OpenBaggage(const QString &name)
{
    TBaggage &bag = Baggage();
    bag.InitFromCommandLine(false);
    // A remote name raises an exception, which also stops the caller before it opens the
    // interfaces.
    if (!TBaggage::IsHttpUrl(name) && !TBaggage::IsHttpBagUrl(name)) {
        bag.Initialize(QStringLiteral("/BAG=") + name);
        return;
    }
    throw EBaggage(QStringLiteral("Remote baggages are not supported yet (%1)!").arg(name));
}

// Opens the tables of the enabled baggages and takes the languages and the folder limit from the
// project. The project therefore comes first. Callers must have opened the baggages, and must call
// this again whenever the set of enabled ones changes.
void TDesignerDocument::OpenInterfaces()
{
    // A course opened before is closed first, so that its feature lists are not read twice.
    if (m_interfacesOpen)
        CloseInterfaces();
    WaitCursor wait(*this);
    // Raised before the first table is opened, so that CloseInterfaces also cleans up after a
    // failure halfway through.
    m_interfacesOpen = true;
    SetStatusText(spProgress, QStringLiteral("Opening project interface..."));
    TProjectInterface &project = ProjectInterface();
    project.Open(false);
    project.Select(0, false);
    project.SetTranslationLanguage(project.CourseLanguage());
    // Both start with the course language. Language picks the captions, ProjectLanguage the texts
    // that exercise headlines refer to.
    ProjectLanguage = Language = project.CourseLanguage();
    FolderItemLimit = 30;
    const QVariant limit = ProjectSetting(QStringLiteral("FolderItemLimit"));
    if (limit.isValid())
        FolderItemLimit = std::min(limit.toInt(), 30);
    SetStatusText(spProgress, QStringLiteral("Opening dialog interface..."));
    DialogInterface().Open(false);
    DialogInterface().SetOnDemand(true);
    SetStatusText(spProgress, QStringLiteral("Opening exercise interface..."));
    ExerciseInterface().Open(false);
    ExerciseInterface().SetDesignerMode(true);
    SetStatusText(spProgress, QStringLiteral("Opening dictionary interface..."));
    DictionaryInterface().Open(false);
    DictionaryInterface().LoadWords();
    SetStatusText(spProgress, QStringLiteral("Opening textpool interface..."));
    TextpoolInterface().Open();
    FeatureInterface().Load();
    SetStatusText(spProgress, QStringLiteral("Done."));
}

void TDesignerDocument::CloseInterfaces()
{
    if (!m_interfacesOpen)
        return;
    // Cleared first, so code that asks this flag stops using the tables before they go. A second
    // call returns at once.
    m_interfacesOpen = false;
    FeatureInterface().Clear();
    ProjectInterface().Close();
    DialogInterface().Close();
    ExerciseInterface().Close();
    TextpoolInterface().Close();
    DictionaryInterface().Close();
    // Cached texts go as well; otherwise the next course could be shown a text of this one under
    // the same id.
    TextpoolInterface().ClearAllCaches();
}

// Leaves the listed baggages enabled, each with its core twin: "a.bag" also enables "a_CORE.bag".
// It does not reopen any table, so callers close the interfaces before it and open them after it.
// With keepProgram the program file stays enabled too.
void TDesignerDocument::restrictBaggages(const QString &list, bool keepProgram)
{
    TBaggage &bag = Baggage();
    bag.DisableAll();
    if (keepProgram)
        bag.EnableByName(QCoreApplication::applicationFilePath());
    for (const QString &element : SplitCommaText(list)) {
        bag.EnableByName(element);
        bag.EnableByName(CoreTwin(element));
    }
}

// ---------------------------------------------------------------------------------------------
// Plan documents

std::unique_ptr<TUnitList> TDesignerDocument::ReadPlanDocument(TStream &stream)
{
    // The header check; a byte order mark before it is skipped (documents written as UTF-8).
    const qint64 start = stream.Position();
    // Eight bytes are just enough for a byte order mark of 3 and the 5 of "<?xml". Input of fewer
    // than 5 bytes is not read at all and fails the test below.
    char head[8] = {};
    const qint64 available = stream.Size() - start;
    qint64 got = available > 4 ? stream.Read(head, std::min<qint64>(available, 8)) : 0;
    // The loader gets the stream from where it stood, byte order mark included.
    stream.SetPosition(start);
    const char *sig = head;
    // With the mark, 8 bytes read leave 5 to compare, exactly the length of the header. UTF-16
    // text does not match these bytes and is rejected.
    if (got >= 8 && head[0] == '\xEF' && head[1] == '\xBB' && head[2] == '\xBF') {
        sig += 3;
        got -= 3;
    }
    if (got < 5 || std::memcmp(sig, "<?xml", 5) != 0)
        throw Exception(QStringLiteral("Invalid XML header!"));
    auto doc = std::make_unique<TUnitList>();
    doc->LoadFromStream(stream);
    return doc;
}

// Reads and builds in one go. The result is not registered; RegisterPlanDocument adds that step.
TDesignerDocument::ParsedPlan TDesignerDocument::ParsePlanDocument(TStream &stream,
                                                                   const QString &name)
{
    return BuildParsedPlan(*ReadPlanDocument(stream), name);
}

// Builds the nodes of a document that has been read, as a top node without parent, and fills in
// the user. This changes the tree, so it belongs to the tree's own thread, unlike
// ReadPlanDocument.
TDesignerDocument::ParsedPlan TDesignerDocument::BuildParsedPlan(const TUnitList &doc,
                                                                 const QString &name)
{
    const TPropertyList &params = doc.Params();
    ParsedPlan result;
    result.baggageList = params.ValueOf(QStringLiteral("Baggage"));
    const QString userName = params.ValueOf(QStringLiteral("UserName"));
    // The subscription date is an attribute of the root element, while the user and the baggage
    // list are parameters.
    const double subscription =
        ParseDateTime(doc.Attributes().ValueOf(QStringLiteral("SubscriptionStarted")));
    {
        m_tree.BeginUpdate();
        // Ends the update when building raises an exception too, so BeginUpdate keeps its
        // counterpart.
        struct EndUpdate
        {
            TPlanTree &tree;
            ~EndUpdate() { tree.EndUpdate(); }
        } end{m_tree};
        result.top = BuildNodeFromElement(doc, nullptr, true);
    }
    TNodeProxy3 &top = *result.top->Proxy();
    if (!userName.isEmpty()) {
        top.SetUserName(userName);
        // Last and first name are taken over only along with a user name. Without one, the plan
        // carries the name passed in, for example "b.xml" for an archive entry "plans/b.xml".
        top.SetLastName(params.ValueOf(QStringLiteral("LastName")));
        top.SetFirstName(params.ValueOf(QStringLiteral("FirstName")));
    } else {
        top.SetUserName(name);
    }
    top.SetSubscriptionStarted(subscription);
    return result;
}

void TDesignerDocument::registerPlan(const QString &entryName, const QString &baggageList,
                                     TPlanNode *top)
{
    // Must come before push_back, while the size still equals the index of the new record. The map
    // stays right as long as records are not removed or reordered one by one.
    m_planIndex.insert(top, int(m_plans.size()));
    m_plans.push_back(TPlanRecord{entryName, false, baggageList, top});
}

TPlanNode *TDesignerDocument::RegisterPlanDocument(TStream &stream, const QString &name)
{
    const ParsedPlan plan = ParsePlanDocument(stream, FileNamePart(name));
    // The record keeps the full entry name, which SavePlanArchive needs to find the entry again.
    // The bare file name served as the user's name alone.
    registerPlan(name, plan.baggageList, plan.top);
    return plan.top;
}

// The counterpart of RegisterPlanDocument for a document that TPlanPrefetcher has read already.
TPlanNode *TDesignerDocument::registerReadPlan(const TUnitList &doc, const QString &name)
{
    const ParsedPlan plan = BuildParsedPlan(doc, FileNamePart(name));
    registerPlan(name, plan.baggageList, plan.top);
    return plan.top;
}

void TDesignerDocument::ReadArchivePlans(TStream &stream)
{
    WaitCursor wait(*this);
    try {
        TZipReader zip(stream, archiveName());
        for (const int i : PlanEntries(zip)) {
            TMemoryStream document(zip.Read(i));
            RegisterPlanDocument(document, zip.Entries()[size_t(i)].name);
        }
    } catch (const EAbort &) {
        // Stands before the general handler so that an abort reaches the caller without a message.
        throw;
    } catch (const Exception &e) {
        // Plans registered before the failure stay, and the caller goes on with them; the entries
        // after it are not read.
        ShowError(e.message());
    }
}

void TDesignerDocument::OpenPlanFile(const QString &path)
{
    // The read-only attribute: no write permission for the owner (or none for this user).
    const QFileInfo info(path);
    // A path that does not exist does not count as read-only.
    SetReadOnly(info.exists() &&
                (!(info.permissions() & QFileDevice::WriteOwner) || !info.isWritable()));
    TFileStream stream(path, TFileStream::fmOpenRead);
    OpenPlanStream(stream, path);
}

// Chooses by extension: an archive is loaded as a whole, while a single document is inserted at
// the drop target of the tree already open.
void TDesignerDocument::OpenPlanStream(TStream &stream, const QString &name)
{
    if (name.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) {
        {
            DepthGuard depth(UpdateDepth);
            // The attempt returns false with the stream where it was and the tree empty, so the
            // usual way can start from the beginning.
            if (!streamArchivePlans(stream)) {
                ReadArchivePlans(stream);
                OpenPlanBaggages();
            }
            for (TToolButtonId id :
                 {tbBaggage, tbOption, tbGroup, tbProperty, tbPrint, tbClear, tbInfo})
                SetButtonEnabled(id, true);
            m_groupMode = 0;
            GroupTree(2);
        }
        // Sent after the block, when UpdateDepth has been lowered again.
        Q_EMIT columnsSetupRequested();
        return;
    }
    if (!name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
        throw Exception(QStringLiteral("Unsupported file extension!"));
    // Without a target and a drop mode from 1 to 3 there is no place for the plan, so it is not
    // read.
    if (!DropTarget || DropMode < 1 || DropMode > 3)
        return;
    TPlanNode *target = DropTarget;
    // Determined before the move, from the target, since this is the plan that receives the new
    // nodes.
    TPlanNode *planTop = CoursePlanOf(target);
    const ParsedPlan plan = ParsePlanDocument(stream, FileNamePart(name));
    TPlanNode *t = plan.top;
    // Drop modes 1, 2, 3 become 1, 4, 2. Mode 4 makes the plan a child of the target, 1 puts it
    // before the target and 2 after it: with the target in row 5, that is row 5 or 6.
    const int attachMode = DropMode == 1 ? 1 : DropMode == 2 ? 4 : 2;
    if (MoveAllowed(t, target, attachMode)) {
        if (attachMode == 4) {
            m_tree.Move(t, target);
            m_tree.SetExpanded(target);
        } else {
            TPlanNode *parent = target->Parent();
            m_tree.Move(t, parent, target->Row() + (attachMode == 2 ? 1 : 0));
        }
    }
    // A missing parent covers both cases, a move that was refused and one that did not attach the
    // plan. The node is deleted so that it does not stay as a stray top node.
    if (t->Parent() == nullptr) {
        m_tree.Delete(t);
        ShowMessage(QStringLiteral("Error on moving!"), kMbIconError);
        return;
    }
    // The dropped plan has no record of its own; it is saved as part of the plan it landed in.
    MarkPlanChanged(target);
    if (!plan.baggageList.isEmpty() && plan.baggageList != BaggageList) {
        CloseInterfaces();
        restrictBaggages(plan.baggageList, false);
        OpenInterfaces();
        // Set after the interfaces are open, so a failure does not leave the new list standing for
        // a course that is not loaded.
        BaggageList = plan.baggageList;
    }
    SetModified(true);
    SetStatusText(spBaggage, BaggageList);
    // The whole receiving plan is finished again, not just the new nodes, because its result sums
    // have changed.
    if (planTop)
        FinishPlanTree(planTop);
    Q_EMIT columnsSetupRequested();
}

QString TDesignerDocument::archiveName() const
{
    return ArchiveFile.isEmpty() ? QStringLiteral("archive") : ArchiveFile;
}

// Hands an archive to PlanSink plan by plan. Returns true when every plan went through. Otherwise
// it undoes what it did and returns false, and the caller loads the archive the usual way.
bool TDesignerDocument::streamArchivePlans(TStream &stream)
{
    // Giving up clears the whole tree and all records, so the attempt is made only when there is
    // nothing in them to lose.
    if (!PlanSink || m_tree.NodeCount() != 0 || !m_plans.empty())
        return false;
    // Messages are held back until every plan went through: when the attempt is given up, the
    // usual way shows them again, in its own order. A question cannot be held back.
    struct GiveUp
    {
    };
    QList<MessageRequest> held;
    MessageService::Handler previous =
        MessageService::setHandler([&held](const MessageRequest &request) -> MsgButton {
            if (request.buttons != mbOK)
                throw GiveUp();
            // Messages with just an OK button are noted and answered with OK at once. A question
            // needs a real answer, and the exception ends the attempt.
            held.append(request);
            return mbOK;
        });
    const int errorsBefore = m_errorCount;
    // The baggages are cleared afterwards only if none were open before; otherwise those of the
    // user would go as well.
    const bool noBaggagesBefore = Baggage().Objects().Count() == 0;
    const qint64 start = stream.Position();
    bool done = false;
    try {
        readAndFinishEachPlan(stream);
        done = true;
    } catch (...) {
        // Every failure, and plans naming different courses, take the usual way, which repeats
        // the work and reports what went wrong there.
    }
    // Restored before the held messages are shown, or they would end up in the list again.
    MessageService::setHandler(std::move(previous));
    if (done) {
        for (const MessageRequest &request : held)
            MessageService::show(request);
        return true;
    }
    // The sink hears of it first, while the nodes it was given still exist.
    PlanSink->ArchiveAbandoned();
    m_errorCount = errorsBefore;
    CloseInterfaces();
    m_plans.clear();
    m_planIndex.clear();
    m_tree.Clear();
    BaggageList.clear();
    if (noBaggagesBefore)
        Baggage().Clear();
    // The reading thread no longer uses the stream here: it was joined when the prefetcher went
    // out of scope.
    stream.SetPosition(start);
    return false;
}

// Registers, completes and passes on one plan after the other. Failures leave as exceptions, and
// streamArchivePlans does the undoing.
void TDesignerDocument::readAndFinishEachPlan(TStream &stream)
{
    struct OtherCourse
    {
    };
    // Declared before the prefetcher and so destroyed after it, as the reading thread uses it
    // until it is joined.
    TZipReader zip(stream, archiveName());
    const auto &entries = zip.Entries();
    const std::vector<int> planEntries = PlanEntries(zip);
    // The next documents are unpacked and read on a second thread meanwhile.
    TPlanPrefetcher prefetcher(zip, planEntries);
    BaggageList.clear();
    bool first = true;
    for (const int i : planEntries) {
        std::unique_ptr<TUnitList> document = prefetcher.Next();
        TPlanNode *top = registerReadPlan(*document, entries[size_t(i)].name);
        // The nodes have been built by now and the document is no longer needed.
        prefetcher.Recycle(std::move(document));
        // The reference holds until the next record is added, which is not before the next round.
        const QString &list = m_plans.back().baggageList;
        // The steps of OpenPlanBaggages for an archive whose plans name one baggage list.
        if (first) {
            for (const QString &element : SplitCommaText(list))
                OpenBaggage(element);
            first = false;
        } else if (list != m_plans.front().baggageList) {
            // The lists are compared exactly, so even a difference in case ends the attempt.
            throw OtherCourse();
        }
        // The first plan with a list opens the interfaces, because BaggageList was cleared above.
        // Later ones find the same list and just complete their tree.
        finishPlanOfCourse(list, top);
        PlanSink->PlanFinished(m_tree, top);
    }
    PlanSink->ArchiveDone();
}

void TDesignerDocument::OpenPlanBaggages()
{
    WaitCursor wait(*this);
    // Collects the different baggage lists, ignoring case and keeping the first spelling. All of
    // them are opened before the first plan is completed, since restrictBaggages then merely
    // enables and disables.
    QStringList lists;
    {
        QStringList seen;
        for (const TPlanRecord &plan : m_plans) {
            const QString key = plan.baggageList.toLower();
            if (seen.contains(key))
                continue;
            seen.append(key);
            lists.append(plan.baggageList);
        }
    }
    // Sorted so that the opening order does not depend on the order of the plans in the archive.
    std::sort(lists.begin(), lists.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    for (const QString &list : lists)
        for (const QString &element : SplitCommaText(list))
            OpenBaggage(element);

    BaggageList.clear();
    // Neighbouring plans with the same list share the open interfaces: lists A, A, B, A open them
    // three times.
    for (size_t i = 0; i < m_plans.size(); ++i)
        finishPlanOfCourse(m_plans[i].baggageList, m_plans[i].top);
}

// Switches the course when the plan names another list than the current one, then completes the
// plan. The order is fixed: close, change the enabled baggages, open.
void TDesignerDocument::finishPlanOfCourse(const QString &baggageList, TPlanNode *top)
{
    if (baggageList != BaggageList) {
        CloseInterfaces();
        restrictBaggages(baggageList, true);
        OpenInterfaces();
        BaggageList = baggageList;
    }
    SetStatusText(spBaggage, BaggageList);
    FinishPlanTree(top);
}

void TDesignerDocument::MarkPlanChanged(TPlanNode *node)
{
    const int index = PlanIndexOf(CoursePlanOf(node));
    if (index < 0)
        return;
    // Does nothing for a node outside a registered plan. The top node is announced as well because
    // the changed state is kept per plan.
    m_plans[size_t(index)].changed = true;
    m_tree.NodeChanged(node);
    m_tree.NodeChanged(m_plans[size_t(index)].top);
}

TPlanNode *TDesignerDocument::CoursePlanOf(TPlanNode *node) const
{
    if (!node)
        return nullptr;
    // A root lies above its plan, so the way is down to its first child, which is null for an
    // empty root. Other nodes go up to the nearest course, themselves included.
    if (node->Proxy()->VexaNodeType() == inRoot)
        return node->FirstChild();
    for (TPlanNode *n = node; n; n = n->Parent())
        if (n->Proxy()->VexaNodeType() == inCourse)
            return n;
    return nullptr;
}

int TDesignerDocument::PlanIndexOf(const TPlanNode *top) const
{
    // Gives -1 for null as well as for a node that is not the top of a registered plan.
    return top ? m_planIndex.value(top, -1) : -1;
}

bool TDesignerDocument::PlanChanged(const TPlanNode *top) const
{
    const int index = PlanIndexOf(top);
    return index >= 0 && m_plans[size_t(index)].changed;
}

// The reverse of BuildNodeFromElement: turns a node and its subtree into elements for saving. A
// root node is refused, so callers pass the plan's top.
std::unique_ptr<TUnitList> TDesignerDocument::NodeToUnitList(TPlanNode *node)
{
    TNodeProxy3 &x = *node->Proxy();
    const int type = x.VexaNodeType();
    if (type <= inRoot || type >= VexaNodeTypeCount)
        throw Exception(QStringLiteral("Unexpected node type!"));
    auto element = std::make_unique<TUnitList>(QString::fromLatin1(kElementNames[type]));
    TPropertyList &attributes = element->Attributes();
    x.SetStoreInternal(StoreTypeFields);
    // Takes the flag back if storing a property raises an exception. On the normal path it is
    // cleared by hand before the children are visited.
    struct ClearStoreInternal
    {
        TNodeProxy3 &x;
        ~ClearStoreInternal() { x.SetStoreInternal(false); }
    } clear{x};
    x.ForEachStoredProperty([&](const TNodePropInfo &info, const QString &text) {
        attributes.SetValue(info.NameText(), text);
    });
    if (type == inCourse) {
        for (int category = 1; category <= 5; ++category) {
            const TCategoryResult r = x.GetCategory(category);
            // The order must match the part numbers of CategoryKey. Five categories with three
            // parts add 15 attributes to a course.
            const qint32 parts[3] = {r.AvailableCount, r.ResultCount, r.ResultSum};
            for (int part = 0; part < 3; ++part)
                attributes.SetValue(TNodeProxy3::CategoryKey(category, part),
                                    QString::number(parts[part]));
        }
    }
    x.SetStoreInternal(false);
    for (int i = 0; i < node->ChildCount(); ++i)
        element->AddChild(NodeToUnitList(node->Child(i)));
    return element;
}

void TDesignerDocument::SavePlanArchive()
{
    // Only an archive is saved; a single plan document or a course writes nothing.
    if (ArchiveFile.isEmpty() || !ArchiveFile.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
        return;
    std::vector<TPlanArchiveWriter::Replacement> replacements;
    for (const TPlanRecord &plan : m_plans) {
        if (!plan.changed || plan.entryName.isEmpty())
            continue;
        std::unique_ptr<TUnitList> doc = NodeToUnitList(plan.top);
        doc->Params().SetValue(QStringLiteral("Runtime"), QStringLiteral("True"));
        // The bytes of all changed plans are ready before the archive is touched, so a plan that
        // cannot be converted leaves the file as it was.
        replacements.push_back({plan.entryName, doc->SaveToBytes()});
    }
    if (!replacements.empty())
        TPlanArchiveWriter::ReplaceEntries(ArchiveFile, replacements);
    // Reached only when writing has succeeded. After a failure the plans remain marked as changed
    // and can be saved again.
    SetModified(false);
    for (TPlanRecord &plan : m_plans) {
        if (plan.changed) {
            plan.changed = false;
            m_tree.NodeChanged(plan.top);
        }
    }
}

QString TDesignerDocument::LocalCacheFolder() const
{
    // A folder set explicitly is returned as it is and must already end with a slash, because
    // DownloadCoreArchive appends entry names directly.
    if (!m_cacheFolder.isEmpty())
        return m_cacheFolder;
    QString folder = AppCacheFolder();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// Unpacks a core archive into the cache folder unless the files there are current. Names are
// checked first, then the files, and a remote archive is loaded in full only when something has to
// be written.
void TDesignerDocument::DownloadCoreArchive(const QString &z)
{
    const bool remote = z.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                        z.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
                        z.startsWith(QLatin1String("httpbag://"), Qt::CaseInsensitive);
    TBaggage &bag = Baggage();
    TBaggageStreamOptions options;
    // An archive not found among the baggages is opened as an external one, and read in pages if
    // it is remote.
    if (!bag.FileExists(z)) {
        options |= TBaggageStreamOption::External;
        if (remote)
            options |= TBaggageStreamOption::ReadPaged;
    }
    std::unique_ptr<TBaggageStream> stream = bag.CreateStream(z, options);
    TZipReader zip(*stream, z);
    const QString folder = LocalCacheFolder();
    QDir().mkpath(folder);
    const auto &entries = zip.Entries();
    // Nothing is written when any entry would land outside the cache folder.
    for (const auto &entry : entries)
        if (!IsSafeEntryName(entry.name))
            throw EStreamError(
                QStringLiteral("The core archive \"%1\" holds an unsafe entry name: %2")
                    .arg(z, entry.name));
    bool upToDate = true;
    for (const auto &entry : entries) {
        if (entry.isFolder)
            continue;
        const QFileInfo local(folder + entry.name);
        // A file is current when it exists, has the same size and is not older than its entry; an
        // entry without a valid time is judged by size alone. One outdated file is enough to
        // unpack the whole archive again.
        if (!local.exists() || local.size() != entry.size ||
            (entry.modified.isValid() && local.lastModified() < entry.modified)) {
            upToDate = false;
            break;
        }
    }
    if (upToDate)
        return;
    if (remote) {
        SetStatusText(spProgress, QStringLiteral("Duplicating..."));
        // Paging helped while only the entry list was needed. For unpacking, the whole archive is
        // brought into memory first.
        stream->SetOptions(stream->Options() &
                           ~TBaggageStreamOptions(TBaggageStreamOption::ReadPaged));
        stream->OnProgress = [this](qint64 maximum, qint64 position) {
            // The signal carries int values, so larger ones are cut off: 3000000000 is reported as
            // 2147483647.
            Q_EMIT progressChanged(int(std::min<qint64>(maximum, INT_MAX)),
                                   int(std::min<qint64>(position, INT_MAX)));
            return true;
        };
        stream->LoadIntoMemory();
    }
    SetStatusText(spProgress, QStringLiteral("Loading..."));
    for (int i = 0; i < int(entries.size()); ++i) {
        const auto &entry = entries[size_t(i)];
        const QString path = folder + entry.name;
        if (entry.isFolder) {
            QDir().mkpath(path);
            continue;
        }
        // An archive may hold "a/b.txt" without an entry for "a/", so the folder is created for
        // each file.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Progress starts again from the beginning for each file, on a scale of 100.
        zip.ExtractTo(i, path, [this](int percent) { Q_EMIT progressChanged(100, percent); });
    }
}
