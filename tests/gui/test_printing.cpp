// SPDX-License-Identifier: MIT
// Printing the learning-path tree: the print command's PDF report, the window's print commands
// and the tree printer, checked on the PDF files with pdftotext and pdftoppm.
#include "support/formchildren.h"
#include "support/planfixtures.h"

#include "commandsupport/commandchecks.h"
#include "commandsupport/headlessmessages.h"
#include "document/treeroles.h"
#include "gui/coursebuildertree.h"
#include "gui/coursebuildertreedelegate.h"
#include "gui/korvatadesignerform.h"
#include "gui/pdfreport.h"
#include "gui/plantreemodel.h"
#include "gui/printactions.h"
#include "gui/treeprinter.h"
#include "util/messageservice.h"
#include "util/settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace apptest;

namespace {
// What one child process left behind. exitCode keeps -1 unless the child ended by itself, so a
// killed or crashed child can match none of the codes 0, 1 and 2 the tests expect.
struct ToolRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program to its end and collects both output streams. The call blocks, so the results
// can be read straight after it; the runtime folder is static and therefore shared by the calls
// until the test program ends.
ToolRun run(const QString &program, const QStringList &args)
{
    // A runtime folder of the child's own keeps the platform's warning about it off stderr.
    static const QTemporaryDir runtime;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    p.setProcessEnvironment(env);
    p.start(program, args);
    ToolRun r;
    // waitForFinished returns false after three minutes. The second wait after kill lets the child
    // really end before p is destroyed, since a QProcess must not go away while its child runs.
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("timed out");
        return r;
    }
    // After a crash exitCode() means nothing, so it is replaced by -1 rather than passed on as a
    // possible 0.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

ToolRun print(const QStringList &args)
{
    return run(DesignerProgram(), QStringList{QStringLiteral("print")} + args);
}

// The text of a PDF file, pages separated by form feeds.
QString pdfText(const QString &pdf, bool layout = false)
{
    QStringList args;
    // With -layout pdftotext keeps the placement on the page, so the cells of one printed row
    // share one text line. Without it the text comes in reading order, which is enough for
    // searching but not for counting rows.
    if (layout)
        args << QStringLiteral("-layout");
    // The final "-" sends the text to standard output, where run collects it; no text file is left
    // beside the PDF.
    const ToolRun r = run(QStringLiteral("pdftotext"), args << pdf << QStringLiteral("-"));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return r.out;
}

QStringList pdfPages(const QString &pdf)
{
    QStringList pages = pdfText(pdf).split(QLatin1Char('\f'));
    // pdftotext ends each page with a form feed, so two pages "a\fb\f" split into three pieces.
    // One empty piece at most is dropped: a blank last page of the report itself would still be
    // counted.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

QString pdfInfo(const QString &pdf, const QString &field)
{
    const ToolRun r = run(QStringLiteral("pdfinfo"), {pdf});
    // The colon after the field keeps "Pages" and "Page size" apart, and multiline mode lets ^ and
    // $ match at each line of the output. A field that is not there gives an empty string, which
    // toInt() turns into 0.
    const QRegularExpression re(QStringLiteral("^%1:\\s*(.*)$").arg(field),
                                QRegularExpression::MultilineOption);
    return re.match(r.out).captured(1).trimmed();
}

// The bottom edge (in points, from the page top) of the lowest word on any page, and the page
// height.
std::pair<double, double> lowestWord(const QString &pdf)
{
    // The -bbox output gives each word's box with y growing downwards from the page top, so the
    // largest yMax is the lowest edge. If no word is found the result stays 0, which is why the
    // caller also checks a lower limit.
    const ToolRun r =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    double lowest = 0, height = 0;
    const QRegularExpression page(QStringLiteral("<page width=\"[\\d.]+\" height=\"([\\d.]+)\""));
    const QRegularExpression word(QStringLiteral("yMax=\"([\\d.]+)\""));
    // Each match overwrites the one before, so the height is that of the last page. This relies on
    // the pages of one report having the same size.
    for (auto it = page.globalMatch(r.out); it.hasNext();)
        height = it.next().captured(1).toDouble();
    for (auto it = word.globalMatch(r.out); it.hasNext();)
        lowest = std::max(lowest, it.next().captured(1).toDouble());
    return {lowest, height};
}

// The column 0 texts of the export of the same file, in tree order, after the header texts of
// columns 0 to 14.
QStringList exportedCaptions(const QStringList &args, QStringList *headers = nullptr)
{
    const ToolRun r = run(DesignerProgram(), QStringList{QStringLiteral("export")} + args);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList captions;
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Two fields stand before the tree's columns in an export line, so column 0 is field 2, here
    // and in the rows below.
    if (headers && !lines.isEmpty())
        *headers = CsvFields(lines[0]).mid(2);
    for (qsizetype i = 1; i < lines.size(); ++i)
        captions << CsvFields(lines[i]).value(2);
    return captions;
}

// An archive of learners' plans of one course: each a folder (ID 500) of exercises 1000 up.
QString writeArchive(const QString &dir, int learners, int exercises)
{
    Entries entries;
    for (int i = 0; i < learners; ++i) {
        // Padded to three digits, "learner002" sorts before "learner010", so the order by name is
        // also the order by number up to 1000 learners.
        const QString user = QStringLiteral("learner%1").arg(i, 3, 10, QLatin1Char('0'));
        std::vector<int> scores;
        // Scores from 0 to 99 that depend only on the two indices, so each run prints the same
        // report: learner 1 gets (7 + 26) % 100 = 33 in exercise 2.
        for (int e = 0; e < exercises; ++e)
            scores.push_back((i * 7 + e * 13) % 100);
        entries.emplace_back(
            user + QStringLiteral(".xml"),
            LearnerPlan(user, QString(), QString(), QStringLiteral("French"), scores));
    }
    const QString zip = dir + QStringLiteral("/plans.zip");
    WriteZip(zip, entries);
    return zip;
}

// Fraction of the image's pixels within a few steps of the colour.
double shareOf(const QImage &image, const QColor &colour)
{
    // The tolerance of two steps per channel absorbs small rounding in the rendered picture. The
    // image must not be empty, or the result would be 0 divided by 0; callers check it with isNull
    // first.
    qint64 hits = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= 2 &&
                std::abs(c.green() - colour.green()) <= 2 &&
                std::abs(c.blue() - colour.blue()) <= 2)
                ++hits;
        }
    return double(hits) / double(image.width() * image.height());
}

// The demo archive is made by the build, not by these tests, so tests that read it skip themselves
// when plans.zip is not there.
const QString kDemoDir = QStringLiteral(KORVATA_BINARY_DIR "/examples/demo");
} // namespace

// Checks one report in three ways: its pages as plain text for the header, its layout text against
// the export command for the rows, and its word boxes for the margin.
TEST(PrintCommand, ReportHasTheHeaderFirstAndEveryRowInTreeOrderOnWholePages)
{
    QTemporaryDir dir;
    const QString zip = writeArchive(dir.path(), 40, 12);
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    const ToolRun r = print({QStringLiteral("-o"), pdf, zip});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

    const QStringList pages = pdfPages(pdf);
    // Each plan gives 14 rows: itself, its folder and 12 exercises. Several pages are needed, or
    // the checks on later pages below would have nothing to look at.
    ASSERT_GE(pages.size(), 5); // 40 * 14 rows
    EXPECT_EQ(pdfInfo(pdf, QStringLiteral("Pages")).toInt(), pages.size());
    // A4 in points. The nine characters compared leave out the unit and paper name that pdfinfo
    // adds.
    EXPECT_EQ(pdfInfo(pdf, QStringLiteral("Page size")).left(9), QStringLiteral("595 x 842"));
    // The header stands on the first page only.
    QStringList headers;
    const QStringList captions = exportedCaptions({zip}, &headers);
    ASSERT_EQ(headers.size(), 15);
    for (int column : {0}) {
        const QString header = headers[column];
        EXPECT_TRUE(pages[0].contains(header)) << header.toStdString();
        for (qsizetype p = 1; p < pages.size(); ++p)
            EXPECT_FALSE(pages[p].contains(header)) << header.toStdString() << " on page " << p;
    }
    // Every row, in tree order: the main column's text begins each line of a page.
    QStringList printed;
    const QStringList layoutPages = pdfText(pdf, true).split(QLatin1Char('\f'));
    // The piece after the last form feed holds blank lines at most and so adds no row.
    for (qsizetype p = 0; p < layoutPages.size(); ++p) {
        QStringList lines = layoutPages[p].split(QLatin1Char('\n'));
        lines.removeIf([](const QString &line) { return line.trimmed().isEmpty(); });
        for (qsizetype i = p == 0 ? 1 : 0; i < lines.size(); ++i)
            printed << lines[i].trimmed().section(QStringLiteral("  "), 0, 0);
    }
    // Comparing whole lists catches a row lost or doubled at a page break as well as a wrong
    // order.
    EXPECT_EQ(printed, captions);
    // No row runs over the bottom margin of 10 mm (28.35 points).
    const auto [lowest, height] = lowestWord(pdf);
    EXPECT_LE(lowest, height - 28.3);
    // On A4 the lowest word must lie between 742 and 813.7 points. The lower limit fails for a
    // report without words and for pages broken off far too early.
    EXPECT_GT(lowest, height - 100);
}

TEST(PrintCommand, SelectedPathsPageSizeAndOrientation)
{
    QTemporaryDir dir;
    const QString zip = writeArchive(dir.path(), 3, 4);
    const QString pdf = dir.filePath(QStringLiteral("selected.pdf"));
    // The path names the folder 500 and in it exercise 1002, the third of those numbered from
    // 1000. It fits each of the three plans, so three rows are expected.
    const ToolRun r = print({QStringLiteral("--selected"), QStringLiteral("500/1002"),
                             QStringLiteral("--page-size"), QStringLiteral("Letter"),
                             QStringLiteral("--landscape"), QStringLiteral("-o"), pdf, zip});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Letter is 612 x 792 points upright; landscape swaps the sides.
    EXPECT_EQ(pdfInfo(pdf, QStringLiteral("Page size")).left(9), QStringLiteral("792 x 612"));
    // The header and one row per plan.
    QStringList lines = pdfText(pdf, true).split(QLatin1Char('\n'));
    lines.removeIf([](const QString &line) { return line.trimmed().isEmpty(); });
    ASSERT_EQ(lines.size(), 4) << lines.join(QLatin1Char('\n')).toStdString();
    const QStringList captions = exportedCaptions({zip});
    // The third exercise of each learner's plan.
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(lines[i].contains(captions[5])) << lines[i].toStdString();
}

// Wrong usage ends with exit code 2, a problem with the files or their content with 1. The archive
// itself is good, so each case fails for the reason it names.
TEST(PrintCommand, BadUsageAndBadFiles)
{
    QTemporaryDir dir;
    const QString zip = writeArchive(dir.path(), 1, 2);
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    const QString missing = dir.filePath(QStringLiteral("missing.zip"));
    struct Case
    {
        QStringList args;
        int exitCode;
        QString error; // the first line of standard error
    };
    const Case cases[] = {
        {{zip}, 2, QStringLiteral("print: -o OUT.pdf is required")},
        {{QStringLiteral("--page-size"), QStringLiteral("A3"), QStringLiteral("-o"), pdf, zip},
         2,
         QStringLiteral("print: --page-size takes A4 or Letter")},
        {{QStringLiteral("--selected"), QStringLiteral("5/x"), QStringLiteral("-o"), pdf, zip},
         2,
         QStringLiteral("print: --selected takes IDs joined by \"/\", not \"5/x\"")},
        {{QStringLiteral("-o"), pdf, missing},
         1,
         QStringLiteral("print: \"%1\": No such file or directory").arg(missing)},
        {{QStringLiteral("--selected"), QStringLiteral("500/9"), QStringLiteral("-o"), pdf, zip},
         1,
         QStringLiteral("print: no plan has a node at \"500/9\"")},
    };
    for (const Case &c : cases) {
        const ToolRun r = print(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(QLatin1Char(' ')).toStdString();
        // Just the first line of standard error is compared; what may follow it is left open.
        EXPECT_EQ(r.err.section(QLatin1Char('\n'), 0, 0), c.error);
        // The cases share one output path, and a failed run must not leave a file there, not even
        // an empty or partial one.
        EXPECT_FALSE(QFile::exists(pdf));
    }
    // The archive itself is never the output.
    const QByteArray before = ReadFile(zip);
    EXPECT_EQ(print({QStringLiteral("-o"), zip, zip}).exitCode, 1);
    EXPECT_EQ(ReadFile(zip), before);
}

TEST(PrintCommand, DemoPageKeepsImagesAndTextsButNoLevelBands)
{
    if (!QFile::exists(kDemoDir + QStringLiteral("/plans.zip")))
        GTEST_SKIP() << "the demo course is not built";
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("demo.pdf"));
    const ToolRun r = print({QStringLiteral("--group"), QStringLiteral("users"),
                             QStringLiteral("-o"), pdf, kDemoDir + QStringLiteral("/plans.zip")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // With -singlefile the picture is named page.png, without a page number; the name passed to
    // pdftoppm has no ending because the tool adds it. At 96 dots per inch an A4 page is about 794
    // x 1123 pixels.
    ASSERT_EQ(
        run(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"),
             QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
             QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("page"))})
            .exitCode,
        0);
    const QImage page(dir.filePath(QStringLiteral("page.png")));
    ASSERT_FALSE(page.isNull());
    // The level colours of every depth and of exercises cover next to nothing.
    for (int colour : {8, 6, 5, 4, 3, 2, 87}) {
        const QColor band = TCourseBuilderTreeDelegate::Scheme(colour);
        // A scheme colour that is white cannot be told from the paper and would always exceed the
        // limit.
        if (band == QColor(Qt::white))
            continue;
        // The limit is 0.2 percent, about 1780 pixels of the A4 picture: room for stray pixels in
        // images and smoothed text, but far less than bands behind the rows would cover.
        EXPECT_LT(shareOf(page, band), 0.002) << "scheme colour " << colour;
    }
    // Mostly white, with texts and images on it.
    EXPECT_GT(shareOf(page, Qt::white), 0.6);
    // The two limits work together: a page with a filled background fails the first, an empty or
    // nearly empty one the second.
    EXPECT_LT(shareOf(page, Qt::white), 0.97);
    const QString text = pdfText(pdf, true);
    EXPECT_TRUE(text.contains(QStringLiteral("aschmidt (Anna Schmidt)")));
    const QString header = text.section(QLatin1Char('\n'), 0, 0);
    for (const char *caption : {"Learning path", "Result", "Pronunciation", "Time"})
        EXPECT_TRUE(header.contains(QLatin1String(caption))) << header.toStdString();
}

namespace {
// The right edge (points from the page's left) of the rightmost word on any page, and the page
// width.
std::pair<double, double> rightmostWord(const QString &pdf)
{
    // The horizontal counterpart of lowestWord: xMax is a word's right edge, and the width is
    // again that of the last page.
    const ToolRun r =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    double rightmost = 0, width = 0;
    const QRegularExpression page(QStringLiteral("<page width=\"([\\d.]+)\""));
    const QRegularExpression word(QStringLiteral("xMax=\"([\\d.]+)\""));
    for (auto it = page.globalMatch(r.out); it.hasNext();)
        width = it.next().captured(1).toDouble();
    for (auto it = word.globalMatch(r.out); it.hasNext();)
        rightmost = std::max(rightmost, it.next().captured(1).toDouble());
    return {rightmost, width};
}

// The printed lines of a PDF's rows, header left out, blank lines dropped.
QStringList printedRows(const QString &pdf)
{
    QStringList rows;
    const QStringList pages = pdfText(pdf, true).split(QLatin1Char('\f'));
    for (qsizetype p = 0; p < pages.size(); ++p) {
        QStringList lines = pages[p].split(QLatin1Char('\n'));
        lines.removeIf([](const QString &line) { return line.trimmed().isEmpty(); });
        rows << lines.mid(p == 0 ? 1 : 0);
    }
    return rows;
}
} // namespace

TEST(PrintCommand, EveryColumnFitsThePageWidthAndDatesStayWholeUnlessNoFit)
{
    if (!QFile::exists(kDemoDir + QStringLiteral("/plans.zip")))
        GTEST_SKIP() << "the demo course is not built";
    const QString zip = kDemoDir + QStringLiteral("/plans.zip");
    // What each row shows, read the way the command reads it.
    TDesignerDocument doc;
    TPlanTreeModel model(doc);
    {
        // Needed just while the files are opened; the block ends its life before the print
        // commands run.
        const THeadlessMessages messages;
        ASSERT_TRUE(OpenForReport(doc, model.Cells(), {zip}, 1));
    }
    struct Row
    {
        QString date;                 // the short form the printed date column holds
        QStringList whole;            // texts of columns that are printed whole
        QString level, categoryStart; // the two rightmost columns
    };
    std::vector<Row> expected;
    // The row source is a function that fills in the next row and returns false after the last
    // one, hence the loop below without a step of its own.
    const TPrintRowSource rows = TTreePrinter::AllRows(model);
    for (TPrintRow row; rows(row);) {
        const auto cell = [&](int column, int role = Qt::DisplayRole) {
            return row.index.siblingAtColumn(column).data(role).toString();
        };
        // Column 7 is read by its short text role, the form that is printed. Of column 10 the
        // first six characters are kept, so the check does not depend on the rest of a long text
        // being printed.
        Row r{cell(7, TreeRole::ShortText), {}, cell(8), cell(10).left(6)};
        // Empty cells are left out, as every line contains an empty text and the check would prove
        // nothing.
        for (int column : {4, 5, 6, 11, 12, 13})
            if (!cell(column).isEmpty())
                r.whole << cell(column);
        expected.push_back(r);
    }
    ASSERT_GT(expected.size(), 20u);

    QTemporaryDir dir;
    struct Case
    {
        QStringList options;
        bool fits;
    };
    // The same archive is printed with and without fitting. Both runs write to the same path, and
    // the exit code is asserted before the file is read.
    for (const Case &c : {Case{{}, true}, Case{{QStringLiteral("--no-fit")}, false}}) {
        const QString pdf = dir.filePath(QStringLiteral("demo.pdf"));
        const ToolRun r =
            print(c.options + QStringList{QStringLiteral("--group"), QStringLiteral("users"),
                                          QStringLiteral("-o"), pdf, zip});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QStringList printed = printedRows(pdf);
        // Expected and printed rows are paired by index below, so a differing count has to stop
        // the test here.
        ASSERT_EQ(printed.size(), qsizetype(expected.size())) << c.fits;
        int levels = 0, categories = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            const Row &row = expected[i];
            // The added blank lets a date at the very end of a line still be found between two
            // blanks. Looking for the blanks too means that a date with a piece missing or
            // something stuck to it does not pass.
            const QString line = printed[qsizetype(i)] + QLatin1Char(' ');
            // Dates are never cut: the whole short form stands in the line.
            if (!row.date.isEmpty())
                EXPECT_TRUE(line.contains(QLatin1Char(' ') + row.date + QLatin1Char(' ')))
                    << row.date.toStdString() << " in " << line.toStdString();
            for (const QString &text : row.whole)
                EXPECT_TRUE(line.contains(text))
                    << text.toStdString() << " in " << line.toStdString();
            // The two rightmost columns: the level, then the category's text.
            if (!row.categoryStart.isEmpty()) {
                ++categories;
                // For level 3 and a category starting "Gramma" the pattern is \s3\s+Gramma: the
                // level as a cell of its own, directly followed by the category. An empty level
                // leaves the category alone in the pattern.
                const QString level =
                    row.level.isEmpty() ? QString() : QStringLiteral("\\s%1\\s+").arg(row.level);
                levels += !row.level.isEmpty();
                const QRegularExpression rightmost(level +
                                                   QRegularExpression::escape(row.categoryStart));
                // Works in both directions: fitted, each row with a category must show it; with
                // --no-fit, none may, as these columns lie beyond the page.
                EXPECT_EQ(rightmost.match(line).hasMatch(), c.fits) << line.toStdString();
            }
        }
        // Makes sure the loop met enough rows with a level and a category, for without them its
        // checks would pass by doing nothing.
        EXPECT_GT(levels, 5);
        EXPECT_GT(categories, 5);
        // Fitted, nothing crosses the right margin of 10 mm (28.35 points).
        const auto [rightmost, width] = rightmostWord(pdf);
        if (c.fits) {
            EXPECT_LE(rightmost, width - 28.3);
            // The columns must also use the width: on A4 the rightmost word ends between 535 and
            // 566.7 points, so columns squeezed more than needed fail.
            EXPECT_GT(rightmost, width - 60);
        }
    }
}

// --- the window ---

namespace {
// A shown window with an archive of three plans of a folder and four exercises, whose print
// commands write to a PDF file instead of a real printer. Tests count the finished jobs through
// the printed signal.
class PrintWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zip = writeArchive(dir.path(), 3, 4);
        form.SetCommandLineArguments({zip});
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // Opening the files goes on after show() returns. The print button becoming enabled is the
        // sign that there is a tree to print, and the tests must not start before it.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return FormChild<QToolButton>(form, "PrintButton")->isEnabled(); }, 20000));
        actions = form.findChild<TPrintActions *>();
        ASSERT_NE(actions, nullptr);
        pdf = dir.filePath(QStringLiteral("window.pdf"));
        // The factory is called for a printer when a command needs one, so it reads pdf at that
        // time and hands over a new object. Tests replace it to change the paper or to offer no
        // printer.
        actions->SetPrinterFactory([this] {
            auto printer = std::make_unique<QPrinter>();
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(pdf);
            return printer;
        });
        connect();
    }

    void connect()
    {
        QObject::connect(actions, &TPrintActions::printed, [this](int pages) {
            ++jobs;
            printedPages = pages;
        });
    }

    // Answers the next modal dialog: accepts or rejects it; records whether one came.
    void answerDialog(bool accept)
    {
        // Has to be called before the command that opens the dialog, because that command blocks
        // until the dialog is closed. The timer fires in the dialog's own event loop and answers
        // it from there.
        QTimer::singleShot(0, [this, accept] {
            QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 10000);
            auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
            // Some other modal window, or none within ten seconds, leaves dialogShown false, and
            // the test that asked for the dialog fails on it.
            dialogShown = dialog != nullptr;
            if (!dialog)
                return;
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
    }

    // Declared before form and so destroyed after it: the window is gone before the folder with
    // its archive is removed.
    QTemporaryDir dir;
    QString zip;
    QString pdf;
    TKorvataDesignerForm form;
    TPrintActions *actions = nullptr;
    int jobs = 0;
    int printedPages = 0;
    bool dialogShown = false;
};
} // namespace

TEST_F(PrintWindow, FileMenuHoldsThePrintCommands)
{
    auto *file = form.menuBar()->findChild<QMenu *>(QStringLiteral("FileMenu"));
    ASSERT_NE(file, nullptr);
    QStringList texts;
    for (QAction *a : file->actions())
        texts << a->text();
    const qsizetype at = texts.indexOf(QStringLiteral("&Print..."));
    ASSERT_GE(at, 0) << texts.join(QLatin1Char('|')).toStdString();
    // The three commands must stand next to each other in this order, with nothing between them.
    EXPECT_EQ(texts.mid(at, 3),
              (QStringList{QStringLiteral("&Print..."), QStringLiteral("Print Pre&view"),
                           QStringLiteral("&Export PDF...")}));
    EXPECT_TRUE(actions->PrintAction()->isEnabled());
    form.ClearAll();
    EXPECT_FALSE(actions->PrintAction()->isEnabled());
}

TEST_F(PrintWindow, NothingWithoutAPrinterNorAfterCancel)
{
    // An empty pointer stands for a system without a printer. Neither the toolbar button nor the
    // menu item may then open a dialog.
    actions->SetPrinterFactory([] { return std::unique_ptr<QPrinter>(); });
    // Runs in the event loop of a dialog if one opens, otherwise in the processEvents call below,
    // and so sees a modal window in the first case only.
    QTimer::singleShot(0, [this] { dialogShown = QApplication::activeModalWidget() != nullptr; });
    FormChild<QToolButton>(form, "PrintButton")->click();
    actions->PrintItemClick();
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialogShown);
    EXPECT_EQ(jobs, 0);

    actions->SetPrinterFactory([this] {
        auto printer = std::make_unique<QPrinter>();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        return printer;
    });
    // The button and the menu item have methods of their own, so cancelling is tried through each.
    for (bool item : {false, true}) {
        dialogShown = false;
        answerDialog(false);
        if (item)
            actions->PrintItemClick();
        else
            actions->PrintButtonClick();
        EXPECT_TRUE(dialogShown) << item;
    }
    EXPECT_EQ(jobs, 0);
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(PrintWindow, PrintButtonPrintsTheSelectedRowsOrTheWholeTree)
{
    auto *tree = TreeOf(form);
    tree->expandAll();
    answerDialog(true);
    FormChild<QToolButton>(form, "PrintButton")->click();
    ASSERT_TRUE(dialogShown);
    ASSERT_EQ(jobs, 1);
    EXPECT_EQ(pdfInfo(pdf, QStringLiteral("Title")), QStringLiteral("Korvata"));
    QStringList all = pdfText(pdf, true).split(QLatin1Char('\n'));
    all.removeIf([](const QString &line) { return line.trimmed().isEmpty(); });
    // Header, the course group, three plans of a folder and four exercises.
    EXPECT_EQ(all.size(), 1 + 1 + 3 * 6) << all.join(QLatin1Char('\n')).toStdString();

    // Three rows selected: the header and those three.
    QFile::remove(pdf);
    const QAbstractItemModel *model = tree->model();
    const QModelIndex group = model->index(0, 0);
    const QModelIndex plan = model->index(1, 0, group);
    const QModelIndex folder = model->index(0, 0, plan);
    QItemSelectionModel *selection = tree->selectionModel();
    // Selected against the tree's order on purpose: the second plan's fourth exercise, that plan,
    // then the first plan's folder. The report must sort them rather than follow the order of
    // selection.
    for (const QModelIndex &index :
         {model->index(3, 0, folder), plan, model->index(0, 0, model->index(0, 0, group))})
        selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    answerDialog(true);
    FormChild<QToolButton>(form, "PrintButton")->click();
    ASSERT_EQ(jobs, 2);
    QStringList selected = pdfText(pdf, true).split(QLatin1Char('\n'));
    selected.removeIf([](const QString &line) { return line.trimmed().isEmpty(); });
    ASSERT_EQ(selected.size(), 4) << selected.join(QLatin1Char('\n')).toStdString();
    // In tree order: the first plan's folder, the second plan, its fourth exercise.
    const QString folderText = model->index(0, 0, model->index(0, 0, group)).data().toString();
    EXPECT_TRUE(selected[1].trimmed().startsWith(folderText)) << selected[1].toStdString();
    EXPECT_TRUE(selected[2].trimmed().startsWith(plan.data().toString()))
        << selected[2].toStdString();
    EXPECT_TRUE(selected[3].trimmed().startsWith(model->index(3, 0, folder).data().toString()))
        << selected[3].toStdString();
    // The tree is back on screen, out of its printing state.
    EXPECT_TRUE(tree->updatesEnabled());
    EXPECT_FALSE(tree->Delegate()->Printing());
}

namespace {
// A range button of the platform's print dialog: "printAll" or "printSelection".
QRadioButton *rangeButton(QWidget *dialog, const QString &name)
{
    // The name is the object name inside Qt's dialog. The result is null if the dialog has no such
    // button, so callers test it before use.
    return dialog->findChild<QRadioButton *>(name);
}
} // namespace

TEST_F(PrintWindow, DialogOffersTheSelectionAndPreselectsItForTwoOrMoreRows)
{
    auto *tree = TreeOf(form);
    tree->expandAll();
    const QAbstractItemModel *model = tree->model();
    const QModelIndex group = model->index(0, 0);
    const QModelIndex plan = model->index(1, 0, group);
    const QModelIndex folder = model->index(0, 0, plan);
    const QModelIndexList rows{folder, model->index(2, 0, folder), plan};
    const int allRows = 1 + 3 * 6; // the course group, three plans of a folder and 4 exercises
    struct Case
    {
        int selected;     // of rows, by a click and Ctrl+clicks
        bool chooseAll;   // the user picks All in the dialog
        bool offered;     // Selection can be chosen
        bool preselected; // and is chosen when the dialog opens
        int printed;      // rows printed below the header
    };
    // One selected row is offered but not preselected, so accepting the dialog prints the 19 rows
    // of the tree; from two rows on the selection is the default. In the last case the user's
    // choice of All wins over three selected rows.
    const Case cases[] = {
        {0, false, false, false, allRows}, {1, false, true, false, allRows},
        {2, false, true, true, 2},         {3, false, true, true, 3},
        {3, true, true, true, allRows},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.selected << " selected, all " << c.chooseAll);
        tree->selectionModel()->clearSelection();
        for (int i = 0; i < c.selected; ++i) {
            const QRect rect = tree->visualRect(rows[i]);
            // The plain click replaces the selection with one row and each Ctrl+click adds
            // another, just as a user would do it. The tree was expanded above so that these rows
            // have a place on screen to click.
            QTest::mouseClick(tree->viewport(), Qt::LeftButton,
                              i == 0 ? Qt::NoModifier : Qt::ControlModifier, rect.center());
        }
        ASSERT_EQ(tree->selectionModel()->selectedRows().size(), c.selected);
        bool offered = false, preselected = false, allChecked = false;
        // Capturing locals by reference works because the click on the button below returns after
        // the dialog has closed, while they are still alive.
        QTimer::singleShot(0, [&] {
            QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 10000);
            auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            QRadioButton *selection = rangeButton(dialog, QStringLiteral("printSelection"));
            QRadioButton *all = rangeButton(dialog, QStringLiteral("printAll"));
            // The range buttons sit on the dialog's folded options page: hidden is what counts.
            offered = selection && !selection->isHidden() && selection->isEnabled();
            // Read before All is clicked, since that click would uncheck the selection button.
            preselected = selection && selection->isChecked();
            if (c.chooseAll && all)
                all->click();
            allChecked = all && all->isChecked();
            dialog->accept();
        });
        QFile::remove(pdf);
        FormChild<QToolButton>(form, "PrintButton")->click();
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(preselected, c.preselected);
        // All is checked in the cases with 0 or 1 selected rows and in the one where the user
        // picks it, which are those that print 19 rows.
        EXPECT_EQ(allChecked, c.printed == allRows);
        QStringList lines = pdfText(pdf, true).split(QLatin1Char('\n'));
        lines.removeIf([](const QString &line) { return line.trimmed().isEmpty(); });
        EXPECT_EQ(lines.size(), 1 + c.printed) << lines.join(QLatin1Char('\n')).toStdString();
        // The PDF file, which has no dialog, takes what the dialog preselects.
        if (!c.chooseAll) {
            QFile::remove(pdf);
            actions->ExportPdf(pdf);
            lines = pdfText(pdf, true).split(QLatin1Char('\n'));
            lines.removeIf([](const QString &line) { return line.trimmed().isEmpty(); });
            EXPECT_EQ(lines.size(), 1 + c.printed);
        }
    }
}

TEST_F(PrintWindow, FitToPageWidthIsKeptAndDecidesWhetherTheRightmostColumnIsPrinted)
{
    // A narrow page: the tree's columns are wider than it.
    actions->SetPrinterFactory([this] {
        auto printer = std::make_unique<QPrinter>();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        printer->setPageSize(QPageSize(QPageSize::A6));
        return printer;
    });
    QPrinter a6;
    a6.setPageSize(QPageSize(QPageSize::A6));
    // The right edge of the printable area in whole points, taken from a printer with the same
    // paper and default margins as the factory's.
    const double printableRight = a6.pageLayout().paintRectPoints().right();
    QAction *fit = actions->FitToWidthAction();
    ASSERT_TRUE(fit->isChecked()); // on by default

    // The dialog's check box and the File menu's item are one setting, kept for the next start.
    int headerCells[2] = {0, 0};
    // Off comes first because the setting starts on: each pass finds the box in the state the pass
    // before left and changes it. With another order the check of !on would fail.
    for (bool on : {false, true}) {
        QTimer::singleShot(0, [&] {
            QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 10000);
            QWidget *dialog = QApplication::activeModalWidget();
            auto *box = dialog->findChild<QCheckBox *>(QStringLiteral("FitToWidthBox"));
            if (box) {
                EXPECT_EQ(box->text(), QStringLiteral("Fit to page width"));
                EXPECT_EQ(box->isChecked(), !on);
                box->setChecked(on);
            }
            static_cast<QDialog *>(dialog)->accept();
        });
        FormChild<QToolButton>(form, "PrintButton")->click();
        EXPECT_EQ(fit->isChecked(), on);
        // The fallback value is the opposite of what is expected, so a setting that was never
        // stored fails the test.
        EXPECT_EQ(SettingValue(TPrintActions::FitToWidthKey(), !on).toBool(), on);
        // The header cells printed (each text stands for a missing textpool text "«...»").
        const QString header = pdfText(pdf, true).section(QLatin1Char('\n'), 0, 0);
        // Each header text contains one «, so counting that character counts the header cells that
        // still show their beginning.
        headerCells[on] = int(header.count(QChar(0xAB)));
        if (on)
            EXPECT_LE(rightmostWord(pdf).first, printableRight + 1.0); // pdftotext rounds
    }
    // Fitted, every column's header is on the page (those of 30 units or more keep the first
    // letter of their text); otherwise some fall off its right edge.
    auto *tree = TreeOf(form);
    int headerTexts = 0;
    // Counts the columns that are shown, have such a text and are at least 30 units wide. Narrower
    // ones may lose even the first letter when shrunk and are not expected on the page.
    for (int column = 0; column < tree->header()->count(); ++column)
        headerTexts +=
            !tree->isColumnHidden(column) &&
            tree->model()->headerData(column, Qt::Horizontal).toString().startsWith(QChar(0xAB)) &&
            tree->header()->sectionSize(column) >= 30;
    EXPECT_EQ(headerCells[true], headerTexts);
    EXPECT_LT(headerCells[false], headerCells[true]);
    // The menu item switches the setting from on to off without a dialog. The second window then
    // has to read it back when it is created.
    fit->trigger();
    EXPECT_FALSE(SettingValue(TPrintActions::FitToWidthKey(), true).toBool());
    TKorvataDesignerForm second;
    EXPECT_FALSE(second.findChild<TPrintActions *>()->FitToWidthAction()->isChecked());
    // Switches fitting on again, as the setting outlives this window and a later test would
    // otherwise start with it off.
    fit->trigger();
}

TEST_F(PrintWindow, ExportPdfReplacesOnlyWholeFilesAndNeverTheArchive)
{
    // The error dialog names the problem; the archive stays as it was.
    const QByteArray before = ReadFile(zip);
    QString shown;
    // Set up before ExportPdf, which does not return until the error box is closed. The text is
    // copied first and checked after the call.
    QTimer::singleShot(0, [&] {
        QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 10000);
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->reject();
        }
    });
    actions->ExportPdf(zip);
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_EQ(ReadFile(zip), before);
    EXPECT_EQ(jobs, 0);

    // An existing file that is no PDF must be replaced by the report. Its 20 rows fit one page,
    // and the last learner's name shows that they were written to the end.
    WriteFile(pdf, "old");
    actions->ExportPdf(pdf);
    ASSERT_EQ(jobs, 1);
    EXPECT_EQ(printedPages, 1);
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("learner002")));
}

TEST(TreePrinter, EscapeBetweenPagesEndsTheJob)
{
    QTemporaryDir dir;
    const QString zip = writeArchive(dir.path(), 20, 12);
    TDesignerDocument doc;
    TPlanTreeModel model(doc);
    doc.OpenCommandFiles({zip});
    TCourseBuilderTreeDelegate delegate;
    // Used here without a window or a print command: the printer takes the model, the delegate and
    // a layout, and WritePdfReport drives it.
    TTreePrinter printer(model, delegate, TTreePrinter::DesignedLayout());
    QWidget target;
    std::vector<int> finished;
    printer.SetPageFinished([&](int page) {
        finished.push_back(page);
        // The key press is posted, not sent, so it waits in the event queue until the printer
        // looks there between pages. The queue owns the event and deletes it. The 280 rows need
        // more than two pages, or there would be no job left to end.
        if (page == 2)
            QCoreApplication::postEvent(
                &target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    const QString pdf = dir.filePath(QStringLiteral("escaped.pdf"));
    QString error;
    const TTreePrinter::Result result =
        WritePdfReport(pdf, printer, TTreePrinter::AllRows(model), ReportPageLayout(),
                       QStringLiteral("t"), &error);
    EXPECT_TRUE(result.aborted);
    EXPECT_EQ(result.pages, 2);
    EXPECT_EQ(finished, (std::vector<int>{1, 2}));
    // The pages finished before the key press stay in a readable file; ending the job does not
    // throw them away.
    EXPECT_EQ(pdfInfo(pdf, QStringLiteral("Pages")), QStringLiteral("2"));
    // The delegate must leave its printing state after a job that was cut short too, or it would
    // go on drawing as if for paper.
    EXPECT_FALSE(delegate.Printing());
}
