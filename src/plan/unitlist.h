// SPDX-License-Identifier: MIT
#pragma once

// TUnitList: one element of a unit list or learning plan document; the document is its root.
//
// The documents are one line-oriented XML dialect: a declaration line, an optional
// "<?params ...?>" line, then one element tag per line with its attributes on the same line,
// no character data and no comments. The reader (LoadFromStream) and the writer
// (SaveToStream) handle exactly that dialect.
//
// Text encoding: names, values and texts are held as UTF-8. A UTF-8 document (declaration
// naming "utf-8", written with a byte order mark) keeps its bytes as they are; an ISO-8859-1
// document is read and written in the Windows-1252 code page. A document whose root is not
// Utf8 but holds characters outside that code page is written as UTF-8, so no character is
// lost.
//
// Walking and building: ForEach visits every element with its depth; AddChild builds a tree
// element by element:
//
//   TUnitList doc(QStringLiteral("course"));
//   doc.Params().SetValue(QStringLiteral("Runtime"), QStringLiteral("True"));
//   TUnitList *folder = doc.AddChild(QStringLiteral("folder"));
//   folder->Attributes().SetValue(QStringLiteral("ID"), QStringLiteral("7"));
//   doc.ForEach([](const TUnitList &e, int depth) { ... });

#include "plan/propertylist.h"
#include "util/errors.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class TStream;

// Errors of the reader: "\"<?\" expected!" with a hex dump, "\"<\" expected (%s)!".
class EUnitListError : public Exception
{
public:
    // line: the line of the document the error is in, counted from 1; 0 when unknown.
    explicit EUnitListError(const QString &message, qint64 line = 0)
        : Exception(message), m_line(line)
    {
    }
    qint64 Line() const { return m_line; }

private:
    qint64 m_line;
};

class TUnitList;

// What the reader of one document could not read (attribute texts it skipped), gathered instead
// of being shown one message a line: the first problem with its line, and how many there were.
class TUnitListProblems
{
public:
    // line: counted from 1 in the document's lines.
    void Add(qint64 line, const QString &message);
    bool IsEmpty() const { return m_count == 0; }
    qint64 Count() const { return m_count; }
    qint64 FirstLine() const { return m_firstLine; }
    const QString &FirstMessage() const { return m_firstMessage; }
    // The first message, followed by " (and 2 more errors)" when there were more.
    QString Reason() const;
    // "line 3: " and the reason; empty when there were no problems.
    QString Summary() const;

private:
    qint64 m_count = 0;
    qint64 m_firstLine = 0;
    QString m_firstMessage;
};

// Receives the elements of a document one at a time, in document order, from
// TUnitList::ReadElements. The element is valid during the call only and has no children.
class TUnitListSink
{
public:
    virtual ~TUnitListSink() = default;
    // parent: what this call returned for the element's parent; nullptr for the first element
    // (the document's root). The result stands for the element in later calls.
    virtual void *Element(const TUnitList &element, void *parent) = 0;
};

class TUnitList
{
public:
    TUnitList();
    explicit TUnitList(const QString &name);
    ~TUnitList();
    TUnitList(const TUnitList &) = delete;
    TUnitList &operator=(const TUnitList &) = delete;

    // The tag name (lower case after reading).
    QString Name() const { return QString::fromUtf8(m_name); }
    const QByteArray &NameUtf8() const { return m_name; }
    void SetName(const QString &name) { m_name = name.toUtf8(); }

    // Text content; the reader never fills it, the writer writes it when not empty.
    QString Text() const { return QString::fromUtf8(m_text); }
    void SetText(const QString &text) { m_text = text.toUtf8(); }

    // The document's encoding flag (only the root's is used): true for UTF-8.
    bool Utf8() const { return m_utf8; }
    void SetUtf8(bool utf8) { m_utf8 = utf8; }

    // Parameters of the "params" processing instruction (only the root's are used).
    TPropertyList &Params();
    const TPropertyList &Params() const;
    TPropertyList &Attributes() { return m_attributes; }
    const TPropertyList &Attributes() const { return m_attributes; }

    // Children in document order, owned by this element.
    int ChildCount() const { return int(m_children.size()); }
    TUnitList *Child(int index) const;
    // Appends a new child of that name and returns it (owned by this element).
    TUnitList *AddChild(const QString &name);
    TUnitList *AddChild(std::unique_ptr<TUnitList> child);

    // Back to a new element: empty name, text, lists and children, Utf8 false.
    void Clear();

    // Reads a document from the stream's current position into this element (cleared
    // first). Raises EUnitListError for a missing signature or a line that is no tag; the
    // elements read so far stay. An empty stream leaves the element empty. An attribute text
    // that cannot be read is skipped and goes to problems, or, without it, is shown at once as
    // "Illegal property string: \"...\"".
    void LoadFromStream(TStream &stream, TUnitListProblems *problems = nullptr);
    // Reads a document as LoadFromStream does but builds no children: the first element goes
    // into this element (name and attributes) and to the sink, every later one only to the
    // sink. Params and the encoding flag are set at the end. Memory stays bounded by the longest
    // line, whatever the document's size; a memory stream is read in place.
    void ReadElements(TStream &stream, TUnitListSink &sink, TUnitListProblems *problems = nullptr);
    // Whether LoadFromStream would read the document without raising, found without building
    // anything (for readers that load a document only when it is first asked for).
    static bool ReadsWithoutError(QByteArrayView bytes);
    // Appends the whole document (CR LF line ends, no indentation) at the stream's position.
    void SaveToStream(TStream &stream) const;
    // The document as bytes.
    QByteArray SaveToBytes() const;

    // Calls visit(element, depth) for this element (depth 0) and every descendant, in
    // document order. Iterative, so deep trees cannot exhaust the stack.
    template<class Visit> void ForEach(Visit &&visit) const
    {
        std::vector<std::pair<const TUnitList *, int>> stack{{this, 0}};
        while (!stack.empty()) {
            const auto [element, depth] = stack.back();
            stack.pop_back();
            visit(*element, depth);
            for (auto it = element->m_children.rbegin(); it != element->m_children.rend(); ++it)
                stack.emplace_back(it->get(), depth + 1);
        }
    }

    // Same names, texts, flags, parameters, attributes (in order) and children, recursively.
    bool operator==(const TUnitList &other) const;

private:
    friend class TUnitListReader;
    friend class TUnitListWriter;

    bool ShallowEquals(const TUnitList &other) const;

    QByteArray m_name;
    QByteArray m_text;
    bool m_utf8 = false;
    std::unique_ptr<TPropertyList> m_params; // created on first use
    TPropertyList m_attributes;
    std::vector<std::unique_ptr<TUnitList>> m_children;
};
