// SPDX-License-Identifier: MIT
#pragma once

#include "gradebook/gradebookoptions.h"

#include <QString>
#include <string>
#include <vector>

class TLearnerMap;
class TPlanNode;
struct TLearner;

// One item of a gradebook: a node of the course tree at the chosen depth.
struct TGradebookItem
{
    QString course;
    QString idPath; // the IDs from below the course down to the node, "/" between them
    QString caption;

    // Items are the same in every plan of a course when their courses and ID paths are.
    QString Key() const { return course + QLatin1Char('\x1f') + idPath; }
};

// A result as a percentage in tenths (567 is 56.7 %), or none.
struct TTenths
{
    static constexpr qint64 kNone = INT64_MIN;
    qint64 value = kNone;
    bool Has() const { return value != kNone; }
};

// What one plan gives the results file.
struct TPlanResults
{
    QString learner; // the identifier: the plan's "LmsUserName", else its "UserName"
    QString firstName;
    QString lastName;
    QString course;
    bool leftOut = false; // a learner map was given and does not list the learner
    std::string bytes;    // the plan's table rows or statements
    // Each item's content and pronunciation results (gradebook forms).
    struct Item
    {
        TGradebookItem item;
        TTenths content;
        TTenths pronunciation;
    };
    std::vector<Item> items;
};

// The results of one finished plan in a results file's form. Reads the totals the tree holds
// (as the aggregation left them) and writes bytes of its own: a const object used from any
// thread, one plan per call, with nothing shared between calls.
class TGradebookPlanWriter
{
public:
    // map (not owned, may be null) outlives the writer.
    TGradebookPlanWriter(TGradebookOptions options, const TLearnerMap *map);

    TPlanResults Results(const TPlanNode *top, const QString &entryName) const;

    const TGradebookOptions &Options() const { return m_options; }
    const TLearnerMap *Map() const { return m_map; }

    // sum / count in tenths of a percent, cut toward zero as the tree cuts its percent; none
    // without a count.
    static TTenths Tenths(qint64 sum, qint64 count);
    // "56.7", "100.0", "-3.5".
    static void AppendTenths(std::string &out, qint64 tenths);
    // ISO 8601 durations: "PT51M30S", "PT1H0M5S", "PT0S".
    static QString IsoDuration(qint64 seconds);
    static void AppendIsoDuration(std::string &out, qint64 seconds);
    // A plan date-time in ISO 8601, UTC ("2008-12-24T17:05:00Z"), or empty for none.
    static QString IsoDate(double date);
    static void AppendIsoDate(std::string &out, double date);
    // The IRI of a course's activity and of its node with that ID path.
    QString ActivityIri(const QString &course, const QString &idPath = QString()) const;
    // The IRI under which statements carry the pronunciation result.
    QString PronunciationExtensionIri() const;

private:
    void appendTableRows(const TPlanNode *top, const TPlanResults &plan, const QString &entryName,
                         std::string &out) const;
    void appendStatements(const TPlanNode *top, const TPlanResults &plan, const TLearner *learner,
                          std::string &out) const;
    void collectItems(const TPlanNode *top, TPlanResults &plan) const;

    TGradebookOptions m_options;
    const TLearnerMap *m_map; // not owned
};
