// SPDX-License-Identifier: MIT
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace gradebooktest {

// A small archive of the demo course's plans in a folder of its own: two courses ("English
// Compact A1" and "English Compact A2", both from demo.bag), three learners — aschmidt with a
// plan of each course, "Zoë Ørsted-Müller" whose plan carries the LmsUserName "z.orsted", and
// carl, whose plan has no results — and a learner map that lists the first two only.
struct TFixture
{
    TFixture();

    QString Path(const QString &name) const { return dir.filePath(name); }
    QString Archive() const { return Path(QStringLiteral("plans.zip")); }
    QString Map() const { return Path(QStringLiteral("learners.csv")); }
    // The environment of the program under test: UTC, and settings that name the school's
    // addresses.
    QProcessEnvironment Environment() const;

    QTemporaryDir dir;
};

// The expected file of the form in tests/data/gradebook.
QString GoldenPath(const QString &name);
// Compares bytes with the expected file; with KORVATA_UPDATE_GOLDEN set, writes it instead.
QByteArray Golden(const QString &name, const QByteArray &actual);

inline const QString kHomePage = QStringLiteral("https://lms.school.example/");
inline const QString kActivityBase = QStringLiteral("https://school.example/courses");

} // namespace gradebooktest
