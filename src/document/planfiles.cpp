// SPDX-License-Identifier: MIT
#include "document/planfiles.h"

#include "archive/entrycompressor.h"
#include "archive/planarchivereader.h"
#include "archive/planarchivewriter.h"
#include "plan/nodeproxy3.h"
#include "plan/plandatetime.h"
#include "plan/plantree.h"
#include "plan/unitlist.h"
#include "util/errors.h"
#include "util/messageservice.h"
#include "util/regularfile.h"
#include "util/stream.h"

#include <QFileInfo>

TPlanFiles::TPlanFiles(TPlanTree &tree, TPlanTreeBuilder &builder)
    : m_tree(tree), m_builder(builder)
{
}

void TPlanFiles::Clear()
{
    m_archiveFile.clear();
    m_fingerprint = {};
    m_plans.clear();
    m_index.clear();
    m_readOnlyPlans = 0;
}

// ---------------------------------------------------------------------------------------------
// The archive file

void TPlanFiles::TakeFingerprint()
{
    m_fingerprint = TArchiveFingerprint::Of(m_archiveFile);
}

bool TPlanFiles::isSavedArchive() const
{
    return !m_archiveFile.isEmpty() &&
           m_archiveFile.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
}

bool TPlanFiles::ChangedOnDisk() const
{
    return isSavedArchive() && !(TArchiveFingerprint::Of(m_archiveFile) == m_fingerprint);
}

QString TPlanFiles::BesideArchive(const QString &suffix) const
{
    if (m_archiveFile.isEmpty())
        return QString();
    const QFileInfo info(m_archiveFile);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + suffix;
}

QString TPlanFiles::archiveName() const
{
    return m_archiveFile.isEmpty() ? QStringLiteral("archive") : m_archiveFile;
}

QString TPlanFiles::EntryMessage(const QString &entryName, const QString &message) const
{
    return QStringLiteral("%1: %2\n%3").arg(archiveName(), entryName, message);
}

bool TPlanFiles::IsReadOnlyFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && (!(info.permissions() & QFileDevice::WriteOwner) || !info.isWritable());
}

// ---------------------------------------------------------------------------------------------
// Recording and reading

TPlanNode *TPlanFiles::record(const QString &entryName, const TPlanTreeBuilder::ParsedPlan &plan,
                              int entryIndex, const QString &readError)
{
    m_index.insert(plan.top, int(m_plans.size()));
    if (!readError.isEmpty())
        ++m_readOnlyPlans;
    m_plans.push_back(
        TPlanRecord{entryName, false, plan.baggageList, plan.top, entryIndex, readError});
    return plan.top;
}

TPlanNode *TPlanFiles::RegisterDocument(TStream &stream, const QString &name, QString *readProblems)
{
    const TPlanTreeBuilder::ParsedPlan plan = m_builder.ParsePlanDocument(stream, name);
    if (readProblems)
        *readProblems = plan.readProblems;
    return record(name, plan, -1, plan.readProblems);
}

QString TPlanFiles::ReadArchive(TStream &stream, const std::function<void(size_t index)> &recorded)
{
    // A sink that finishes the plans on threads of its own wants the nodes built on the
    // reading threads too, and several of them: this thread then only puts the nodes into the
    // tree and completes them from the course.
    std::unique_ptr<TPlanArchiveReader> reader;
    try {
        if (m_sink && m_sink->TotalsResults()) {
            // Each element becomes its node as it is read: no document is held whole.
            auto buildNodes = [builder = &m_builder](TStream &bytes, const QString &entryName,
                                                     TUnitListProblems &problems) {
                TPlanTreeBuilder::DetachedRead read =
                    builder->ReadDetachedPlan(bytes, entryName, problems);
                TPlanArchiveReader::ReadResult result;
                result.failure = read.failure;
                if (!read.failure)
                    result.prepared =
                        std::make_shared<TPlanTreeBuilder::DetachedPlan>(std::move(read.plan));
                return result;
            };
            reader = std::make_unique<TPlanArchiveReader>(
                stream, archiveName(), TPlanArchiveReader::DocumentReader(buildNodes),
                TPlanArchiveReader::ReadingThreads());
        } else {
            reader = std::make_unique<TPlanArchiveReader>(stream, archiveName());
        }
        TPlanArchiveReader::Plan plan;
        for (;;) {
            // A plan whose reading reported an error lacks what the reader skipped: it is
            // recorded with that error and never written back.
            const MessageErrorWatch watch;
            if (!reader->Next(plan))
                break;
            TPlanTreeBuilder::ParsedPlan parsed;
            if (plan.stream) {
                parsed = m_builder.ReadParsedPlan(*plan.stream, plan.entryName);
            } else {
                try {
                    if (plan.prepareError)
                        std::rethrow_exception(plan.prepareError);
                    if (plan.prepared)
                        parsed = m_builder.PutDetachedPlan(
                            std::move(*std::static_pointer_cast<TPlanTreeBuilder::DetachedPlan>(
                                plan.prepared)));
                    else
                        parsed = m_builder.BuildParsedPlan(*plan.document, plan.entryName);
                } catch (const EAbort &) {
                    throw;
                } catch (const Exception &) {
                    // What the reader made of a malformed document: its first problem is
                    // the cause.
                    if (plan.readProblems.IsEmpty())
                        throw;
                    throw EUnitListError(plan.readProblems.Reason(), plan.readProblems.FirstLine());
                }
                parsed.readProblems = plan.readProblems.Summary();
                plan.prepared.reset();
                if (plan.document)
                    reader->Recycle(std::move(plan.document));
            }
            // One message for all that the reader skipped in the document, as the zip layer
            // words what it cannot read.
            QString error = watch.FirstError();
            if (!parsed.readProblems.isEmpty()) {
                error = QStringLiteral("Cannot read archive \"%1\": %2: %3")
                            .arg(archiveName(), plan.entryName, parsed.readProblems);
                MessageService::show(QStringLiteral("Error"), error, MsgIcon::Error, mbOK);
            }
            record(plan.entryName, parsed, plan.entryIndex, error);
            recorded(m_plans.size() - 1);
        }
    } catch (const EAbort &) {
        throw;
    } catch (const EStreamError &e) {
        return e.message(); // the zip layer names the archive and the entry itself
    } catch (const EUnitListError &e) {
        // Worded as the zip layer words what it cannot read, with the document's line.
        return e.Line() > 0 && reader && !reader->LastEntryName().isEmpty()
                   ? QStringLiteral("Cannot read archive \"%1\": %2: line %3: %4")
                         .arg(archiveName(), reader->LastEntryName())
                         .arg(e.Line())
                         .arg(e.message())
                   : e.message();
    } catch (const Exception &e) {
        return reader && !reader->LastEntryName().isEmpty()
                   ? EntryMessage(reader->LastEntryName(), e.message())
                   : e.message();
    }
    return QString();
}

// ---------------------------------------------------------------------------------------------
// The plans

int TPlanFiles::IndexOf(const TPlanNode *top) const
{
    return top ? m_index.value(top, -1) : -1;
}

TPlanNode *TPlanFiles::TopOf(TPlanNode *node) const
{
    for (TPlanNode *n = node; n; n = n->Parent())
        if (m_index.contains(n))
            return n;
    return nullptr;
}

TPlanNode *TPlanFiles::CoursePlanOf(TPlanNode *node)
{
    if (!node)
        return nullptr;
    if (node->Proxy()->VexaNodeType() == inRoot)
        return node->FirstChild();
    for (TPlanNode *n = node; n; n = n->Parent())
        if (n->Proxy()->VexaNodeType() == inCourse)
            return n;
    return nullptr;
}

void TPlanFiles::ReplaceTop(size_t index, TPlanNode *top, const QString &baggageList)
{
    TPlanRecord &plan = m_plans.at(index);
    m_index.remove(plan.top);
    plan.top = top;
    plan.baggageList = baggageList;
    m_index.insert(top, int(index));
}

bool TPlanFiles::Writable(const std::vector<TPlanNode *> &nodes) const
{
    for (const TPlanRecord &plan : m_plans) {
        if (plan.readError.isEmpty())
            continue;
        for (const TPlanNode *node : nodes)
            if (node && (node == plan.top || node->Contains(plan.top) || plan.top->Contains(node)))
                return false;
    }
    return true;
}

QString TPlanFiles::ReadOnlyReason(const TPlanNode *node) const
{
    if (m_readOnlyPlans == 0)
        return QString();
    // The plan whose top node holds node; the groups above plans belong to none.
    int index = -1;
    for (const TPlanNode *n = node; n && index < 0; n = n->Parent())
        index = IndexOf(n);
    if (index < 0 || m_plans[size_t(index)].readError.isEmpty())
        return QString();
    return QStringLiteral("The plan \"%1\" is read-only: reading it reported an error, so "
                          "saving would lose what was skipped.\n%2")
        .arg(m_plans[size_t(index)].entryName, m_plans[size_t(index)].readError);
}

// ---------------------------------------------------------------------------------------------
// Changed flags

void TPlanFiles::MarkChanged(TPlanNode *node)
{
    const int index = IndexOf(CoursePlanOf(node));
    if (index < 0)
        return;
    m_plans[size_t(index)].changed = true;
    m_tree.NodeChanged(node);
    m_tree.NodeChanged(m_plans[size_t(index)].top);
}

bool TPlanFiles::Changed(const TPlanNode *top) const
{
    const int index = IndexOf(top);
    return index >= 0 && m_plans[size_t(index)].changed;
}

std::vector<bool> TPlanFiles::ChangedFlags() const
{
    std::vector<bool> flags;
    flags.reserve(m_plans.size());
    for (const TPlanRecord &plan : m_plans)
        flags.push_back(plan.changed);
    return flags;
}

void TPlanFiles::SetChangedFlags(const std::vector<bool> &flags)
{
    for (size_t i = 0; i < m_plans.size() && i < flags.size(); ++i) {
        if (m_plans[i].changed != flags[i]) {
            m_plans[i].changed = flags[i];
            m_tree.NodeChanged(m_plans[i].top);
        }
    }
}

void TPlanFiles::clearChangedFlags()
{
    for (TPlanRecord &plan : m_plans) {
        if (plan.changed) {
            plan.changed = false;
            m_tree.NodeChanged(plan.top);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Documents and saving

std::unique_ptr<TUnitList> TPlanFiles::Document(const TPlanRecord &plan) const
{
    return PlanDocument(m_builder, plan.top, plan.baggageList);
}

std::unique_ptr<TUnitList> TPlanFiles::PlanDocument(const TPlanTreeBuilder &builder,
                                                    const TPlanNode *top,
                                                    const QString &baggageList)
{
    std::unique_ptr<TUnitList> doc = documentHead(builder, top, baggageList);
    for (int i = 0; i < top->ChildCount(); ++i)
        builder.AppendSubtree(*doc, top->Child(i));
    return doc;
}

std::function<QByteArray()> TPlanFiles::TakeDocument(const TPlanRecord &plan)
{
    return TakeDocument(m_tree, m_builder, plan.top, plan.baggageList);
}

std::function<QByteArray()> TPlanFiles::TakeDocument(TPlanTree &tree,
                                                     const TPlanTreeBuilder &builder,
                                                     TPlanNode *top, const QString &baggageList)
{
    // The nodes below the top leave the tree: nothing else reads them while the writer does,
    // and they are let go of where the document is written.
    std::shared_ptr<TUnitList> head = documentHead(builder, top, baggageList);
    auto nodes = std::make_shared<std::vector<std::unique_ptr<TPlanNode>>>(tree.TakeChildren(top));
    return [head, nodes, builder = &builder]() mutable {
        // Each subtree goes as soon as it is in the document, and the document as soon as it is
        // bytes: nodes, document and bytes of a large plan are never held all at once.
        for (std::unique_ptr<TPlanNode> &node : *nodes) {
            builder->AppendSubtree(*head, node.get());
            node.reset();
        }
        nodes->clear();
        QByteArray bytes = head->SaveToBytes();
        head.reset();
        return bytes;
    };
}

std::unique_ptr<TUnitList> TPlanFiles::documentHead(const TPlanRecord &plan) const
{
    return documentHead(m_builder, plan.top, plan.baggageList);
}

std::unique_ptr<TUnitList> TPlanFiles::documentHead(const TPlanTreeBuilder &builder,
                                                    const TPlanNode *topNode,
                                                    const QString &baggageList)
{
    std::unique_ptr<TUnitList> doc = builder.NodeElement(topNode);
    // The learner and the course are written back, so that a saved plan reads back whole.
    const TNodeProxy3 &top = *topNode->Proxy();
    TPropertyList &params = doc->Params();
    auto setParam = [&params](const char *name, const QString &value) {
        if (!value.isEmpty())
            params.SetValue(QString::fromLatin1(name), value);
    };
    setParam("Baggage", baggageList);
    setParam("UserName", top.UserName());
    setParam("FirstName", top.FirstName());
    setParam("LastName", top.LastName());
    setParam("LmsUserName", top.LmsUserName());
    params.SetValue(QStringLiteral("Runtime"), QStringLiteral("True"));
    if (top.SubscriptionStarted() != 0)
        doc->Attributes().SetValue(QStringLiteral("SubscriptionStarted"),
                                   FormatPlanDateTime(top.SubscriptionStarted()));
    return doc;
}

std::function<QByteArray()> TPlanFiles::DocumentWriter(const TPlanRecord &plan) const
{
    // The document is taken from the tree now; writing its bytes needs no tree.
    std::shared_ptr<const TUnitList> document = Document(plan);
    return [document] { return document->SaveToBytes(); };
}

std::vector<TDeflatedEntry>
TPlanFiles::Compressed(const std::function<bool(const TPlanRecord &)> &which) const
{
    // Plans are compressed on another thread while the next one is turned into its document.
    TEntryCompressor compressor;
    for (const TPlanRecord &plan : m_plans)
        if (!plan.entryName.isEmpty() && plan.readError.isEmpty() && which(plan))
            compressor.Add(plan.entryName, DocumentWriter(plan), plan.entryIndex);
    return compressor.Finish();
}

bool TPlanFiles::Save(bool overwriteOtherChange, bool openedReadOnly)
{
    // Only an archive is saved; a single plan document or a course writes nothing.
    if (!isSavedArchive())
        return false;
    // A read-only archive is never replaced, neither when it was opened so nor when it became
    // so since (replacing a file needs no write permission on the file itself). The attribute
    // is the owner's write permission, as at opening.
    if (openedReadOnly || IsReadOnlyFile(m_archiveFile))
        throw Exception(QStringLiteral("The archive \"%1\" is read-only; nothing was saved.")
                            .arg(m_archiveFile));
    const std::vector<TDeflatedEntry> replacements =
        Compressed([](const TPlanRecord &plan) { return plan.changed; });
    if (!replacements.empty()) {
        TPlanArchiveWriter::ReplaceEntries(m_archiveFile, replacements,
                                           overwriteOtherChange ? nullptr : &m_fingerprint);
        TakeFingerprint();
    }
    clearChangedFlags();
    return true;
}

bool TPlanFiles::SaveAs(const QString &path)
{
    if (!isSavedArchive())
        return false;
    CheckOutputFile(path, {m_archiveFile});
    // Every plan is written: the new file holds what the window shows. An archive that was
    // removed meanwhile leaves the plans alone: they go into a new archive.
    TPlanArchiveWriter::WriteCopy(m_archiveFile, path,
                                  Compressed([](const TPlanRecord &) { return true; }));
    m_archiveFile = path;
    TakeFingerprint();
    clearChangedFlags();
    return true;
}
