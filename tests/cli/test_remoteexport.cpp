// SPDX-License-Identifier: MIT
// korvata-designer export of a course and a plan archive whose baggage list names the course
// by "http://" (nginx) and by "httpbag://" (korvata-bag serve): the same output as for the
// local files, in a handful of requests (the servers' logs count them): a cold run fetches each
// item it reads once, a warm run only asks whether the cached directory and core archive are
// still current.
//
// Self-contained: generates the course with korvata-gen, starts its servers on 127.0.0.1 and
// runs the programs as real processes with their own cache and data folders.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <zip.h>

namespace {

QString Program(const QString &name)
{
    QString bin = qEnvironmentVariable("KORVATA_BIN_DIR");
    if (bin.isEmpty())
        bin = QStringLiteral(KORVATA_BINARY_DIR "/bin");
    return bin + QLatin1Char('/') + name;
}

struct ProcessRun
{
    int code = -1;
    QByteArray out;
    QByteArray err;
};

ProcessRun Execute(const QString &program, const QStringList &args, const QString &workDir,
                   const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.setProcessEnvironment(env);
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(600000)) << program.toStdString();
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

bool WaitForPort(quint16 port)
{
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(500))
            return true;
        QThread::msleep(50);
    }
    return false;
}

// The plan archive with every "Baggage=\"course.bag\"" replaced by the location.
void RewriteBaggage(const QString &from, const QString &to, const QString &location)
{
    int error = 0;
    zip_t *in = zip_open(QFile::encodeName(from).constData(), ZIP_RDONLY, &error);
    ASSERT_TRUE(in);
    zip_t *out = zip_open(QFile::encodeName(to).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_TRUE(out);
    std::vector<QByteArray> keep; // libzip reads the buffers at zip_close
    for (zip_int64_t i = 0; i < zip_get_num_entries(in, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(in, zip_uint64_t(i), 0, &st);
        zip_file_t *file = zip_fopen_index(in, zip_uint64_t(i), 0);
        QByteArray data(qsizetype(st.size), 0);
        zip_fread(file, data.data(), st.size);
        zip_fclose(file);
        data.replace("Baggage=\"course.bag\"", "Baggage=\"" + location.toLatin1() + "\"");
        keep.push_back(data);
        zip_source_t *source =
            zip_source_buffer(out, keep.back().constData(), zip_uint64_t(data.size()), 0);
        zip_file_add(out, st.name, source, ZIP_FL_OVERWRITE);
    }
    zip_discard(in);
    ASSERT_EQ(zip_close(out), 0);
}

class RemoteExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString root = m_root.path();
        const ProcessRun gen = Execute(Program("korvata-gen"),
                                       {"--preset", "small", "--plans", "3", "--out", root}, root);
        ASSERT_EQ(gen.code, 0) << gen.err.constData();
        // The generated folder is served as it is: it holds the core archive too.
        ASSERT_TRUE(QFile::exists(root + "/course_CORE.ZIP"));
    }

    // Each run gets fresh configuration, data and cache folders unless warm is set.
    QProcessEnvironment Environment(const QString &home) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", home + "/config");
        env.insert("XDG_DATA_HOME", home + "/data");
        env.insert("XDG_CACHE_HOME", home + "/cache");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }

    QTemporaryDir m_root;
};

TEST_F(RemoteExport, RemoteCoursesExportLikeLocalOnes)
{
    const QString root = m_root.path();
    QTemporaryDir home;
    const ProcessRun local = Execute(Program("korvata-designer"), {"export", "plans.zip"}, root,
                                     Environment(home.path() + "/local"));
    ASSERT_EQ(local.code, 0) << local.err.constData();
    ASSERT_FALSE(local.out.isEmpty());
    const ProcessRun localCourse = Execute(Program("korvata-designer"), {"export", "course.bag"},
                                           root, Environment(home.path() + "/local"));
    ASSERT_EQ(localCourse.code, 0) << localCourse.err.constData();

    // nginx for plain HTTP.
    QTemporaryDir nginxDir;
    quint16 nginxPort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        nginxPort = probe.serverPort();
    }
    QFile conf(nginxDir.filePath("nginx.conf"));
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write(QStringLiteral("daemon off;\nmaster_process off;\npid %1/nginx.pid;\n"
                              "error_log %1/error.log;\nevents {}\nhttp {\n"
                              " access_log %1/access.log;\n client_body_temp_path %1/b;\n"
                              " proxy_temp_path %1/p;\n fastcgi_temp_path %1/f;\n"
                              " uwsgi_temp_path %1/u;\n scgi_temp_path %1/s;\n"
                              " server { listen 127.0.0.1:%2; root %3; }\n}\n")
                   .arg(nginxDir.path())
                   .arg(nginxPort)
                   .arg(root)
                   .toUtf8());
    conf.close();
    QProcess nginx;
    nginx.start("/usr/sbin/nginx", {"-p", nginxDir.path(), "-c", conf.fileName(), "-e",
                                    nginxDir.filePath("error.log")});
    ASSERT_TRUE(WaitForPort(nginxPort));
    const auto nginxRequests = [&] {
        QFile log(nginxDir.filePath("access.log"));
        return log.open(QIODevice::ReadOnly) ? log.readAll().count('\n') : 0;
    };

    // korvata-bag serve for the baggage endpoint; its log of one line per request goes to a
    // file (an unread pipe would stop the server once it is full).
    quint16 servePort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        servePort = probe.serverPort();
    }
    const QString serveLog = nginxDir.filePath("serve.log");
    const auto serveRequests = [&] {
        QFile log(serveLog);
        return log.open(QIODevice::ReadOnly) ? log.readAll().count(" /qzwebbag ") : 0;
    };
    QProcess serve;
    serve.setStandardOutputFile(serveLog);
    serve.start(Program("korvata-bag"),
                {"serve", root, "--bind", "127.0.0.1", "--port", QString::number(servePort)});
    ASSERT_TRUE(WaitForPort(servePort));
    ASSERT_NE(servePort, 0);

    const struct
    {
        const char *scheme;
        quint16 port;
        std::function<qint64()> requests;
    } servers[] = {{"http", nginxPort, nginxRequests}, {"httpbag", servePort, serveRequests}};
    for (const auto &server : servers) {
        SCOPED_TRACE(server.scheme);
        const QString url =
            QStringLiteral("%1://127.0.0.1:%2/course.bag").arg(server.scheme).arg(server.port);
        const QString plans = QStringLiteral("plans-%1.zip").arg(server.scheme);
        RewriteBaggage(root + "/plans.zip", root + "/" + plans, url);
        const QString warmHome = home.path() + "/" + server.scheme;

        const qint64 before = server.requests();
        const ProcessRun cold =
            Execute(Program("korvata-designer"), {"export", plans}, root, Environment(warmHome));
        ASSERT_EQ(cold.code, 0) << cold.err.constData();
        EXPECT_EQ(cold.out, local.out);
        // The course's size and first 64 KiB, the core archive's size, directory and bytes,
        // and one request for each of the 16 items at most (never one per record or field).
        const qint64 coldRequests = server.requests() - before;
        EXPECT_GE(coldRequests, 6);
        EXPECT_LE(coldRequests, 5 + 16);

        const ProcessRun course =
            Execute(Program("korvata-designer"), {"export", url}, root, Environment(warmHome));
        ASSERT_EQ(course.code, 0) << course.err.constData();
        EXPECT_EQ(course.out, localCourse.out);

        // Warm: the directory and the items come from the URL cache; only the course's build
        // stamp (its size and first page) and the core archive's directory are asked for.
        const qint64 warmStart = server.requests();
        const ProcessRun warm =
            Execute(Program("korvata-designer"), {"export", plans}, root, Environment(warmHome));
        ASSERT_EQ(warm.code, 0) << warm.err.constData();
        EXPECT_EQ(warm.out, local.out);
        EXPECT_EQ(server.requests() - warmStart, 4);
    }
    serve.terminate();
    serve.waitForFinished(10000);
    nginx.terminate();
    nginx.waitForFinished(10000);
}

} // namespace
