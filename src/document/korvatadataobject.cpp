// SPDX-License-Identifier: MIT
#include "document/korvatadataobject.h"

#include "document/designerdocument.h"

#include "plan/nodeproxy3.h"
#include "plan/unitlist.h"
#include "util/errors.h"
#include "util/messageservice.h"

#include <QStringEncoder>
#include <QtEndian>
#include <cstring>

namespace {
// Offers tree nodes as virtual files in two formats: one block naming them all, and the contents
// of one node per request. QueryGetData and GetData both go through check, so they refuse the same
// requests. Record k of the block and contents index k mean the same node, because both follow the
// order of m_nodes.
const QLatin1String kDescriptorFormat("FileGroupDescriptor");
const QLatin1String kContentsFormat("FileContents");
} // namespace

TKorvataDataObject::TKorvataDataObject(const TDesignerDocument &document,
                                       std::vector<TPlanNode *> nodes)
    : m_document(document), m_nodes(std::move(nodes))
{
}

QString TKorvataDataObject::FileName(const TPlanNode *node)
{
    const TNodeProxy3 &proxy = *node->Proxy();
    const QString base = proxy.Caption().isEmpty() ? proxy.Name() : proxy.Caption();
    return (base + QStringLiteral(".xml")).left(NameSize - 1);
}

QByteArray TKorvataDataObject::FileGroupDescriptor(const std::vector<TPlanNode *> &nodes)
{
    // Two nodes need 4 + 2 * 332 = 668 bytes. The zero fill supplies the terminators and each
    // field not written below.
    QByteArray block(4 + qsizetype(nodes.size()) * DescriptorSize, '\0');
    qToLittleEndian(quint32(nodes.size()), block.data());
    for (size_t k = 0; k < nodes.size(); ++k) {
        QStringEncoder encoder("windows-1252");
        const QByteArray name = encoder.encode(FileName(nodes[k]));
        // Record 1 starts at 4 + 332 = 336, so its name begins at byte 408.
        char *record = block.data() + 4 + qsizetype(k) * DescriptorSize;
        // The name stays zero-terminated within its 260 bytes.
        std::memcpy(record + NameOffset, name.constData(),
                    size_t(std::min<qsizetype>(name.size(), NameSize - 1)));
    }
    return block;
}

QByteArray TKorvataDataObject::FileContents(const TPlanNode *node) const
{
    std::unique_ptr<TUnitList> doc = m_document.Builder().NodeToUnitList(node);
    doc->Params().SetValue(QStringLiteral("Baggage"), m_document.BaggageList());
    return doc->SaveToBytes();
}

// The order of the tests decides which code is returned when several things are wrong. Without
// nodes, a descriptor request with a bad aspect gets drBadAspect, but a contents request gets
// drFail.
TDataResult TKorvataDataObject::check(const TDataRequest &request) const
{
    if (request.format == kDescriptorFormat) {
        if (request.aspect != TDataRequest::ContentAspect)
            return drBadAspect;
        // The block describes all nodes at once, so only -1, meaning no single item, is accepted.
        if (request.index != -1)
            return drBadIndex;
        // media is a bit set: a caller offering 1 | 4 passes here and in the stream test.
        if (!(request.media & TDataRequest::GlobalMemory))
            return drBadMedium;
        return m_nodes.empty() ? drFail : drOk;
    }
    if (request.format == kContentsFormat) {
        if (m_nodes.empty())
            return drFail;
        if (request.aspect != TDataRequest::ContentAspect)
            return drBadAspect;
        // The negative test comes before the cast, which would turn -1 into a huge number.
        if (request.index < 0 || size_t(request.index) >= m_nodes.size())
            return drBadIndex;
        if (!(request.media & TDataRequest::Stream))
            return drBadMedium;
        return drOk;
    }
    return drBadFormat;
}

TDataResult TKorvataDataObject::QueryGetData(const TDataRequest &request) const
{
    return check(request);
}

TDataResult TKorvataDataObject::GetData(const TDataRequest &request, QByteArray &data) const
{
    const TDataResult result = check(request);
    if (result != drOk)
        return result;
    if (request.format == kDescriptorFormat) {
        data = FileGroupDescriptor(m_nodes);
        return drOk;
    }
    try {
        // data is assigned only after FileContents has returned, so a failure leaves the caller's
        // bytes as they were.
        data = FileContents(m_nodes[size_t(request.index)]);
    } catch (const Exception &e) {
        // Shown like every error at the event boundary; the request fails.
        MessageService::show(QStringLiteral("Error"), e.message(), MsgIcon::Error, mbOK);
        return drFail;
    }
    return drOk;
}
