#pragma once

#include "app/plantree.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

class TNodeProxy3;
class TStream;
class TMemoryStream;
class TUnitList;
class Exception;

// The tool-bar buttons of the main window, in their order.
enum TToolButtonId {
    tbSave,
    tbGroup,
    tbPrint,
    tbClear,
    tbInfo,
    tbOption,
    tbProperty,
    tbBaggage,
    tbPlayer,
    tbButtonCount
};

// The status bar panels.
enum TStatusPanel { spProgress = 0, spProgressBar = 1, spState = 2, spBaggage = 3 };

// One recorded plan: its entry name in the archive (empty for the course document of a course),
// its changed flag, its baggage list and its top node.
struct TPlanRecord
{
    QString entryName;
    bool changed = false;
    QString baggageList;
    TPlanNode *top = nullptr; // not owned (a node of the tree)
};

// A virtual file received by a drop: its name and its bytes.
struct TDroppedStream
{
    QByteArray name;
    std::unique_ptr<TMemoryStream> stream;
    TDroppedStream();
    TDroppedStream(TDroppedStream &&) noexcept;
    TDroppedStream &operator=(TDroppedStream &&) noexcept;
    ~TDroppedStream();
};

// Receives the plans of an archive read one at a time (TDesignerDocument::PlanSink).
class TPlanSink
{
public:
    virtual ~TPlanSink() = default;
    // A finished plan; the sink may take the nodes below top out of the tree.
    virtual void PlanFinished(TPlanTree &tree, TPlanNode *top) = 0;
    // Every plan of the archive was handed over.
    virtual void ArchiveDone() = 0;
    // The archive is read the usual way after all: forget every plan handed over.
    virtual void ArchiveAbandoned() = 0;
};

// Stops handed down while results are aggregated.
enum TPropagationStop : unsigned { psNone = 0, psResult = 1, psTime = 2 };

// The designer's state and every operation on courses and plans, free of widgets: the main
// window shows it, and the headless commands run the same code without a window. What the window
// must show (status texts, progress, buttons, cursor) is announced by signals.
class TDesignerDocument : public QObject
{
    Q_OBJECT
public:
    explicit TDesignerDocument(QObject *parent = nullptr);
    ~TDesignerDocument() override;

    TPlanTree &Tree() { return m_tree; }
    const TPlanTree &Tree() const { return m_tree; }

    // --- start-up and dispatch ---
    // Opens the first file whose name ends with ".bag", ".zip" or ".xml" (without case), after
    // clearing the window; other items are skipped.
    void OpenCommandFiles(const QStringList &files);
    // Opens one baggage file; remote names are not supported yet.
    void OpenBaggage(const QString &name);
    void OpenInterfaces();
    void CloseInterfaces();
    void ClearAll();
    // "OrvProcessDroppedFiles" and "OrvProcessDroppedIStream".
    void ProcessDroppedFiles();
    void ProcessDroppedStreams();
    // The text of InfoButtonClick: the archive, a line break and one baggage list per plan.
    QString InfoText() const;

    void SetModified(bool value);
    void SetReadOnly(bool value);
    bool Modified() const { return m_modified; }
    bool ReadOnly() const { return m_readOnly; }
    bool ButtonEnabled(TToolButtonId button) const { return m_buttonEnabled[button]; }
    void SetButtonEnabled(TToolButtonId button, bool enabled);
    QString StatusText(int panel) const { return m_statusTexts[panel]; }
    void SetStatusText(int panel, const QString &text);

    // --- tree building ---
    // Builds a node for element under parent (nullptr: top level), with its children when
    // recursive. Raises "Unexpected Tag!" for an unknown element name.
    TPlanNode *BuildNodeFromElement(const TUnitList &element, TPlanNode *parent, bool recursive);
    void FinishPlanTree(TPlanNode *top);
    void FillNodeFromTables(TPlanNode *node);
    void ResolveCaption(TNodeProxy3 &proxy, int language);
    static QString NodeDisplayName(const TNodeProxy3 &proxy);
    void CheckDanglingReferences(TPlanNode *top);
    void BuildCourseTop(TPlanNode *course);
    void BuildFeatureFolders(TPlanNode *featureFolder);
    // The next generated identifier (from 800000).
    static quint32 NewUnitID();
    static bool IsGeneratedID(quint32 id) { return id >= 800000 && id <= 899999; }

    // --- plan files ---
    struct ParsedPlan
    {
        TPlanNode *top = nullptr;
        QString baggageList;
    };
    ParsedPlan ParsePlanDocument(TStream &stream, const QString &name);
    // The two steps of ParsePlanDocument: checking the header and reading the document (no
    // state of the document is touched), then building the nodes.
    static std::unique_ptr<TUnitList> ReadPlanDocument(TStream &stream);
    ParsedPlan BuildParsedPlan(const TUnitList &doc, const QString &name);
    TPlanNode *RegisterPlanDocument(TStream &stream, const QString &name);
    void ReadArchivePlans(TStream &stream);
    void OpenPlanFile(const QString &path);
    void OpenPlanStream(TStream &stream, const QString &name);
    // For the headless export: when set, an archive opened into an empty document whose plans
    // all name the same baggage list is read one plan at a time. Each plan is finished right
    // after it was read and handed to the sink, which may take the plan's nodes below its top
    // node, so that memory holds a few plans at a time. Results, messages and their order are
    // those of the usual way, which is taken whenever this way is not possible.
    TPlanSink *PlanSink = nullptr; // not owned
    void OpenPlanBaggages();
    void MarkPlanChanged(TPlanNode *node);
    TPlanNode *CoursePlanOf(TPlanNode *node) const;
    std::unique_ptr<TUnitList> NodeToUnitList(TPlanNode *node);
    // Writes every changed plan into the archive; unchanged entries stay byte for byte. The
    // archive is replaced atomically and its previous version kept as NAME.zip.bak.
    void SavePlanArchive();
    // Extracts the core archive z (a local file or a baggage item) into the cache folder.
    void DownloadCoreArchive(const QString &z);
    // The folder into which core archives are extracted (with a trailing separator).
    QString LocalCacheFolder() const;
    void SetLocalCacheFolder(const QString &folder) { m_cacheFolder = folder; }

    const std::vector<TPlanRecord> &Plans() const { return m_plans; }
    // The index of the plan whose top node is top, or -1.
    int PlanIndexOf(const TPlanNode *top) const;
    bool PlanChanged(const TPlanNode *top) const;

    // --- results and grouping ---
    void AggregateResults(TPlanNode *node, unsigned stops);
    void AggregateCategoryResults(TPlanNode *node);
    static TPlanNode *RootNodeOf(TPlanNode *node);
    // Mode 2 groups by courses, mode 1 by users.
    void GroupTree(int mode);
    void ComputeGroupResults();
    // The key of a plan when grouped by users (and its column-0 text when grouped by courses).
    static QString LearnerName(const TNodeProxy3 &proxy);
    int GroupMode() const { return m_groupMode; }
    // Orders the plan top nodes among their siblings by a sortable column (0, 4 to 7, 11 to
    // 14), as a header click does; every other node keeps its place.
    void SortTree(int column, bool descending);
    static bool IsSortableColumn(int column);
    // The value by which a plan top node sorts in a column (invalid for other columns).
    static QVariant SortValue(const TPlanNode *node, int column);

    // --- editing rules used by the drops ---
    bool CanAcceptChild(TPlanNode *moved, TPlanNode *target) const;
    // attachMode: 1 before target, 2 after, 3 first child, 4 last child.
    bool MoveAllowed(TPlanNode *node, TPlanNode *target, int attachMode) const;

    // --- display switches ---
    bool ShowIDs() const { return m_showIDs; }
    void SetShowIDs(bool value);

    // Shows an error in the standard error dialog through the message service.
    void ShowError(const QString &message);
    int ErrorCount() const { return m_errorCount; }

    // Public state of the window (Part names).
    int Language = 0;
    int ProjectLanguage = 0;
    int UpdateDepth = 0;
    bool StoreTypeFields = false;
    QString PlayerBaggages;
    QString BaggageList;
    QString ArchiveFile;
    QStringList DroppedFiles;
    std::vector<TDroppedStream> DroppedStreams;
    int DropMode = 0;
    TPlanNode *DropTarget = nullptr;    // not owned
    TPlanNode *InspectedNode = nullptr; // not owned
    int FolderItemLimit = 30;

Q_SIGNALS:
    void statusTextChanged(int panel, const QString &text);
    void progressChanged(int maximum, int position);
    void waitCursorChanged(bool on);
    void buttonEnabledChanged(int button, bool enabled);
    // After every file load: the header and column texts are set up again.
    void columnsSetupRequested();
    void showIDsChanged(bool on);
    void groupModeChanged(int mode);

private:
    class WaitCursor;
    void openCourse(const QString &item);
    void openPlanDocumentFile(const QString &item);
    void restrictBaggages(const QString &list, bool keepProgram);
    // Reads and finishes the plans of an archive one at a time for PlanSink; false (and the
    // document as before) when the usual way must be taken.
    bool streamArchivePlans(TStream &stream);
    void readAndFinishEachPlan(TStream &stream);
    // Opens the plan's course unless it is the open one (the steps of OpenPlanBaggages), shows
    // it in the status bar and finishes the plan's tree.
    void finishPlanOfCourse(const QString &baggageList, TPlanNode *top);
    // The archive's name in messages.
    QString archiveName() const;
    TPlanNode *registerReadPlan(const TUnitList &doc, const QString &name);
    void registerPlan(const QString &entryName, const QString &baggageList, TPlanNode *top);
    void forgetPlansIn(TPlanNode *node);
    void addUnitExercises(TPlanNode *unit, unsigned categories, int kind, int *added);
    void groupChildren(TPlanNode *unit, int limit, QList<TPlanNode *> *made);
    void splitInnerFolders(TPlanNode *folder);
    void buildFeatureList(TPlanNode *parent, int kind);
    void insertGrammarIntros(TPlanNode *folder, quint32 unitId);
    static void markReadOnly(TPlanNode *node);

    TPlanTree m_tree;
    std::vector<TPlanRecord> m_plans;
    QHash<const TPlanNode *, int> m_planIndex;
    bool m_modified = false;
    bool m_readOnly = false;
    bool m_showIDs = false;
    bool m_interfacesOpen = false;
    int m_groupMode = 0;
    int m_errorCount = 0;
    bool m_buttonEnabled[tbButtonCount] = {};
    QString m_statusTexts[4];
    QString m_cacheFolder;
};
