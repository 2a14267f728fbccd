// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// Synthetic courses and plan archives of a given size, deterministic for a seed: the data of
// benchmarks. A course is one baggage with every content table; a plan archive is a zip of
// plan documents of learners of that course.
struct TGeneratorSizes
{
    int exercises = 200;
    int dialogs = 20;
    int words = 1000;
    int features = 20; // per kind
    int texts = 3000;  // textpool records
    int plans = 10;
    int nodesPerPlan = 100;
    quint64 seed = 1;
    // Not 0: the course is a second version of the one these sizes and seed make, changed as
    // an author changes a course (units added, exercises retired and moved, captions changed),
    // deterministic for this seed.
    quint64 updateSeed = 0;
    // Not empty: the course's structure (a unit list document) instead of the generated one.
    QByteArray unitList;

    // 20,000 exercises, 2,000 dialogs, 100,000 words, 2,000 features of each kind,
    // 300,000 texts, 1,000 plans of 500 nodes.
    static TGeneratorSizes Large();
    // Every size multiplied by factor (at least 1 each).
    TGeneratorSizes Scaled(double factor) const;
    // The sizes and seed as "name=value" lines, and read back from them (unknown or missing
    // names keep the defaults): the record of how a course was made, kept in the course, for
    // its second version.
    QByteArray Text() const;
    static TGeneratorSizes FromText(const QByteArray &text);
    // Exercises the exercise table holds: a second version adds those of its new units.
    int TableExercises() const;
};

// The course baggage. Its item GeneratorRecordItem() holds the sizes' Text().
QByteArray BuildCourse(const TGeneratorSizes &sizes);
QString GeneratorRecordItem();
// Writes the course baggage to bagPath (replaced whole, see SaveFile). Raises Exception on
// write errors.
void GenerateCourse(const TGeneratorSizes &sizes, const QString &bagPath);

// The plan archive; each plan names baggageName as its course baggage.
QByteArray BuildPlans(const TGeneratorSizes &sizes, const QString &baggageName);
// Writes the plan archive to zipPath (replaced whole).
void GeneratePlans(const TGeneratorSizes &sizes, const QString &zipPath,
                   const QString &baggageName);

// The core archive that opening the course baggage baggageName from a server fetches
// ("NAME_CORE.ZIP"), holding the core baggage "NAME_CORE.BAG", and its file name.
QByteArray BuildCoreArchive(const QString &baggageName);
QString CoreArchiveName(const QString &baggageName);

// A small valid picture (".png") or sound (".wav", one tenth of a second of silence),
// chosen by the file name's extension; empty for other extensions.
QByteArray GenerateMediaFile(const QString &fileName);
