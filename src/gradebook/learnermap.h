// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QString>
#include <vector>

// One learner as the school's systems know them.
struct TLearner
{
    QString username; // the designer's "UserName" (or the plan's "LmsUserName")
    QString email;
    QString idNumber;
    QString sisUserId;
    QString sisLoginId;
    QString section;
};

// The learner map: a CSV file (UTF-8, RFC 4180, a header line naming its columns in any order)
// with the columns "username", "email", "id_number", "sis_user_id", "sis_login_id" and
// "section"; only "username" is required. Read once, then only looked up, from any thread.
class TLearnerMap
{
public:
    // Reads the map; raises Exception with "learner map \"PATH\"..." and the reason (a missing
    // or unknown column, a learner listed twice, a line with more fields than the header).
    static TLearnerMap Read(const QString &path);
    // The same from bytes; path names the map in messages.
    static TLearnerMap Parse(const QByteArray &bytes, const QString &path);

    // The learner with that user name (compared exactly), or nullptr.
    const TLearner *Find(const QString &username) const;
    size_t Size() const { return m_learners.size(); }

    static const char *const kColumns[6];

private:
    std::vector<TLearner> m_learners;
    QHash<QString, size_t> m_index; // username → position
};
