// SPDX-License-Identifier: MIT
#include "gradebook/learnermap.h"

#include "util/errors.h"
#include "util/regularfile.h"

#include <QFile>
#include <QStringList>
#include <array>

// Turns the bytes of a CSV learner map into checked learners and finds them by username. Read
// loads the file and hands its bytes to Parse, which splits the text with csvRecords, matches the
// header to column numbers and fills a vector of learners plus a hash from username to position.
// Input that breaks a rule raises an Exception, so no partly filled map is returned. The order of
// these names is the numbering by which Parse fills the members of TLearner, so both must change
// together.
const char *const TLearnerMap::kColumns[6] = {"username",    "email",        "id_number",
                                              "sis_user_id", "sis_login_id", "section"};

namespace {
// The records of a CSV text (RFC 4180: quoted fields may hold commas, quotes and line
// breaks), each with the line it starts on. Blank lines are skipped.
struct Record
{
    int line = 0;
    QStringList fields;
};

std::vector<Record> csvRecords(const QString &text)
{
    std::vector<Record> records;
    Record record;
    QString field;
    // any marks a record that has begun, which tells it from a blank line: a line holding just ","
    // still gives a record of two empty fields.
    bool quoted = false, fieldQuoted = false, any = false;
    int line = 1;
    record.line = 1;
    auto endRecord = [&] {
        if (any || !field.isEmpty() || fieldQuoted || !record.fields.isEmpty()) {
            record.fields << field;
            records.push_back(std::move(record));
        }
        // The record was moved from, so it starts afresh. Its line is 0 again until the caller
        // sets it.
        record = Record();
        field.clear();
        fieldQuoted = any = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote stands for one quote character: "a""b" in quotes gives a"b. The
                // second one is skipped so that it does not end the field.
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == QLatin1Char('\n'))
                    ++line;
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = fieldQuoted = any = true;
        } else if (c == QLatin1Char(',')) {
            record.fields << field;
            field.clear();
            fieldQuoted = false;
            any = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // CR LF is taken as one break. Counted as two, it would shift the line numbers in
            // later messages.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            endRecord();
            record.line = ++line;
        } else {
            field += c;
            any = true;
        }
    }
    // The last line needs no line break. If it had one, nothing is pending here and no record is
    // added.
    endRecord();
    return records;
}
} // namespace

TLearnerMap TLearnerMap::Read(const QString &path)
{
    QFile file;
    OpenRegularFile(file, path);
    const QByteArray bytes = file.readAll();
    // readAll returns what it got before a failure, so only the error state tells a cut-off file
    // from a complete one.
    if (file.error() != QFile::NoError)
        throw Exception(QStringLiteral("learner map \"%1\": %2").arg(path, file.errorString()));
    return Parse(bytes, path);
}

TLearnerMap TLearnerMap::Parse(const QByteArray &bytes, const QString &path)
{
    auto fail = [&path](int line, const QString &reason) -> Exception {
        return Exception(
            line > 0
                ? QStringLiteral("learner map \"%1\", line %2: %3").arg(path).arg(line).arg(reason)
                : QStringLiteral("learner map \"%1\": %2").arg(path, reason));
    };
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3); // the byte order mark spreadsheets write
    const std::vector<Record> records = csvRecords(QString::fromUtf8(view));
    if (records.empty())
        throw fail(0, QStringLiteral("no header line"));
    // Which field of a line fills which member.
    std::array<int, 6> at;
    // Indexed by column number, holding the field position or -1 for a column the header lacks.
    // The header "email,username" gives at[1] = 0 and at[0] = 1.
    at.fill(-1);
    const QStringList &header = records.front().fields;
    for (int f = 0; f < header.size(); ++f) {
        const QString name = header[f].trimmed().toLower();
        int column = -1;
        for (int c = 0; c < 6; ++c)
            if (name == QLatin1String(kColumns[c]))
                column = c;
        // A trailing comma in the header ends up here too, since its empty name matches no column.
        if (column < 0)
            throw fail(records.front().line,
                       QStringLiteral("unknown column \"%1\" (the columns are username, email, "
                                      "id_number, sis_user_id, sis_login_id, section)")
                           .arg(header[f]));
        if (at[size_t(column)] >= 0)
            throw fail(records.front().line,
                       QStringLiteral("the column \"%1\" is named twice").arg(name));
        at[size_t(column)] = f;
    }
    if (at[0] < 0)
        throw fail(records.front().line, QStringLiteral("no \"username\" column"));

    TLearnerMap map;
    for (size_t r = 1; r < records.size(); ++r) {
        const Record &record = records[r];
        if (record.fields.size() > header.size())
            throw fail(record.line, QStringLiteral("%1 fields, the header names %2")
                                        .arg(record.fields.size())
                                        .arg(header.size()));
        // Gives an empty string for an absent column and for a line that stops early: under
        // "username,email,section" the line "ann" leaves email and section empty.
        auto value = [&](int column) {
            const int f = at[size_t(column)];
            return f >= 0 && f < record.fields.size() ? record.fields[f].trimmed() : QString();
        };
        TLearner learner{value(0), value(1), value(2), value(3), value(4), value(5)};
        if (learner.username.isEmpty())
            throw fail(record.line, QStringLiteral("no username"));
        // Compared after trimming but with case kept: "ann " repeats "ann", while "Ann" is another
        // learner.
        if (map.m_index.contains(learner.username))
            throw fail(record.line, QStringLiteral("\"%1\" is listed twice").arg(learner.username));
        // Must come before push_back, while the size is still the position the learner is about to
        // take.
        map.m_index.insert(learner.username, map.m_learners.size());
        map.m_learners.push_back(std::move(learner));
    }
    return map;
}

// The pointer leads into the map's own vector, so it must not outlive the map.
const TLearner *TLearnerMap::Find(const QString &username) const
{
    const auto it = m_index.constFind(username);
    return it == m_index.cend() ? nullptr : &m_learners[*it];
}
