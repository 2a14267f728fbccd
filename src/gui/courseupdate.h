// SPDX-License-Identifier: MIT
#pragma once

#include "migration/planmigration.h"
#include "plan/unitlist.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TDesignerDocument;

// What a course update does to one plan of the window, worked out before it is applied: the
// migration's report with the plan's totals before (as the window shows them) and after (as
// reading the new document against the new course gives them), and the plan's new document.
struct TPlanUpdate
{
    size_t index = 0; // among the document's recorded plans
    QString name;     // the plan's entry in the archive
    TMigrationReport report;
    std::unique_ptr<TUnitList> document; // the migrated plan
    bool changed = false;                // the document differs from the plan's
};

// The update of the window's plans from an old version of a course to a new one.
struct TCourseUpdate
{
    QString newCourse;
    QString oldCourse; // empty: each plan served as its own old version
    // The plans of the course that can be written (no reading error), in the document's order.
    std::vector<TPlanUpdate> plans;

    bool OldFromPlans() const { return oldCourse.isEmpty(); }
    size_t ChangedCount() const;
    // Works the update out for the plans of the document; the plans stay as they are. The
    // versions are baggage lists as a plan's "Baggage" names them (relative names are looked up
    // beside the open archive first). Raises the errors of opening the versions.
    static TCourseUpdate Compute(const TDesignerDocument &document, const QString &newCourse,
                                 const QString &oldCourse);

    // One line per node of a report's list, as the review shows it: "exercise 200021: 600001/
    // 200021"; a moved node with its old and new place.
    static QString NodeText(const TMigrationNode &node);
    static QString MovedText(const TMigrationNode &node);
};
