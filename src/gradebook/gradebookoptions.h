// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// The forms of the results files.
enum class TGradebookForm {
    Table,  // tidy data: one row per learner and node
    Moodle, // a gradebook CSV keyed by ID number or email address, one row per learner
    Canvas, // a gradebook CSV with SIS identifiers and a "Points Possible" row
    Xapi,   // learning records: one statement per line and done leaf
};

// Which results the gradebook forms carry for each item.
enum TGradebookMeasure : unsigned { gmContent = 1, gmPronunciation = 2, gmBoth = 3 };

// What a results file holds and where its learning records point.
struct TGradebookOptions
{
    TGradebookForm form = TGradebookForm::Table;
    // The level of the course tree whose nodes become the items: 1 the course's top-level
    // folders (its units), 2 the nodes below them, and so on.
    int itemDepth = 1;
    unsigned measure = gmBoth;
    // The "homePage" of the learners' accounts in learning records.
    QString accountHomePage;
    // The start of every activity identifier: "<base>/<course>/<ID path>".
    QString activityBase;

    // The settings' values of the two addresses (defaults when not set).
    static TGradebookOptions FromSettings();

    static constexpr int kMaxItemDepth = 64;
};

// The words of the forms and measures on command lines and in the window.
QStringList GradebookFormNames();
std::optional<TGradebookForm> GradebookFormFromName(const QString &name);
QString GradebookFormName(TGradebookForm form);
QStringList GradebookMeasureNames();
std::optional<unsigned> GradebookMeasureFromName(const QString &name);
QString GradebookMeasureName(unsigned measure);
// The file ending that suits a form (".csv", ".jsonl").
QString GradebookFormSuffix(TGradebookForm form);

// Settings keys and their defaults.
inline constexpr const char *kAccountHomePageKey = "Gradebook/AccountHomePage";
inline constexpr const char *kActivityBaseKey = "Gradebook/ActivityBase";
inline constexpr const char *kDefaultAccountHomePage = "https://lms.example.org/";
inline constexpr const char *kDefaultActivityBase = "https://courses.example.org/korvata";
