// SPDX-License-Identifier: MIT
#include "gradebook/gradebookbook.h"

#include "content/course.h"
#include "content/exerciseinterface.h"
#include "document/csvrows.h"
#include "document/designerdocument.h"
#include "gradebook/learnermap.h"

namespace {
// Builds one results file from the results of plans handed in one after another. Table rows and
// learning records go to the output as they arrive, while gradebook results are gathered as cells
// by learner and item, because their columns are settled only after the last plan. Finish
// therefore comes once, after the last Add, and category names must be set before the first Add.
// Both methods share m_headerDone, so a table gets one header. The names below must keep the field
// order of TGradebookPlanWriter::appendTableRows; the categories and "done" follow them.
const char *const kTableColumns[] = {"learner",
                                     "first_name",
                                     "last_name",
                                     "course",
                                     "plan",
                                     "path",
                                     "depth",
                                     "type",
                                     "caption",
                                     "content_percent",
                                     "content_count",
                                     "pronunciation_percent",
                                     "pronunciation_count",
                                     "seconds",
                                     "date",
                                     "level"};

void appendField(std::string &out, const QString &text)
{
    TCsvRows::AppendField(out, text);
}

// "Surname, First name" as the platforms sort learners; the identifier without names.
QString sortableName(const TPlanResults &learner)
{
    if (learner.lastName.isEmpty() && learner.firstName.isEmpty())
        return learner.learner;
    if (learner.firstName.isEmpty())
        return learner.lastName;
    if (learner.lastName.isEmpty())
        return learner.firstName;
    return learner.lastName + QStringLiteral(", ") + learner.firstName;
}
} // namespace

TGradebookBook::TGradebookBook(const TGradebookPlanWriter &writer) : m_writer(writer) {}

bool TGradebookBook::UserNamesStandIn() const
{
    // The table writes the user name in its learner column with or without a map, so nothing
    // stands in for anything there.
    return !m_writer.Map() && m_writer.Options().form != TGradebookForm::Table;
}

QString TGradebookBook::UserNamesStandInMessage()
{
    return QStringLiteral("no learner map (--learners): the user names stand in for the "
                          "learners' identifiers");
}

void TGradebookBook::Add(TPlanResults &&plan, std::string &out, QStringList &leftOut)
{
    if (plan.leftOut) {
        // A learner can have several plans; the set keeps the name from being reported again for
        // the second one.
        if (!m_leftOut.contains(plan.learner)) {
            m_leftOut.insert(plan.learner);
            leftOut << plan.learner;
        }
        return;
    }
    // This comes after the check for left-out learners, so if all plans are left out the header is
    // still due and Finish writes it.
    if (!m_headerDone && m_writer.Options().form == TGradebookForm::Table)
        appendTableHeader(out);
    m_headerDone = true;
    switch (m_writer.Options().form) {
    case TGradebookForm::Table:
    case TGradebookForm::Xapi:
        // Into an empty buffer the plan's bytes move instead of being copied.
        if (out.empty())
            out = std::move(plan.bytes);
        else
            out += plan.bytes;
        return;
    case TGradebookForm::Moodle:
    case TGradebookForm::Canvas:
        addItems(plan);
        return;
    }
}

void TGradebookBook::Finish(std::string &out)
{
    switch (m_writer.Options().form) {
    case TGradebookForm::Table:
        // Reached with the header still due when no plan was accepted; the file then consists of
        // the header alone.
        if (!m_headerDone)
            appendTableHeader(out);
        break;
    case TGradebookForm::Xapi:
        break;
    case TGradebookForm::Moodle:
    case TGradebookForm::Canvas:
        appendGradebook(out);
        break;
    }
    m_headerDone = true;
}

void TGradebookBook::appendTableHeader(std::string &out) const
{
    QStringList names;
    for (const char *name : kTableColumns)
        names << QLatin1String(name);
    for (int c = 0; c < 4; ++c) {
        // A missing or empty name falls back to a numbered one, so the four columns exist even
        // when CategoryNames returned an empty list.
        const QString name = c < m_categoryNames.size() && !m_categoryNames[c].isEmpty()
                                 ? m_categoryNames[c]
                                 : QStringLiteral("Category %1").arg(c + 1);
        QString unique = name;
        // Names are compared without regard to case with those already listed: a category called
        // "Date" meets the fixed "date" and becomes "Date (2)".
        for (int n = 2; names.contains(unique, Qt::CaseInsensitive); ++n)
            unique = QStringLiteral("%1 (%2)").arg(name).arg(n);
        names << unique;
    }
    names << QStringLiteral("done");
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i > 0)
            out += ',';
        appendField(out, names[i]);
    }
    out += '\n';
}

void TGradebookBook::addItems(const TPlanResults &plan)
{
    // A plan's items join the columns in the plan's order: an item first seen goes after the
    // item before it in this plan, so courses keep their order when a plan lacks a unit.
    // Each item's key is made once per plan: it finds the column and the learner's cell.
    QStringList keys;
    keys.reserve(qsizetype(plan.items.size()));
    for (const TPlanResults::Item &item : plan.items)
        keys << item.item.Key();
    // Example: the columns are U1 and U3 and the plan has U1, U2, U3. U1 is found at 0, so
    // insertAt becomes 1; U2 is new and goes in at 1, insertAt becomes 2; U3 is then found at 2. A
    // new item with no known item before it starts at the end of the columns.
    size_t insertAt = m_items.size();
    bool placed = false;
    for (size_t i = 0; i < plan.items.size(); ++i) {
        const TPlanResults::Item &item = plan.items[i];
        const QString &key = keys[qsizetype(i)];
        const auto it = m_itemIndex.constFind(key);
        if (it != m_itemIndex.cend()) {
            insertAt = *it + 1;
            placed = true;
            continue;
        }
        if (!placed)
            insertAt = m_items.size();
        m_items.insert(m_items.begin() + qsizetype(insertAt), item.item);
        // The insertion moves the items behind it by one, so the stored positions are stale. They
        // are rebuilt before the next item of this plan is looked up.
        m_itemIndex.clear();
        for (size_t n = 0; n < m_items.size(); ++n)
            m_itemIndex.insert(m_items[n].Key(), n);
        ++insertAt;
        placed = true;
    }
    auto found = m_learnerIndex.constFind(plan.learner);
    if (found == m_learnerIndex.cend()) {
        // The size before push_back is the position the new row will get, so this must run before
        // the row is added.
        found = m_learnerIndex.insert(plan.learner, m_learners.size());
        LearnerRow row;
        // Who the learner is, without the plan's items and bytes.
        row.identity.learner = plan.learner;
        row.identity.firstName = plan.firstName;
        row.identity.lastName = plan.lastName;
        row.identity.course = plan.course;
        m_learners.push_back(std::move(row));
    }
    LearnerRow &row = m_learners[*found];
    // A later plan of the same item fills what it has results for.
    for (size_t i = 0; i < plan.items.size(); ++i) {
        const TPlanResults::Item &item = plan.items[i];
        auto &cell = row.cells[keys[qsizetype(i)]];
        // Each half of the cell is replaced on its own: if an earlier plan gave content 80.0 and a
        // later one has just a pronunciation result, the 80.0 stays. Where both have a result, the
        // later plan wins.
        if (item.content.Has())
            cell.first = item.content;
        if (item.pronunciation.Has())
            cell.second = item.pronunciation;
    }
}

QStringList TGradebookBook::itemCaptions() const
{
    // A caption that two items share names its course; one still shared is numbered.
    QHash<QString, int> uses;
    // All captions are counted first, so that the first of two equal ones gets its course name as
    // well as the second.
    for (const TGradebookItem &item : m_items)
        ++uses[item.caption];
    QStringList captions;
    for (const TGradebookItem &item : m_items) {
        const QString caption = uses.value(item.caption) > 1
                                    ? item.course + QStringLiteral(" / ") + item.caption
                                    : item.caption;
        QString unique = caption;
        // Example: "Unit 1" in courses A and B gives "A / Unit 1" and "B / Unit 1"; twice in
        // course A it gives "A / Unit 1" and "A / Unit 1 (2)".
        for (int n = 2; captions.contains(unique); ++n)
            unique = QStringLiteral("%1 (%2)").arg(caption).arg(n);
        captions << unique;
    }
    return captions;
}

void TGradebookBook::appendGradebook(std::string &out) const
{
    const bool canvas = m_writer.Options().form == TGradebookForm::Canvas;
    const unsigned measure = m_writer.Options().measure;
    const QStringList captions = itemCaptions();
    struct Column
    {
        size_t item;
        bool pronunciation;
    };
    std::vector<Column> columns;
    QStringList header =
        canvas ? QStringList{QStringLiteral("Student"), QStringLiteral("ID"),
                             QStringLiteral("SIS User ID"), QStringLiteral("SIS Login ID"),
                             QStringLiteral("Section")}
               : QStringList{QStringLiteral("First name"), QStringLiteral("Surname"),
                             QStringLiteral("ID number"), QStringLiteral("Email address")};
    const qsizetype identityColumns = header.size();
    for (size_t i = 0; i < m_items.size(); ++i) {
        for (const bool pronunciation : {false, true}) {
            // The measure is a set of bits: gmBoth is 3 and passes both tests, giving an item two
            // neighbouring columns, content first.
            if (!(measure & (pronunciation ? gmPronunciation : gmContent)))
                continue;
            const QString kind =
                pronunciation ? QStringLiteral("pronunciation") : QStringLiteral("content");
            // Both values go in with one arg call, so a "%2" inside a caption is kept as text and
            // not replaced by the kind.
            QString name = QStringLiteral("%1 (%2)").arg(captions[qsizetype(i)], kind);
            if (canvas) {
                // Not a number: the platform never takes it for one of its own assignments,
                // and the same course gives the same column name in every export.
                QString id = m_items[i].idPath;
                // Example: the ID path "3/12" gives "(K3.12c)" for the content column and
                // "(K3.12p)" for pronunciation.
                id.replace(QLatin1Char('/'), QLatin1Char('.'));
                name += QStringLiteral(" (K%1%2)")
                            .arg(id, pronunciation ? QStringLiteral("p") : QStringLiteral("c"));
            }
            header << name;
            columns.push_back({i, pronunciation});
        }
    }
    // Writes no line end, because a learner's result cells still have to follow the identity
    // fields on the same line.
    auto appendLine = [&out](const QStringList &fields) {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i > 0)
                out += ',';
            appendField(out, fields[i]);
        }
    };
    appendLine(header);
    out += '\n';
    if (canvas) {
        out += "\"    Points Possible\"";
        // The label fills the first identity column and these commas open the other four empty
        // ones. With two result columns the line ends in ",,,,,100,100", where 100 is the top of
        // the percent scale used in the cells.
        for (qsizetype i = 1; i < identityColumns; ++i)
            out += ',';
        for (size_t c = 0; c < columns.size(); ++c)
            out += ",100";
        out += '\n';
    }
    for (const LearnerRow &row : m_learners) {
        const TPlanResults &who = row.identity;
        const TLearner *learner = m_writer.Map() ? m_writer.Map()->Find(who.learner) : nullptr;
        // Both branches must give as many fields as the header has identity columns, five here and
        // four below, or the results slide under the wrong headings. Without a map entry the user
        // name takes the place of the login ID or ID number.
        if (canvas)
            appendLine({sortableName(who), QString(), learner ? learner->sisUserId : QString(),
                        learner ? learner->sisLoginId : who.learner,
                        learner ? learner->section : QString()});
        else
            appendLine({who.firstName, who.lastName, learner ? learner->idNumber : who.learner,
                        learner ? learner->email : QString()});
        for (const Column &column : columns) {
            // The comma comes before any test, so a learner without this item or without a result
            // gets an empty field and later cells keep their column.
            out += ',';
            const auto cell = row.cells.constFind(m_items[column.item].Key());
            if (cell == row.cells.cend())
                continue;
            const TTenths value = column.pronunciation ? cell->second : cell->first;
            // Values are tenths of a percent: 875 is written as 87.5, and 1034 is cut to 1000 and
            // written as 100.0 to stay within the points possible.
            if (value.Has())
                TGradebookPlanWriter::AppendTenths(out, std::clamp<qint64>(value.value, 0, 1000));
        }
        out += '\n';
    }
}

QStringList TGradebookBook::CategoryNames(TDesignerDocument &document)
{
    // Without an open course the textpool has only its placeholders: the table's fixed names
    // serve then.
    QStringList names;
    if (!document.Course().IsOpen())
        return names;
    // Category i is asked for by bit i, so the masks are 2, 4, 8 and 16.
    for (int i = 1; i <= 4; ++i)
        names << document.Course().Exercises().CategoryNameOfBits(1u << i);
    return names;
}

std::string TGradebookBook::Write(TDesignerDocument &document, const TGradebookPlanWriter &writer,
                                  QStringList &leftOut)
{
    TGradebookBook book(writer);
    // Must precede the loop, since the first accepted plan already writes the table header with
    // these names.
    book.SetCategoryNames(CategoryNames(document));
    std::string out;
    for (const TPlanRecord &plan : document.Plans()) {
        if (plan.entryName.isEmpty() || !plan.top)
            continue; // a course's own document has no learner
        // The results are a temporary that Add may empty by moving its bytes out, so one plan's
        // results are held at a time.
        book.Add(writer.Results(plan.top, plan.entryName), out, leftOut);
    }
    book.Finish(out);
    return out;
}
