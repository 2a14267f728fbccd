/*
 * Runs the export without a window: it parses the options, opens the files in a TDesignerDocument,
 * groups and sorts the tree and writes it as comma-separated rows. The cell texts come from the
 * TCellTexts that also serves the tree view. Messages go to standard error, which keeps standard
 * output free for the table. The handlers must be in place before the document opens anything, and
 * the table is begun only after loading ended without errors. The exit code is 0 for success, 1
 * for a failure and 2 for wrong usage.
 */
#include "app/celltexts.h"
#include "app/designerdocument.h"
#include "app/headlesscommands.h"

#include "content/contentlog.h"
#include "plan/nodeproxy3.h"
#include "util/errors.h"
#include "util/messageservice.h"

#include <QSaveFile>
#include <cstdio>
#include <memory>

namespace {
const char *const kUsage =
    "usage: korvata-designer export [--group courses|users] [--sort COLUMN[:desc]] "
    "[--show-ids] [-o FILE] FILE...\n";

struct ExportOptions
{
    // Group modes are those of TDesignerDocument::GroupTree: 2 by courses, 1 by users. A sort
    // column of -1 leaves the order of the opened files.
    int groupMode = 2;
    int sortColumn = -1;
    bool sortDescending = false;
    bool showIDs = false;
    QString output;
    QStringList files;
};

void printError(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

// Reads the options; returns false (with a message) on a usage error.
bool parseOptions(const QStringList &args, ExportOptions &options)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        // Takes the next argument and moves i past it, so the loop does not read the value as an
        // option. At the end of the list it returns an empty string, which each caller rejects
        // with its own message.
        auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                return {};
            return args[++i];
        };
        if (arg == QLatin1String("--group")) {
            const QString mode = value();
            if (mode == QLatin1String("courses"))
                options.groupMode = 2;
            else if (mode == QLatin1String("users"))
                options.groupMode = 1;
            else {
                printError(QStringLiteral("export: --group takes courses or users"));
                return false;
            }
        } else if (arg == QLatin1String("--sort")) {
            QString sortText = value();
            // The suffix is cut off before the number is read: "4:desc" sets descending and leaves
            // "4". An empty or non-numeric rest fails in toInt.
            if (sortText.endsWith(QLatin1String(":desc"))) {
                options.sortDescending = true;
                sortText.chop(5);
            }
            bool ok = false;
            options.sortColumn = sortText.toInt(&ok);
            if (!ok || !TDesignerDocument::IsSortableColumn(options.sortColumn)) {
                printError(QStringLiteral("export: --sort takes a sortable column "
                                          "(0, 4 to 7, 11 to 14), optionally followed by :desc"));
                return false;
            }
        } else if (arg == QLatin1String("--show-ids")) {
            options.showIDs = true;
        } else if (arg == QLatin1String("-o")) {
            options.output = value();
            if (options.output.isEmpty()) {
                printError(QStringLiteral("export: -o takes a file name"));
                return false;
            }
        } else if (arg.startsWith(QLatin1String("--"))) {
            printError(QStringLiteral("export: unknown option %1").arg(arg));
            return false;
        } else {
            // Anything not starting with "--" is a file name, apart from "-o".
            options.files << arg;
        }
    }
    if (options.files.isEmpty()) {
        printError(QStringLiteral("export: no file given"));
        return false;
    }
    return true;
}

// One field of RFC 4180: quoted when it holds a comma, a quote or a line break. Plain ASCII
// fields, nearly all of them, are copied without a UTF-8 conversion.
void appendField(QByteArray &out, const QString &text)
{
    // Really means "can be copied one to one": it also turns false for a comma, quote or line
    // break, which sends the text to the quoting path.
    bool ascii = true;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80 || u == u',' || u == u'"' || u == u'\n' || u == u'\r') {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        // One byte per character is exact here because every character is below 0x80, so the
        // buffer grows once and is filled in place.
        const qsizetype at = out.size();
        out.resize(at + text.size());
        char *dst = out.data() + at;
        for (const QChar c : text)
            *dst++ = char(c.unicode());
        return;
    }
    const QByteArray bytes = text.toUtf8();
    // Searching the bytes is reliable because UTF-8 uses only bytes from 0x80 up inside multi-byte
    // characters. Quotes are doubled within the enclosing pair: a "b", c becomes "a ""b"", c".
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') ||
        bytes.contains('\r')) {
        out += '"';
        for (char c : bytes) {
            if (c == '"')
                out += '"';
            out += c;
        }
        out += '"';
    } else {
        out += bytes;
    }
}

// The table's bytes go out in blocks, so the whole table is never held in memory: to standard
// output, or to a file that replaces its target only when everything was written.
class TableWriter
{
public:
    explicit TableWriter(const QString &path) : m_path(path)
    {
        // The extra 4096 bytes leave room for the row that crosses the block size, so the buffer
        // seldom has to grow.
        m_buffer.reserve(kBlock + 4096);
        if (path.isEmpty())
            return;
        // QSaveFile writes to a temporary file, and the target stays as it was unless commit
        // succeeds. A failed open is kept in m_ok and reported by Finish.
        m_file = std::make_unique<QSaveFile>(path);
        m_ok = m_file->open(QIODevice::WriteOnly);
    }

    bool Ok() const { return m_ok; }
    QByteArray &Buffer() { return m_buffer; }

    // Writes the buffer out once it holds a block.
    void Flush(bool force = false)
    {
        if (!force && m_buffer.size() < kBlock)
            return;
        // After a failed write nothing more is written, but the buffer is still emptied below, so
        // memory use stays bounded while the remaining rows run through.
        if (m_ok && !m_buffer.isEmpty()) {
            if (m_file)
                m_ok = m_file->write(m_buffer) == m_buffer.size();
            else
                m_ok = std::fwrite(m_buffer.constData(), 1, size_t(m_buffer.size()), stdout) ==
                       size_t(m_buffer.size());
        }
        m_buffer.resize(0);
    }

    // Writes the rest and commits the file; reports a failure for a file.
    bool Finish()
    {
        Flush(true);
        if (!m_file) {
            std::fflush(stdout);
            return m_ok;
        }
        // The commit is skipped after an earlier failure; the temporary file is then discarded
        // with the writer and the old target remains.
        if (!m_ok || !m_file->commit()) {
            printError(QStringLiteral("export: cannot write \"%1\": %2")
                           .arg(m_path, m_file->errorString()));
            return false;
        }
        return true;
    }

private:
    static constexpr qsizetype kBlock = 1 << 20;
    QString m_path;
    std::unique_ptr<QSaveFile> m_file;
    QByteArray m_buffer;
    bool m_ok = true;
};

bool writeTable(const TDesignerDocument &doc, const TCellTexts &cells, const QString &path)
{
    TableWriter writer(path);
    // Finish writes nothing in this state and serves to print the reason.
    if (!writer.Ok())
        return writer.Finish();
    // Refers to the writer's own buffer. Flush resizes that same object, so the reference stays
    // valid through the loop.
    QByteArray &out = writer.Buffer();
    out += "Depth,Type";
    for (int c = 0; c < TCellTexts::kColumnCount; ++c) {
        out += ',';
        appendField(out, cells.HeaderText(c));
    }
    out += '\n';
    // Pre-order with the depth; nodes made invisible are left out with their subtrees.
    std::vector<std::pair<TPlanNode *, int>> stack;
    // Pushed from last to first, because the stack hands out the last one first and the rows
    // should follow the tree's order. The children below are pushed in the same way.
    for (int i = doc.Tree().TopLevelCount() - 1; i >= 0; --i)
        stack.emplace_back(doc.Tree().TopLevel(i), 0);
    while (!stack.empty()) {
        // Copies the pair, since pop_back destroys the element it came from.
        const auto [node, depth] = stack.back();
        stack.pop_back();
        if (!node->Visible())
            continue;
        out += QByteArray::number(depth);
        out += ',';
        out += VexaNodeTypeDisplayName(node->Proxy()->VexaNodeType()).toUtf8();
        for (int c = 0; c < TCellTexts::kColumnCount; ++c) {
            out += ',';
            appendField(out, cells.Text(node, c));
        }
        out += '\n';
        // Called after complete rows, so a block ends at a row's end.
        writer.Flush();
        for (int i = node->ChildCount() - 1; i >= 0; --i)
            stack.emplace_back(node->Child(i), depth + 1);
    }
    return writer.Finish();
}
} // namespace

int RunExportCommand(const QStringList &args)
{
    ExportOptions options;
    if (!parseOptions(args, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Messages that the window shows in boxes go to standard error with their texts.
    MessageService::Handler previous =
        MessageService::setHandler([](const MessageRequest &request) {
            printError(request.text);
            // Nobody can answer a question here, so the first offered button in this order is
            // returned: a box with Yes, No and Cancel is answered with Yes.
            for (MsgButton b : {mbOK, mbYes, mbNo, mbCancel})
                if (request.buttons & b)
                    return b;
            return mbOK;
        });
    // Restores the old handler on each way out, including the early returns. It is declared before
    // the document and so destroyed after it, which keeps messages away from the old handler until
    // the document is gone.
    struct RestoreHandler
    {
        MessageService::Handler &previous;
        ~RestoreHandler() { MessageService::setHandler(std::move(previous)); }
    } restore{previous};

    // The diagnostic message log (missing texts) belongs to the window's log, not to the output.
    const ContentLogHandler previousLog = SetContentLogHandler([](const QString &) {});
    struct RestoreLog
    {
        const ContentLogHandler &previous;
        ~RestoreLog() { SetContentLogHandler(previous); }
    } restoreLog{previousLog};

    // The cells keep a reference to the document, so the document has to be declared first and
    // outlive them.
    TDesignerDocument doc;
    TCellTexts cells(doc);
    // Must be connected before the files are opened, because loading emits the signal that fills
    // the header texts.
    QObject::connect(&doc, &TDesignerDocument::columnsSetupRequested,
                     [&cells] { cells.SetupHeaders(); });
    try {
        doc.SetShowIDs(options.showIDs);
        doc.OpenCommandFiles(options.files);
        // Mode 0 means the tree is not grouped and is left that way; otherwise it is regrouped
        // only when the mode differs.
        if (doc.GroupMode() != 0 && doc.GroupMode() != options.groupMode)
            doc.GroupTree(options.groupMode);
        if (options.sortColumn >= 0)
            doc.SortTree(options.sortColumn, options.sortDescending);
    } catch (const EAbort &) {
        // An abort ends the command without a further message.
        return 1;
    } catch (const Exception &e) {
        printError(e.message());
        return 1;
    }
    // Errors reported through ShowError do not throw, so the counter is checked here. A partly
    // loaded tree is not exported.
    if (doc.ErrorCount() > 0)
        return 1;
    return writeTable(doc, cells, options.output) ? 0 : 1;
}
