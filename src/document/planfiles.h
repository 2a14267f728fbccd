// SPDX-License-Identifier: MIT
#pragma once

#include "archive/archivefingerprint.h"
#include "archive/deflatedentry.h"
#include "document/planrecord.h"
#include "document/plantreebuilder.h"

#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TPlanNode;
class TPlanTree;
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

    // Whether the sink totals the plans' results itself (on threads of its own): the plans of
    // an archive then come to PlanCompleted, completed from their course and checked, instead of
    // PlanFinished. testCaption is what totalling captions the plan's numbered tests with (empty
    // without tests).
    virtual bool TotalsResults() const { return false; }
    virtual void PlanCompleted(TPlanTree &tree, TPlanNode *top, const QString &testCaption)
    {
        Q_UNUSED(testCaption);
        PlanFinished(tree, top);
    }
    // The archive was read (to its end or to an error): every plan handed over is finished, and
    // handed on, when this returns.
    virtual void ReadingEnded() {}
};

// The plan files of a document: the recorded plans in the order of reading with their changed
// flags and their entries, the archive they came from and the version of it that was read, and
// the receiver of finished plans. Records plans, reads them from an archive, writes them back
// and tells whether another program changed the archive since. Needs no event loop: the window
// and the headless commands share it through the document.
class TPlanFiles
{
public:
    TPlanFiles(TPlanTree &tree, TPlanTreeBuilder &builder);

    // Forgets the plans and the archive (the tree is the caller's to clear).
    void Clear();

    // --- the archive file ---
    // The open archive, or the plan document or course that was opened instead.
    const QString &ArchiveFile() const { return m_archiveFile; }
    void SetArchiveFile(const QString &path) { m_archiveFile = path; }
    // Takes the version of the archive on disk as the one that was read.
    void TakeFingerprint();
    // The version of the open archive that was read or last saved (invalid without one).
    const TArchiveFingerprint &Fingerprint() const { return m_fingerprint; }
    // Whether the archive on disk is no longer the version that was read or last saved.
    bool ChangedOnDisk() const;
    // A file beside the open archive named after it with suffix ("-results", ".pdf"); empty
    // without an archive. What exports and "Save As" suggest.
    QString BesideArchive(const QString &suffix) const;
    // A message about one plan of the archive: the archive and the plan's entry first.
    QString EntryMessage(const QString &entryName, const QString &message) const;
    // Whether the file has the read-only attribute: no write permission for the owner (or none
    // for this user).
    static bool IsReadOnlyFile(const QString &path);

    // --- recording and reading ---
    // Records a plan read from a document not taken from an archive entry; what its reading
    // skipped (the first problem with its line, and how many more) goes to readProblems and
    // makes the plan read-only.
    TPlanNode *RegisterDocument(TStream &stream, const QString &name,
                                QString *readProblems = nullptr);
    // Reads the plans of an archive and records each; recorded is called with its index as soon
    // as a plan is recorded. A plan whose reading reported an error is recorded with that error
    // (it stays read-only). Returns the error that ended the reading, or an empty text: the
    // plans read before stay.
    QString ReadArchive(TStream &stream, const std::function<void(size_t index)> &recorded);

    // --- the plans ---
    const std::vector<TPlanRecord> &Plans() const { return m_plans; }
    // The index of the plan whose top node is top, or -1.
    int IndexOf(const TPlanNode *top) const;
    // The top node of the recorded plan that holds node (node itself when it is one), or
    // nullptr for a node outside every plan (a group node).
    TPlanNode *TopOf(TPlanNode *node) const;
    // Why the plan holding node may not be edited (its reading reported an error), or an empty
    // text.
    QString ReadOnlyReason(const TPlanNode *node) const;
    // Whether an edit of the nodes (their subtrees and the plans above them) stays clear of
    // every plan whose reading reported an error.
    bool Writable(const std::vector<TPlanNode *> &nodes) const;
    // The course plan node above node (the first child of the root for the root itself), or
    // nullptr.
    static TPlanNode *CoursePlanOf(TPlanNode *node);
    // Makes top (already in the tree) the top node of the recorded plan at index, with the
    // baggage list of its document: a plan replaced as a whole. The old top is the caller's.
    void ReplaceTop(size_t index, TPlanNode *top, const QString &baggageList);

    // --- changed flags ---
    // Flags the plan of node (the course plan above it) as changed; the node and the plan's top
    // are shown anew. A node outside every plan changes nothing.
    void MarkChanged(TPlanNode *node);
    bool Changed(const TPlanNode *top) const;
    // The changed flags of every plan, in order, and setting them back (undo of edits).
    std::vector<bool> ChangedFlags() const;
    void SetChangedFlags(const std::vector<bool> &flags);

    // --- documents and saving ---
    // The document of a recorded plan as saving writes it: the plan's nodes, its course and
    // learner ("Baggage", "UserName", "FirstName", "LastName", "SubscriptionStarted") and
    // "Runtime".
    std::unique_ptr<TUnitList> Document(const TPlanRecord &plan) const;
    // The document of the plan whose top node is top, as saving writes it, for a plan of that
    // course (baggageList) that need not be recorded.
    static std::unique_ptr<TUnitList>
    PlanDocument(const TPlanTreeBuilder &builder, const TPlanNode *top, const QString &baggageList);
    // The document of a recorded plan taken from the tree now, and a function that writes its
    // bytes later, on any thread.
    std::function<QByteArray()> DocumentWriter(const TPlanRecord &plan) const;
    // The same for a plan that is done with: its nodes below the top leave the tree now and
    // are written and let go of by the function (the export and the headless edit hold one
    // plan at a time).
    std::function<QByteArray()> TakeDocument(const TPlanRecord &plan);
    // The same for the plan at top of tree, built by builder for a plan of that course
    // (baggageList) that need not be recorded; builder must outlive the function.
    static std::function<QByteArray()> TakeDocument(TPlanTree &tree,
                                                    const TPlanTreeBuilder &builder, TPlanNode *top,
                                                    const QString &baggageList);
    // The documents of the recorded plans (from the archive) that which selects, compressed
    // for their entries, in plan order.
    std::vector<TDeflatedEntry>
    Compressed(const std::function<bool(const TPlanRecord &)> &which) const;
    // Writes every changed plan into the archive; unchanged entries stay byte for byte. The
    // archive is replaced atomically and its previous version kept as NAME.zip.bak. A read-only
    // archive (openedReadOnly, or the attribute now) is never replaced. Unless overwrite is
    // given, an archive that another program changed since it was read is left alone and
    // EArchiveChanged is raised. Returns false, writing nothing, without an archive to save.
    bool Save(bool overwriteOtherChange, bool openedReadOnly);
    // Writes the archive under another name: the archive on disk with every plan replaced by
    // the plan as shown. The plan files then are the new file's. The output must not be the
    // open archive. Returns false, writing nothing, without an archive to save.
    bool SaveAs(const QString &path);

    // The receiver of finished plans (not owned); none keeps them in the tree only.
    TPlanSink *Sink() const { return m_sink; }
    void SetSink(TPlanSink *sink) { m_sink = sink; }

private:
    // Whether the open file is a plan archive that saving writes.
    bool isSavedArchive() const;
    TPlanNode *record(const QString &entryName, const TPlanTreeBuilder::ParsedPlan &plan,
                      int entryIndex = -1, const QString &readError = QString());
    QString archiveName() const;
    // Every changed flag cleared after a save.
    void clearChangedFlags();
    // The plan's document without the nodes below its top: the top's element, the learner,
    // the course and "Runtime".
    std::unique_ptr<TUnitList> documentHead(const TPlanRecord &plan) const;
    static std::unique_ptr<TUnitList>
    documentHead(const TPlanTreeBuilder &builder, const TPlanNode *top, const QString &baggageList);

    TPlanTree &m_tree;
    TPlanTreeBuilder &m_builder;
    std::vector<TPlanRecord> m_plans;
    QHash<const TPlanNode *, int> m_index; // top node → index in m_plans
    // The recorded plans whose reading reported an error: while there are none, no node needs
    // the walk up to its plan (the view asks for every row it lays out).
    qsizetype m_readOnlyPlans = 0;
    QString m_archiveFile;
    TArchiveFingerprint m_fingerprint; // of m_archiveFile as read or last saved
    TPlanSink *m_sink = nullptr;       // not owned
};
