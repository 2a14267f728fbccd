// SPDX-License-Identifier: MIT
#pragma once

#include "archive/archivefingerprint.h"
#include "archive/deflatedentry.h"
#include "content/course.h"
#include "document/plangrouping.h"
#include "document/planrecord.h"
#include "document/plantreebuilder.h"
#include "plan/plantree.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <functional>
#include <vector>

class TStream;
class TUnitList;

// Receives each plan of an archive as soon as it is finished (read, completed from its course
// and aggregated). The window keeps the plans; the headless export turns a plan into rows and
// may take the nodes below its top out of the tree.
class TPlanSink
{
public:
    virtual ~TPlanSink() = default;
    virtual void PlanFinished(TPlanTree &tree, TPlanNode *top) = 0;
};

// Where a dropped plan document is placed: before (1), into as last child (2) or after (3) the
// target.
struct TDropPlace
{
    TPlanNode *target = nullptr; // not owned
    int mode = 0;
};

// The open files of the designer: the learning-path tree, the recorded plans with their changed
// flags, the open course, and the modified and read-only state. Free of widgets: the main
// window maps its state and signals onto buttons and panels, and the headless commands run the
// same code.
class TDesignerDocument : public QObject
{
    Q_OBJECT
public:
    explicit TDesignerDocument(QObject *parent = nullptr);
    ~TDesignerDocument() override;

    TPlanTree &Tree() { return m_tree; }
    const TPlanTree &Tree() const { return m_tree; }
    TCourse &Course() { return m_course; }
    const TCourse &Course() const { return m_course; }
    TPlanTreeBuilder &Builder() { return m_builder; }
    const TPlanTreeBuilder &Builder() const { return m_builder; }

    // --- dispatch ---
    // Opens the first file whose name ends with ".bag", ".zip" or ".xml" (without case), after
    // clearing the document; other items are skipped.
    void OpenCommandFiles(const QStringList &files);
    // Opens one baggage file; a relative name is looked up beside the open archive first.
    void OpenBaggage(const QString &name);
    void OpenInterfaces();
    void CloseInterfaces();
    void ClearAll();
    // The archive, a line break and one baggage list per plan.
    QString InfoText() const;

    // --- plan files ---
    TPlanNode *RegisterPlanDocument(TStream &stream, const QString &name);
    // Reads the plans of an archive, each finished as soon as it is read and handed to the
    // plan sink; an error ends the reading and is shown, the plans read before stay.
    void ReadArchivePlans(TStream &stream);
    void OpenPlanFile(const QString &path);
    // An archive (".zip") adds its plans; a plan document (".xml") is placed at drop.
    void OpenPlanStream(TStream &stream, const QString &name, const TDropPlace &drop = {});
    // After a dropped plan document was placed in the plan of planTop: opens the document's
    // course when it names another one, marks the document modified and finishes the plan.
    void AdoptDroppedPlan(const QString &baggageList, TPlanNode *planTop);
    // Finishes every recorded plan against its own course.
    void OpenPlanBaggages();
    void MarkPlanChanged(TPlanNode *node);
    TPlanNode *CoursePlanOf(TPlanNode *node) const;
    // The top node of the recorded plan that holds node (node itself when it is one), or
    // nullptr for a node outside every plan (a group node).
    TPlanNode *PlanTopOf(TPlanNode *node) const;
    // Writes every changed plan into the archive; unchanged entries stay byte for byte. The
    // archive is replaced atomically and its previous version kept as NAME.zip.bak. Unless
    // overwrite is given, an archive that another program changed since it was read is left
    // alone and EArchiveChanged is raised.
    void SavePlanArchive(bool overwriteOtherChange = false);
    // Writes the archive under another name: the archive on disk with every plan replaced by
    // the plan as shown, so that the new file holds what the window shows. The document then
    // works on the new file. The output must not be the open archive.
    void SavePlanArchiveAs(const QString &path);
    // The version of the open archive that was read (invalid without an archive).
    const TArchiveFingerprint &ArchiveFingerprint() const { return m_archiveFingerprint; }
    // Whether the archive on disk is no longer the version that was read or last saved.
    bool ArchiveChangedOnDisk() const;
    // The document of a recorded plan as saving writes it: the plan's nodes, its course and
    // learner ("Baggage", "UserName", "FirstName", "LastName", "SubscriptionStarted") and
    // "Runtime".
    std::unique_ptr<TUnitList> PlanDocument(const TPlanRecord &plan) const;
    // The document of a recorded plan taken from the tree now, and a function that writes its
    // bytes later, on any thread.
    std::function<QByteArray()> PlanDocumentWriter(const TPlanRecord &plan) const;
    // The same for a plan that is done with: its nodes below the top leave the tree now and
    // are written and let go of by the function (the export and the headless edit hold one
    // plan at a time).
    std::function<QByteArray()> TakePlanDocument(const TPlanRecord &plan);
    // The documents of the recorded plans (from the archive) that which selects, compressed
    // for their entries, in plan order.
    std::vector<TDeflatedEntry>
    CompressedPlans(const std::function<bool(const TPlanRecord &)> &which) const;

    const std::vector<TPlanRecord> &Plans() const { return m_plans; }
    // The index of the plan whose top node is top, or -1.
    int PlanIndexOf(const TPlanNode *top) const;
    // Why the plan holding node may not be edited (its reading reported an error), or an empty
    // text.
    QString PlanReadOnlyReason(const TPlanNode *node) const;
    // Whether an edit of the nodes (their subtrees and the plans above them) stays clear of
    // every plan whose reading reported an error.
    bool PlansWritable(const std::vector<TPlanNode *> &nodes) const;
    bool PlanChanged(const TPlanNode *top) const;
    // The changed flags of every plan, in order, and setting them back (undo of edits).
    std::vector<bool> PlanChangedFlags() const;
    void SetPlanChangedFlags(const std::vector<bool> &flags);
    // The receiver of finished plans (not owned); none keeps them in the tree only.
    void SetPlanSink(TPlanSink *sink) { m_sink = sink; }

    // --- results and grouping ---
    int GroupMode() const { return m_grouping.GroupMode(); }
    // Mode 2 groups by courses, mode 1 by users.
    void GroupTree(int mode);
    void SortTree(int column, bool descending) { m_grouping.SortTree(column, descending); }
    // The group node above the plan whose top node is top; nullptr when it is not grouped.
    TPlanNode *GroupOf(const TPlanNode *top) const { return m_grouping.GroupOf(top); }
    // Makes a group node's summary anew from its plans, as grouping makes it.
    void UpdateGroupResults(TPlanNode *group) { m_grouping.ComputeGroupResult(group); }

    // --- state ---
    void SetModified(bool value);
    void SetReadOnly(bool value);
    bool Modified() const { return m_modified; }
    bool ReadOnly() const { return m_readOnly; }
    bool ShowIDs() const { return m_showIDs; }
    void SetShowIDs(bool value);
    QString ArchiveFile() const { return m_archiveFile; }
    // A file beside the open archive named after it with suffix ("-results", ".pdf"); empty
    // without an archive. What exports and "Save As" suggest.
    QString BesideArchive(const QString &suffix) const;
    QString BaggageList() const { return m_baggageList; }
    // Above 0 while the program itself rearranges the tree (no edit rules apply).
    int UpdateDepth() const { return m_updateDepth; }
    int FolderItemLimit() const { return m_course.FolderItemLimit(); }

    // Shows an error in the standard error dialog through the message service.
    void ShowError(const QString &message);
    int ErrorCount() const { return m_errorCount; }

Q_SIGNALS:
    void modifiedChanged(bool modified);
    void readOnlyChanged(bool readOnly);
    // Long work begins (true) and ends (false).
    void busyChanged(bool busy);
    void progress(int maximum, int position);
    // A step of opening ("Opening project interface...", "Done.").
    void statusMessage(const QString &text);
    // The baggage list of the course the current plan belongs to.
    void baggageListShown(const QString &list);
    // The document was emptied; a course, an archive was opened.
    void cleared();
    void courseOpened();
    void archiveOpened();
    // After every file load: the header and column texts are set up again.
    void columnsSetupRequested();
    void showIDsChanged(bool on);
    void groupModeChanged(int mode);

private:
    class Busy;
    class RaisedDepth;
    void openCourse(const QString &item);
    void openPlanDocumentFile(const QString &item);
    void openArchive(TStream &stream);
    void placeDroppedPlan(TStream &stream, const QString &name, const TDropPlace &drop);
    void restrictBaggages(const QString &list, bool keepProgram);
    // Opens the plan's course unless it is the open one, shows it and finishes the plan.
    void finishPlanOfCourse(const QString &baggageList, TPlanNode *top);
    QString resolveBaggageName(const QString &name) const;
    // Whether the open file is a plan archive that saving writes.
    bool isSavedArchive() const;
    // Modified and every changed flag cleared after a save.
    void markSaved();
    QString archiveName() const;
    // The plan's document without the nodes below its top: the top's element, the learner,
    // the course and "Runtime".
    std::unique_ptr<TUnitList> planDocumentHead(const TPlanRecord &plan) const;
    TPlanNode *registerPlan(const QString &entryName, const TPlanTreeBuilder::ParsedPlan &plan,
                            int entryIndex = -1, const QString &readError = QString());

    TPlanTree m_tree;
    TCourse m_course;
    TPlanTreeBuilder m_builder{m_tree, m_course};
    std::vector<TPlanRecord> m_plans;
    QHash<const TPlanNode *, int> m_planIndex;
    TPlanGrouping m_grouping{m_tree, m_plans};
    TPlanSink *m_sink = nullptr; // not owned
    QStringList m_openedLists;   // baggage lists whose baggages are open (lower case)
    QString m_archiveFile;
    TArchiveFingerprint m_archiveFingerprint; // of m_archiveFile as read or last saved
    QString m_baggageList;
    bool m_modified = false;
    bool m_readOnly = false;
    bool m_showIDs = false;
    int m_updateDepth = 0;
    int m_errorCount = 0;
};
