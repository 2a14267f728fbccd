// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <vector>

class TDesignerDocument;
class TPlanNode;

// The answers of data requests, with the values of the shell's data-object error codes.
enum TDataResult : quint32 {
    drOk = 0,
    drFail = 0x80004005,      // E_FAIL
    drBadFormat = 0x80040064, // DV_E_FORMATETC: not a format of this object
    drBadIndex = 0x80040068,  // DV_E_LINDEX
    drBadMedium = 0x80040069, // DV_E_TYMED
    drBadAspect = 0x8004006B, // DV_E_DVASPECT
};

// A request for data: the format name, the aspect, the index and the media the caller takes.
struct TDataRequest
{
    static constexpr int ContentAspect = 1;     // DVASPECT_CONTENT
    static constexpr unsigned GlobalMemory = 1; // TYMED_HGLOBAL
    static constexpr unsigned Stream = 4;       // TYMED_ISTREAM
    QString format;
    int aspect = ContentAspect;
    int index = -1;
    unsigned media = GlobalMemory | Stream;
};

// The data of nodes dragged or copied out of the tree as virtual files: "FileGroupDescriptor"
// (the names) and "FileContents" (each node's plan document with the course's baggage list).
// The tree's own formats are answered by the view's data; others get drBadFormat here.
class TKorvataDataObject
{
public:
    static constexpr int DescriptorSize = 332;
    static constexpr int NameOffset = 72;
    static constexpr int NameSize = 260;

    // nodes: the selected nodes in tree order (not owned; they must outlive the object).
    TKorvataDataObject(const TDesignerDocument &document, std::vector<TPlanNode *> nodes);

    // The data of the request into data; drOk or the error code.
    TDataResult GetData(const TDataRequest &request, QByteArray &data) const;
    // The same checks without producing data.
    TDataResult QueryGetData(const TDataRequest &request) const;

    // The file name of a node: its caption when not empty, else its name, with ".xml", cut to
    // 259 characters.
    static QString FileName(const TPlanNode *node);
    // The descriptor block of the nodes: the count, then one 332-byte record each.
    static QByteArray FileGroupDescriptor(const std::vector<TPlanNode *> &nodes);
    // The node's plan document with "Baggage" set to the list. Raises the writer's errors.
    QByteArray FileContents(const TPlanNode *node) const;

private:
    TDataResult check(const TDataRequest &request) const;

    const TDesignerDocument &m_document; // not owned
    std::vector<TPlanNode *> m_nodes;    // not owned
};
