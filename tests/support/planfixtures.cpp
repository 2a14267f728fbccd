// SPDX-License-Identifier: MIT
#include "support/planfixtures.h"

#include <QProcess>

#include "document/designerdocument.h"
#include "plan/nodeproxy3.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <stdexcept>
#include <zip.h>

namespace apptest {

// Supplies test data and views of results: it splits CSV lines, builds plan XML, writes and reads
// zip archives through libzip, and searches or prints a document's node tree. ScoredPlan and
// LearnerPlan both assemble element lines and hand them to PlanXml. The resulting bytes can go
// into Entries for WriteZip, and ReadZip or RawEntry gets them back unpacked or as stored. Names
// are put into the XML unescaped, so callers pass text without markup characters.
QStringList CsvFields(const QString &line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            // A doubled quote inside quotes is one literal quote: "a""b" gives a"b. This case must
            // come before the closing quote, or the field would end early.
            if (c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // No comma follows the last field, so it is added here. An empty line gives one empty field,
    // and "a," gives two.
    fields << field;
    return fields;
}

QByteArray PlanXml(const QString &params, const QStringList &elementLines)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n";
    if (!params.isEmpty())
        out += "<?params " + params.toUtf8() + "?>\r\n";
    for (const QString &line : elementLines)
        out += line.toUtf8() + "\r\n";
    return out;
}

QByteArray ScoredPlan(const QString &user, const QString &course, const QString &folder,
                      int folderId, const std::vector<std::pair<int, int>> &exercises)
{
    QStringList lines{QStringLiteral("<course Name=\"%1\">").arg(course),
                      QStringLiteral("<folder Name=\"%1\" ID=\"%2\">").arg(folder).arg(folderId)};
    // Any negative score leaves out the result attributes; a score of 0 still writes them.
    for (const auto &[id, score] : exercises)
        lines << (score < 0 ? QStringLiteral("<exercise ID=\"%1\"/>").arg(id)
                            : QStringLiteral("<exercise ID=\"%1\" ContentAvailableCount=\"1\" "
                                             "ContentResultSum=\"%2\"/>")
                                  .arg(id)
                                  .arg(score));
    lines << QStringLiteral("</folder>") << QStringLiteral("</course>");
    return PlanXml(QStringLiteral("UserName=\"%1\"").arg(user), lines);
}

QByteArray LearnerPlan(const QString &user, const QString &first, const QString &last,
                       const QString &course, const std::vector<int> &scores, const QString &extra)
{
    QString params = QStringLiteral("UserName=\"%1\"").arg(user);
    if (!first.isEmpty())
        params += QStringLiteral(" FirstName=\"%1\"").arg(first);
    if (!last.isEmpty())
        params += QStringLiteral(" LastName=\"%1\"").arg(last);
    QStringList lines;
    // extra goes into the course tag as it is, so it must start with a blank. Passing both texts
    // to one arg() call keeps a "%2" inside course from being replaced.
    lines << QStringLiteral("<course Name=\"%1\" Elapsed=\"10\"%2>").arg(course, extra);
    lines << QStringLiteral("<folder Name=\"Unit\" ID=\"500\">");
    // IDs count up from 1000 in score order: {80, 60} becomes exercises 1000 and 1001.
    int id = 1000;
    for (int score : scores)
        lines << QStringLiteral("<exercise ID=\"%1\" ContentAvailableCount=\"1\" "
                                "ContentResultSum=\"%2\" Elapsed=\"30\" "
                                "Date=\"24.12.2008 17:05:00\"/>")
                     .arg(id++)
                     .arg(score);
    lines << QStringLiteral("</folder>") << QStringLiteral("</course>");
    return PlanXml(params, lines);
}

Entries TwoFrenchLearners()
{
    // Bob's empty names leave FirstName and LastName out of his params line.
    return {{QStringLiteral("a.xml"), LearnerPlan("anna", "Anna", "Berg", "French", {80, 60})},
            {QStringLiteral("b.xml"), LearnerPlan("bob", "", "", "French", {90})}};
}

void WriteZip(const QString &path, const Entries &entries)
{
    QFile::remove(path);
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za)
        throw std::runtime_error("zip_open failed");
    for (const auto &[name, data] : entries) {
        // The final 0 leaves ownership of the bytes with the caller. libzip reads them only in
        // zip_close, so entries must live until then; the loop binds by reference for that reason.
        zip_source_t *src = zip_source_buffer(za, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t index =
            zip_file_add(za, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
    }
    // Compressing and writing happen here, so errors from either first show up in this result.
    if (zip_close(za) != 0)
        throw std::runtime_error("zip_close failed");
}

Entries ReadZip(const QString &path)
{
    Entries result;
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!za)
        throw std::runtime_error("zip_open failed");
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        // st.size is the unpacked size, so the buffer holds the whole entry.
        QByteArray data(qsizetype(st.size), '\0');
        zip_file_t *f = zip_fopen_index(za, zip_uint64_t(i), 0);
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        result.emplace_back(QString::fromUtf8(st.name), data);
    }
    // Nothing was changed, so the archive is released without writing.
    zip_discard(za);
    return result;
}

QByteArray RawEntry(const QString &path, const QString &name)
{
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!za)
        throw std::runtime_error("zip_open failed");
    zip_stat_t st;
    // A missing entry yields an empty array, which differs from any found entry because those end
    // in the CRC and method.
    if (zip_stat(za, name.toUtf8().constData(), 0, &st) != 0) {
        zip_discard(za);
        return {};
    }
    QByteArray data(qsizetype(st.comp_size), '\0');
    // The flag makes libzip hand out the stored bytes without unpacking, hence the buffer of
    // comp_size.
    zip_file_t *f = zip_fopen(za, name.toUtf8().constData(), ZIP_FL_COMPRESSED);
    zip_fread(f, data.data(), st.comp_size);
    zip_fclose(f);
    zip_discard(za);
    return data + QByteArray::number(st.crc) + "/" + QByteArray::number(st.comp_method);
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    // A file that can't be opened looks the same to the caller as an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void WriteFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // The write runs only if the open succeeded, and a short write counts as failure.
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        throw std::runtime_error("cannot write file");
}

QStringList Outline(const TDesignerDocument &doc)
{
    QStringList lines;
    doc.Tree().ForEachPreOrder(nullptr, [&](TPlanNode *n) {
        lines << QString(n->Depth() * 2, QLatin1Char(' ')) +
                     TPlanTreeBuilder::NodeDisplayName(*n->Proxy());
    });
    return lines;
}

TPlanNode *FindNode(const TDesignerDocument &doc, const QString &name)
{
    TPlanNode *found = nullptr;
    doc.Tree().ForEachPreOrder(nullptr, [&](TPlanNode *n) {
        // The walk can't be stopped from the callback, so the check on found keeps the first
        // match. Without a match the result is null.
        if (!found && (TPlanTreeBuilder::NodeDisplayName(*n->Proxy()) == name ||
                       n->Proxy()->UserName() == name))
            found = n;
    });
    return found;
}

QString DesignerProgram()
{
    return ProjectProgram(QStringLiteral("korvata-designer"));
}

QString ProjectProgram(const QString &name)
{
    const QString dir = QProcessEnvironment::systemEnvironment().value(
        QStringLiteral("KORVATA_BIN_DIR"), QStringLiteral(KORVATA_BINARY_DIR "/bin"));
    return dir + QLatin1Char('/') + name;
}

ProgramRun RunProgram(const QString &program, const QStringList &args,
                      const QProcessEnvironment &env, int timeoutMs)
{
    QProcess p;
    p.setProcessEnvironment(env.isEmpty() ? QProcessEnvironment::systemEnvironment() : env);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return {-1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

ProgramRun RunDesigner(const QStringList &args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return RunProgram(DesignerProgram(), args, env);
}

QString SettingsFolder(const QString &folder, const QString &name, const QByteArray &ini)
{
    const QString config = folder + QStringLiteral("/config-") + name;
    QDir().mkpath(config + QStringLiteral("/Brightfold"));
    WriteFile(config + QStringLiteral("/Brightfold/Korvata Designer.ini"), ini);
    return config;
}

QString WorkerSettings(const QString &folder, const QString &group, int workers)
{
    return SettingsFolder(folder, QString::number(workers),
                          '[' + group.toUtf8() + "]\nWorkerThreads=" + QByteArray::number(workers) +
                              '\n');
}

CommandBytes RunInFolder(const QString &folder, const QString &config, const QStringList &args,
                         const QString &output, const QProcessEnvironment &extra)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(extra);
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder);
    p.start(DesignerProgram(), args);
    if (!p.waitForFinished(180000))
        return {};
    CommandBytes run{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                     p.readAllStandardOutput(),
                     p.readAllStandardError(),
                     {}};
    if (!output.isEmpty() && QFile::exists(output)) {
        run.file = ReadFile(output);
        QFile::remove(output);
    }
    return run;
}

ProgramRun GenerateSmallPlans(const QString &folder, int plans)
{
    return RunProgram(ProjectProgram(QStringLiteral("korvata-gen")),
                      {QStringLiteral("--preset"), QStringLiteral("small"),
                       QStringLiteral("--plans"), QString::number(plans), QStringLiteral("--out"),
                       folder});
}

CommandBytes RunWithWorkers(const QString &folder, const QString &group, int workers,
                            const QString &command, const QStringList &args, const QString &output,
                            const QProcessEnvironment &extra)
{
    return RunInFolder(folder, WorkerSettings(folder, group, workers), QStringList{command} + args,
                       output, extra);
}

} // namespace apptest
