// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
struct TCourseUpdate;

// The first step of updating plans to a course: the new version of the course (the baggage
// list of its files) and, optionally, the old version the plans were made from.
class TUpdatePlansDialog : public QDialog
{
    Q_OBJECT
public:
    // newCourse: the version offered at first (the open course when the plans disagree with it).
    TUpdatePlansDialog(const QString &newCourse, QWidget *parent);

    QString NewCourse() const;
    QString OldCourse() const;

private:
    // A line for a baggage file, with a button that picks one.
    QWidget *courseField(QLineEdit *edit, const QString &objectName);
    void updateState();

    QLineEdit *m_newCourse;
    QLineEdit *m_oldCourse;
    QLabel *m_fallback;
    QDialogButtonBox *m_buttons;
};

// The second step: what the update does to each plan. The list shows every plan with its
// counts; below it the moved, new and retired nodes of the chosen plan. OK applies the update.
class TReviewUpdateDialog : public QDialog
{
    Q_OBJECT
public:
    TReviewUpdateDialog(const TCourseUpdate &update, QWidget *parent);

private:
    void showPlan(int row);

    const TCourseUpdate &m_update; // not owned
    QTreeWidget *m_plans;
    QTreeWidget *m_changes;
    QLabel *m_totals;
};
