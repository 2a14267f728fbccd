// SPDX-License-Identifier: MIT
#pragma once

// Moving a learner's plan onto a new version of its course.
//
// A plan is a copy of the course's structure as it was when the learner started, edited since by
// the tutor. TPlanMigration applies the author's changes between the old and the new version of
// the course (their unit lists) to a plan and keeps the tutor's own changes:
// - nodes are matched by element name and "ID"; a key that occurs several times under one parent
//   is matched in order, and a key that lost its parent is paired with the unmatched ones of the
//   same key elsewhere in order;
// - nodes with generated identifiers (800000 to 899999) exist only in plans and are always kept;
// - a node the author added goes under its matched parent after the node that precedes it in the
//   new version (first when none), without results; when the plan lacks the parent it is left
//   out and reported;
// - a node the author removed (and every copy of it in the plan) that carries results, or holds
//   a tutor's folder or a node the new version keeps, moves with its subtree into the one
//   generated folder "Retired in course update" below the plan's top node, in the plan's order;
//   the folder stops the propagation of results and time; one without results is dropped;
// - a node the author moved is moved with its subtree when the plan still holds it under its old
//   parent, otherwise it stays where the tutor put it (reported);
// - a kept node keeps its results and what the tutor set on it: an attribute (each flag of
//   "States" on its own) takes the new version's value where the plan still has the old
//   version's value, and stays as the plan has it otherwise; what the learner's work writes
//   (results, time, dates, bookmarks, the done flag) always stays;
// - the plan's "Baggage" parameter names the new course.
// Without the old version the plan itself serves as the old version: the tutor's deletions and
// moves are then undone, and the attributes the new version sets take its values (the learner's
// work aside). Every course node the plan lacks is then added, so the cost grows with the
// course for plans that hold only part of it.
//
// Migrating two equal versions, or migrating a plan a second time, gives the plan unchanged
// (TMigratedPlan::changed false). The migration works on documents only: totals are computed
// when the migrated document is built against the new course (TPlanTotals, planrebuilder.h).
//
// Threads: a TPlanMigration is immutable once made; Migrate is const and touches no shared state,
// so plans may be migrated one at a time or on several threads with one TPlanMigration.

#include <QList>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <utility>

class TUnitList;

// One node named in a migration report.
struct TMigrationNode
{
    QString type; // element name: "exercise", "folder", ...
    quint32 id = 0;
    // The node's place: the IDs from below the plan's top node down to the node, joined by "/"
    // (the PATH of the edit command). For a moved node the place it had in the plan.
    QString path;
    // Moved nodes: the place after the migration (in the migrated plan).
    QString newPath;
    // The stored name of the element, for display ("" when none).
    QString label;
    // Added, retired and dropped nodes are listed by the top of each subtree that went: the
    // node and the nodes below it.
    qint64 nodes = 1;

    bool operator==(const TMigrationNode &) const = default;
};

// The totals of a plan's top node as reading computes them.
struct TPlanTotals
{
    qint64 contentResultSum = 0;
    qint64 contentResultCount = 0;
    qint64 contentAvailableCount = 0;
    qint64 pronunciationResultSum = 0;
    qint64 pronunciationResultCount = 0;
    qint64 pronunciationAvailableCount = 0;
    qint64 elapsed = 0;
    qint64 nodes = 0; // nodes below the top, all levels

    // The shown content result: the sum divided by the count ("-" text when none).
    QString ContentText() const;
    // "NODES nodes, content SUM/COUNT (AVG%), pronunciation SUM/COUNT, time ELAPSED s".
    QString Text() const;
    bool operator==(const TPlanTotals &) const = default;
};

// What migrating one plan did.
struct TMigrationReport
{
    qint64 kept = 0; // nodes below the top that the new version holds too, left where they are
    QList<TMigrationNode> moved;   // moved by the author, moved in the plan (path → newPath)
    QList<TMigrationNode> added;   // added by the author, added to the plan (path: the new place)
                                   // below a node that was there before
    QList<TMigrationNode> retired; // removed by the author, with results: in the retired folder
    QList<TMigrationNode> dropped; // removed by the author, without results: deleted
    // Added or moved by the author under a parent the plan lacks (the tutor deleted it): path
    // names the node's place in the new version.
    QList<TMigrationNode> parentMissing;
    // Moved by the author, but the tutor had moved it elsewhere: left at path.
    QList<TMigrationNode> movedByTutor;
    qint64 tutorNodes = 0; // nodes with generated identifiers, kept as they were
    // The plan served as the old version (no old version was given).
    bool planServedAsOld = false;
    // The "Baggage" parameter before and after (equal when it named the new course already).
    QString oldBaggage;
    QString newBaggage;
    // Totals before and after; filled by whoever builds the plans against their courses.
    TPlanTotals before;
    TPlanTotals after;
    bool totalsKnown = false;

    // The report as lines of text (counts first, then one line per listed node, then the
    // totals), without the plan's name.
    QStringList Lines() const;
};

// A migrated plan: its new document and what changed.
struct TMigratedPlan
{
    std::unique_ptr<TUnitList> document; // the migrated plan document (owned)
    TMigrationReport report;
    // Whether document differs from the plan given (names, attributes, parameters, children).
    bool changed = false;
};

// The author's changes between two versions of one course, ready to be applied to plans.
class TPlanMigration
{
public:
    // Name of the generated folder that receives the removed nodes that carry results.
    static QString RetiredFolderName();

    // One version of the course indexed for migrations: its nodes by place and by key. Made on
    // any thread, several at a time; it points into the unit list it was made from.
    class Version
    {
    public:
        explicit Version(const TUnitList &unitList);
        // What the index copies of the unit list instead of pointing into it.
        enum class Copy {
            Nothing,
            // What a migration reads of the version as its old one (its structure and
            // attributes), at once: the unit list may go before the new version is read.
            AsOldVersion,
            // What migrating plans reads of the version as the new one (the elements the author
            // added, moved or changed), when a migration with an old version is made of it: the
            // unit list may go then.
            AsNewVersion,
        };
        Version(const TUnitList &unitList, Copy copy);
        ~Version();
        Version(const Version &) = delete;
        Version &operator=(const Version &) = delete;

    private:
        friend class TPlanMigration;
        struct Index;
        std::unique_ptr<Index> d;
    };

    // newVersion: the unit list of the new version of the course (its root a "course" element);
    // oldVersion: the unit list of the old version, or nullptr (each plan then serves as its own
    // old version). newBaggageList: what the migrated plans' "Baggage" parameter says (the comma
    // list of the new course's baggages); empty keeps the plans' parameter. The documents are
    // indexed here. The index points into the new version's, which must outlive the migration;
    // the old version's is read here only and may go then (what the migration needs of it, the
    // attributes the author changed among them, is copied).
    TPlanMigration(const TUnitList &newVersion, const TUnitList *oldVersion,
                   const QString &newBaggageList);
    // The same with versions indexed before; oldVersion may be none.
    TPlanMigration(std::unique_ptr<Version> newVersion, std::unique_ptr<Version> oldVersion,
                   const QString &newBaggageList);
    ~TPlanMigration();
    TPlanMigration(const TPlanMigration &) = delete;
    TPlanMigration &operator=(const TPlanMigration &) = delete;

    bool HasOldVersion() const;
    // Whether plan is a plan of this course: its root is a "course" element with the "ID" of the
    // old version's root (or, without old version, of the new version's).
    bool IsPlanOfCourse(const TUnitList &plan) const;
    // The plan (a plan document, its root the plan's top node) migrated to the new version. The
    // totals of the report are left unknown. Raises nothing for any plan document.
    TMigratedPlan Migrate(const TUnitList &plan) const;
    // The same with the plan's "Baggage" parameter set to baggageList instead of the list given
    // to the migration (empty: kept as the plan has it).
    TMigratedPlan Migrate(const TUnitList &plan, const QString &baggageList) const;

private:
    TPlanMigration(std::pair<std::unique_ptr<Version>, std::unique_ptr<Version>> versions,
                   const QString &newBaggageList);

    class Private;
    std::unique_ptr<const Private> d;
};
