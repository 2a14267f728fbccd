// SPDX-License-Identifier: MIT
#pragma once

#include "content/course.h"
#include "document/planfiles.h"
#include "document/plangrouping.h"
#include "document/planrecord.h"
#include "document/plantreebuilder.h"
#include "plan/plantree.h"

#include <QObject>
#include <QStringList>
#include <vector>

class TStream;

// Where a dropped plan document is placed: before (1), into as last child (2) or after (3) the
// target.
struct TDropPlace
{
    TPlanNode *target = nullptr; // not owned
    int mode = 0;
};

// The open files of the designer: the learning-path tree, the plan files (the recorded plans
// with their changed flags and their archive), the open course, and the modified and read-only
// state. Free of widgets: the main window maps its state and signals onto buttons and panels,
// and the headless commands run the same code.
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
    TPlanFiles &PlanFiles() { return m_files; }
    const TPlanFiles &PlanFiles() const { return m_files; }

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
    // Records a plan document read from stream; what its reading skipped is shown once.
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
    // Completes one plan built anew (a plan replaced by a course update) against the course of
    // baggageList, which is opened unless it is the open one, as reading completes it but without
    // the message about references the course lacks: the update has listed them.
    void CompletePlan(const QString &baggageList, TPlanNode *top);
    void MarkPlanChanged(TPlanNode *node) { m_files.MarkChanged(node); }
    TPlanNode *CoursePlanOf(TPlanNode *node) const { return TPlanFiles::CoursePlanOf(node); }
    // Writes every changed plan into the archive (TPlanFiles::Save); the archive read-only at
    // opening is never replaced. Clears the modified state.
    void SavePlanArchive(bool overwriteOtherChange = false);
    // Writes the archive under another name (TPlanFiles::SaveAs); the document then works on
    // the new file.
    void SavePlanArchiveAs(const QString &path);
    const std::vector<TPlanRecord> &Plans() const { return m_files.Plans(); }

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
    QString ArchiveFile() const { return m_files.ArchiveFile(); }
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
    // Opens the plan's course unless it is the open one, shows it and completes the plan from
    // it, totalled unless total is false; whether the plan holds tests that totalling numbers.
    bool finishPlanOfCourse(const QString &baggageList, TPlanNode *top, bool total);
    // Opens the course of baggageList unless it is the open one, and shows it.
    void useCourseOf(const QString &baggageList);
    QString resolveBaggageName(const QString &name) const;

    TPlanTree m_tree;
    TCourse m_course;
    TPlanTreeBuilder m_builder{m_tree, m_course};
    TPlanFiles m_files{m_tree, m_builder};
    TPlanGrouping m_grouping{m_tree, m_files.Plans()};
    QStringList m_openedLists; // baggage lists whose baggages are open (lower case)
    QString m_baggageList;
    bool m_modified = false;
    bool m_readOnly = false;
    bool m_showIDs = false;
    int m_updateDepth = 0;
    int m_errorCount = 0;
};
