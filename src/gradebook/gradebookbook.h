// SPDX-License-Identifier: MIT
#pragma once

#include "gradebook/gradebookplan.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <string>
#include <vector>

class TDesignerDocument;

// Puts a results file together from the results of its plans, given in archive order on one
// thread: the table's header before the first plan's rows, the statements as they come, and
// the gradebook forms' header and one row per learner (a learner's cells from all their plans)
// at the end. Holds the gradebook's cells only, never a plan.
class TGradebookBook
{
public:
    explicit TGradebookBook(const TGradebookPlanWriter &writer);

    // The names of the category columns of the table (four); before the first Add.
    void SetCategoryNames(const QStringList &names) { m_categoryNames = names; }
    // Appends what the plan gives the file to out; a learner the learner map does not list
    // goes to leftOut the first time (nothing of theirs is written).
    void Add(TPlanResults &&plan, std::string &out, QStringList &leftOut);
    // Appends the rest: the header of a file without plans, the gradebook rows.
    void Finish(std::string &out);

    // Whether the file puts user names where the school's identifiers belong (no map given).
    bool UserNamesStandIn() const;
    // The message saying so.
    static QString UserNamesStandInMessage();

    // The whole file of the document's plans, as the headless export writes it.
    static std::string Write(TDesignerDocument &document, const TGradebookPlanWriter &writer,
                             QStringList &leftOut);
    // The category names of the open course (categories 1 to 4), fixed English names where the
    // course names none.
    static QStringList CategoryNames(TDesignerDocument &document);

private:
    struct LearnerRow
    {
        TPlanResults identity;                             // the first plan's learner
        QHash<QString, std::pair<TTenths, TTenths>> cells; // by item key
    };
    void appendTableHeader(std::string &out) const;
    void addItems(const TPlanResults &plan);
    void appendGradebook(std::string &out) const;
    // The column captions of the items, unique within the file.
    QStringList itemCaptions() const;

    const TGradebookPlanWriter &m_writer; // not owned
    QStringList m_categoryNames;
    bool m_headerDone = false;
    QSet<QString> m_leftOut;
    std::vector<TGradebookItem> m_items; // in the courses' order
    QHash<QString, size_t> m_itemIndex;  // key → position in m_items
    std::vector<LearnerRow> m_learners;  // in order of their first plan
    QHash<QString, size_t> m_learnerIndex;
};
