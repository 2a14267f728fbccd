// SPDX-License-Identifier: MIT
#include "plan/plandocument.h"
#include "plan/propertylistnameorder.h"
#include "plan/unitlist.h"
#include "util/messageservice.h"
#include "util/stream.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <random>

namespace {

// An exception from LoadFromStream passes straight through to the test, so inputs that are
// expected to fail go through ReadError instead. Messages the reader shows are not collected here
// either; a test that checks them sets up a MessageRecorder, or uses ReadRecording, before the
// bytes are read.
std::unique_ptr<TUnitList> Read(const QByteArray &bytes)
{
    TMemoryStream stream(bytes);
    auto doc = std::make_unique<TUnitList>();
    doc->LoadFromStream(stream);
    return doc;
}

// SaveToStream takes a const tree, so writing must leave the document as it was. Several tests use
// that: they write a tree, read the bytes back and compare the result with the same object.
QByteArray Written(const TUnitList &doc)
{
    TMemoryStream stream;
    doc.SaveToStream(stream);
    return stream.Data();
}

// These are the two heads the writer gives a document: the ISO-8859-1 one has no byte order mark,
// the UTF-8 one starts with EF BB BF, and both end in CR LF. The tests put them in front of inputs
// as well as expected outputs, so a change to the written head shows up in almost every test here.
const QByteArray kLatinHead("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n");
const QByteArray kUtf8Head("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");

// The tree as "depth:name" lines, for structure checks.
QStringList Outline(const TUnitList &doc)
{
    QStringList lines;
    // ForEach visits a parent before its children and gives the root depth 0. In that order the
    // depths alone fix the shape of the tree: "1:folder", "2:folder" is a nested pair, "1:folder",
    // "1:folder" are siblings.
    doc.ForEach([&lines](const TUnitList &e, int depth) {
        lines << QStringLiteral("%1:%2").arg(depth).arg(e.Name());
    });
    return lines;
}

// Returns the reader's message as text, or "no error", so that two readings can be compared with
// one string check. A test that passes its own doc can look afterwards at what had been read
// before the exception. Exceptions of other types are not caught and fail the test.
QString ReadError(const QByteArray &bytes, TUnitList *doc = nullptr)
{
    TUnitList local;
    TUnitList &target = doc ? *doc : local;
    TMemoryStream stream(bytes);
    try {
        target.LoadFromStream(stream);
    } catch (const EUnitListError &e) {
        return e.message();
    }
    return QStringLiteral("no error");
}

} // namespace

TEST(UnitListWriter, ANewCourseIsTwoLines)
{
    // The constructor gets "Course" and the writer gives "course", so the element name is put in
    // lower case on the way. A root without children takes the self-closing form, which leaves one
    // line for the head and one for the element.
    TUnitList doc(QStringLiteral("Course"));
    EXPECT_EQ(Written(doc), kLatinHead + "<course/>\r\n");
}

TEST(UnitListWriter, WritesParamsAttributesChildrenAndTextInTheDialect)
{
    TUnitList doc(QStringLiteral("course"));
    // Runtime is set before Baggage and Name before Caption, yet the expected bytes have them the
    // other way round: the lists are written in name order, not in the order of the calls.
    doc.Params().SetValue(QStringLiteral("Runtime"), QStringLiteral("True"));
    doc.Params().SetValue(QStringLiteral("Baggage"), QStringLiteral("a.bag,b.bag"));
    doc.Attributes().SetValue(QStringLiteral("ID"), QStringLiteral("1"));
    TUnitList *folder = doc.AddChild(QStringLiteral("Folder"));
    folder->Attributes().SetValue(QStringLiteral("Name"), QStringLiteral("a<b & 'c'"));
    folder->Attributes().SetValue(QStringLiteral("Caption"), QStringLiteral("&lt;\"\u00A0"));
    folder->AddChild(QStringLiteral("exercise"));
    doc.AddChild(QStringLiteral("word"))->SetText(QStringLiteral("plain <text>"));

    // In attribute values the markup characters, both kinds of quotes and U+00A0 are escaped. A
    // value that already looks like an entity has its ampersand escaped too, so "&lt;" becomes
    // "&amp;lt;" and reads back as the same four characters. The text of an element stands on its
    // own line and is written as it is.
    EXPECT_EQ(Written(doc), kLatinHead + "<?params Baggage=\"a.bag,b.bag\" Runtime=\"True\"?>\r\n"
                                         "<course ID=\"1\">\r\n"
                                         "<folder Caption=\"&amp;lt;&quot;&#xA0;\" "
                                         "Name=\"a&lt;b &amp; &apos;c&apos;\">\r\n"
                                         "<exercise/>\r\n"
                                         "</folder>\r\n"
                                         "<word>\r\n"
                                         "plain <text>\r\n"
                                         "</word>\r\n"
                                         "</course>\r\n");
}

TEST(UnitListReader, KeepsTheDeclaredEncodingOnTheWayBack)
{
    const QByteArray body("<course Name=\"M\xC3\xA4nner \xD0\x96 \xE4\xB8\xAD\"/>\r\n");
    // The first declaration has no byte order mark, the second has one and spells the encoding in
    // mixed case. Both must set the UTF-8 flag, and both come back with the writer's own head, so
    // the mark is added and the spelling evened out while the body stays the same byte for byte.
    for (const char *declaration : {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                                    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"uTf-8\"?>"}) {
        const auto doc = Read(QByteArray(declaration) + "\r\n" + body);
        EXPECT_TRUE(doc->Utf8());
        // The attribute is called "Name" in the document and is asked for as "name": lookups
        // ignore case, but the written form keeps the spelling that was read.
        EXPECT_EQ(doc->Attributes().ValueOf(QStringLiteral("name")),
                  QStringLiteral("M\u00E4nner \u0416 \u4E2D"));
        EXPECT_EQ(Written(*doc), kUtf8Head + body);
    }

    // An ISO-8859-1 document is written back byte for byte while it holds only ISO-8859-1
    // characters. One read with the Windows-1252 bytes of other programs ("\x80" for the euro,
    // "\x84" and "\x93" for quotes) is written as UTF-8, which every parser reads as the same
    // characters; it reads back as it was.
    const QByteArray latin = kLatinHead + "<course Name=\"M\xE4nner\xFF\"/>\r\n";
    const auto doc = Read(latin);
    EXPECT_FALSE(doc->Utf8());
    EXPECT_EQ(Written(*doc), latin);
    // Bytes 80, 84 and 93 are control codes in ISO-8859-1 but the euro sign and two quotation
    // marks in Windows-1252. The reader takes them as U+20AC, U+201E and U+201C. None of these
    // exists in ISO-8859-1, which is why the writer has to change to UTF-8 for this document.
    const auto windows = Read(kLatinHead + "<course Name=\"5 \x80 \x84gut\x93\"/>\r\n");
    EXPECT_EQ(windows->Attributes().ValueOf(QStringLiteral("Name")),
              QStringLiteral("5 \u20AC \u201Egut\u201C"));
    const QByteArray written = Written(*windows);
    EXPECT_EQ(written,
              kUtf8Head + "<course Name=\"5 \xE2\x82\xAC \xE2\x80\x9Egut\xE2\x80\x9C\"/>\r\n");
    EXPECT_EQ(Read(written)->Attributes().ValueOf(QStringLiteral("Name")),
              windows->Attributes().ValueOf(QStringLiteral("Name")));
}

TEST(UnitListWriter, WritesCharactersOutsideWindows1252AsUtf8)
{
    TUnitList doc(QStringLiteral("course"));
    doc.Attributes().SetValue(QStringLiteral("Name"), QStringLiteral("\u0416"));
    EXPECT_EQ(Written(doc), kUtf8Head + "<course Name=\"\xD0\x96\"/>\r\n");
    // The writer chose UTF-8 because of the one Cyrillic letter, not because of the flag, and
    // saving does not set the flag. A caller can therefore not tell from Utf8() alone which
    // encoding the saved bytes will have.
    EXPECT_FALSE(doc.Utf8());
}

TEST(UnitListReader, EscapedValuesReadBackUnchanged)
{
    TUnitList doc(QStringLiteral("course"));
    doc.Attributes().SetValue(QStringLiteral("A"), QStringLiteral("a<b & 'c'"));
    // This value tests the order of escaping. If its ampersand were written unescaped, the reader
    // would resolve the entity and return "<", and the comparison of the whole trees at the end
    // would fail.
    doc.Attributes().SetValue(QStringLiteral("B"), QStringLiteral("&lt;"));
    doc.Attributes().SetValue(QStringLiteral("C"), QStringLiteral("\"x\" > y\u00A0"));
    const QByteArray bytes = Written(doc);
    EXPECT_TRUE(bytes.contains("A=\"a&lt;b &amp; &apos;c&apos;\""));
    EXPECT_TRUE(bytes.contains("B=\"&amp;lt;\""));
    EXPECT_TRUE(*Read(bytes) == doc);
}

TEST(UnitListReader, TagLinesGiveLowerCaseChildlessElements)
{
    // Each form differs from the plain one in a single respect or two: a blank before the slash,
    // an attribute, an upper-case name with separate start and end lines, or indentation, trailing
    // blanks and a bare LF. All must give the same outline.
    const char *bodies[] = {
        "<folder/>",
        "<folder />",
        "<folder ID=\"7\"/>",
        "<Folder>\r\n</Folder>",
        "  <folder>  \n</folder>",
    };
    for (const char *body : bodies) {
        // A new recorder for each body, set up before the read, ties a message to the form that
        // caused it; the streamed body then names that form in the failure.
        MessageRecorder recorder;
        const auto doc = Read(kLatinHead + "<course>\r\n" + body + "\r\n</course>\r\n");
        EXPECT_EQ(Outline(*doc), (QStringList{"0:course", "1:folder"})) << body;
        EXPECT_TRUE(recorder.messages.isEmpty()) << body;
    }
}

TEST(UnitListReader, AnEmptyLineAmongElementsIsAnError)
{
    // The message quotes the offending line between the parentheses, so an empty line gives "()".
    // The rule holds among elements; empty lines after the last element are accepted, as the
    // chunked reading test further down shows.
    EXPECT_EQ(ReadError(kLatinHead + "<course>\r\n\r\n</course>"),
              QStringLiteral("\"<\" expected ()!"));
}

TEST(UnitListReader, AnElementWithOpeningAndClosingLinesIsWrittenSelfClosing)
{
    const auto doc = Read(kLatinHead + "<course>\r\n<folder ID=\"3\">\r\n</folder>\r\n</course>");
    // The tree does not record which of the two forms an element had. A folder without children or
    // text is written self-closing, and the last line gets its CR LF even though the input ended
    // without one.
    EXPECT_EQ(Written(*doc), kLatinHead + "<course>\r\n<folder ID=\"3\"/>\r\n</course>\r\n");
}

TEST(UnitListReader, PlacesElementsByTheirDepth)
{
    // Three folders are opened inside each other and closed again before the next one starts. The
    // fifth line of the tree must therefore be back at depth 1: each closing line has to take the
    // reader up by exactly one level, or the later folder and word would land inside an earlier
    // folder.
    const auto doc = Read(kLatinHead + "<course>\r\n"
                                       "<folder>\r\n<folder>\r\n<folder>\r\n<exercise/>\r\n"
                                       "</folder>\r\n</folder>\r\n</folder>\r\n"
                                       "<folder/>\r\n"
                                       "<word/>\r\n"
                                       "</course>\r\n");
    EXPECT_EQ(Outline(*doc), (QStringList{"0:course", "1:folder", "2:folder", "3:folder",
                                          "4:exercise", "1:folder", "1:word"}));
}

TEST(UnitListReader, ReadsTheParameterLine)
{
    MessageRecorder recorder;
    const auto doc = Read(kLatinHead + "<?params UserName=\"Ann\" username=\"Bob\" "
                                       "Baggage=\"a.bag\"?>\r\n<course/>");
    // UserName and username are one parameter, because names are compared without regard to case.
    // The later value, Bob, replaces Ann, and with Baggage that makes two entries. The parameter
    // line is no element, so the outline has the course alone.
    EXPECT_EQ(doc->Params().Count(), 2);
    EXPECT_EQ(doc->Params().ValueOf(QStringLiteral("USERNAME")), QStringLiteral("Bob"));
    EXPECT_EQ(doc->Params().ValueOf(QStringLiteral("baggage")), QStringLiteral("a.bag"));
    EXPECT_EQ(Outline(*doc), QStringList{"0:course"});
    EXPECT_TRUE(recorder.messages.isEmpty());
}

TEST(UnitListReader, AParameterLineWithoutBlankIsReportedWhole)
{
    MessageRecorder recorder;
    const auto doc = Read(kLatinHead + "<?params?>\r\n<course/>");
    EXPECT_TRUE(doc->Params().IsEmpty());
    // Usually the message quotes what follows the first blank, as in the next test. Here there is
    // no blank to split at, so the whole line is quoted. The fault is reported but not fatal: the
    // course on the next line is still read.
    EXPECT_EQ(recorder.texts(), QStringList{"Illegal property string: \"<?params?>\""});
    EXPECT_EQ(doc->Name(), QStringLiteral("course"));
}

TEST(UnitListReader, ABadAttributeIsReportedAndTheOthersAreKept)
{
    MessageRecorder recorder;
    const auto doc = Read(kLatinHead + "<course A=\"1\" B=2 C=\"3\"/>");
    EXPECT_EQ(doc->Attributes().Count(), 2);
    EXPECT_EQ(doc->Attributes().ValueOf(QStringLiteral("C")), QStringLiteral("3"));
    // The value of B has no quotes, which costs that one attribute; A before it and C after it are
    // kept, hence the count of 2. There is one message for the tag, and it quotes the attribute
    // text from its start to the end of the tag rather than the bad part.
    EXPECT_EQ(recorder.texts(), QStringList{"Illegal property string: \"A=\"1\" B=2 C=\"3\"/>\""});
}

TEST(UnitListReader, AnEmptyStreamGivesAnEmptyList)
{
    // A stream of no bytes is a valid, empty document. It differs from a stream that has bytes but
    // no signature, which is an error in the next test.
    const auto doc = Read(QByteArray());
    EXPECT_TRUE(doc->Name().isEmpty());
    EXPECT_EQ(doc->ChildCount(), 0);
    EXPECT_FALSE(doc->Utf8());
}

TEST(UnitListReader, AMissingSignatureShowsAHexDumpOfTheStart)
{
    // The dump has 16 bytes to a row: the hex values, a gap, then the characters, with a dot for
    // blanks, control codes and bytes above ASCII. The 18 bytes here fill one row and leave 34 35
    // for a second, which is not padded. The total stands in parentheses below.
    EXPECT_EQ(ReadError("hello world\r\n12345"),
              QStringLiteral("\"<?\" expected!\r\r"
                             "68 65 6C 6C 6F 20 77 6F 72 6C 64 0D 0A 31 32 33  "
                             "h e l l o . w o r l d . . 1 2 3 \r\n"
                             "34 35  4 5 \r\n(18 bytes)"));
    EXPECT_EQ(ReadError("\xEF\xBB\xBF<?y"),
              QStringLiteral("\"<?\" expected!\r\rEF BB BF 3C 3F 79  . . . < ? y \r\n(6 bytes)"));
    EXPECT_EQ(ReadError("<?"), QStringLiteral("\"<?\" expected!\r\r3C 3F  < ? \r\n(2 bytes)"));

    const QString longDump = ReadError(QByteArray(100, 'x'));
    // A hundred bytes would need seven rows, but the dump stops after four, that is after 64
    // bytes. The last line still gives the full size of 100, so the reader of the message can see
    // that the dump was cut.
    EXPECT_EQ(longDump.count(QStringLiteral("\r\n")), 4);
    EXPECT_TRUE(longDump.endsWith(QStringLiteral("x x \r\n(100 bytes)")));
}

TEST(UnitListReader, ALineThatIsNoTagEndsTheReadingAndKeepsWhatWasRead)
{
    TUnitList doc;
    // The quoted line keeps its leading and trailing blanks. The course and the folder were
    // already in the caller's tree when the exception came and stay there; the word after the
    // stray line is not reached.
    EXPECT_EQ(ReadError(kLatinHead + "<course>\r\n<folder/>\r\n  stray text \r\n<word/>", &doc),
              QStringLiteral("\"<\" expected (  stray text )!"));
    EXPECT_EQ(Outline(doc), (QStringList{"0:course", "1:folder"}));
}

TEST(UnitListReader, ReadsFromAndWritesToFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plan.xml"));
    TUnitList doc(QStringLiteral("course"));
    doc.SetUtf8(true);
    doc.AddChild(QStringLiteral("folder"))
        ->Attributes()
        .SetValue(QStringLiteral("Name"), QStringLiteral("\u00C4rger"));
    {
        // The inner block ends the life of the writing stream before the file is opened again.
        // Without it the reader could meet a file that is still open for writing.
        TFileStream out(path, TFileStream::fmCreate);
        doc.SaveToStream(out);
    }
    TFileStream in(path, TFileStream::fmOpenRead);
    TUnitList read;
    read.LoadFromStream(in);
    EXPECT_TRUE(read == doc);
}

TEST(UnitListWriter, DeepTreesAreWrittenReadAndFreedWithoutRecursion)
{
    TUnitList doc(QStringLiteral("course"));
    TUnitList *element = &doc;
    // AddChild returns the new child, so the loop builds one chain of 100000 levels. Writing,
    // reading, comparing and destroying it each walk the full depth, and a function that called
    // itself once per level could run out of stack.
    for (int i = 0; i < 100000; ++i)
        element = element->AddChild(QStringLiteral("folder"));
    const auto read = Read(Written(doc));
    EXPECT_TRUE(*read == doc);
}

// Random documents: every element, attribute, parameter and the flag survive a round trip,
// and a standard XML parser accepts the written bytes with the same values.
class UnitListRoundTrip : public ::testing::TestWithParam<bool>
{
};

TEST_P(UnitListRoundTrip, RandomDocumentsReadBackEqualAndAreWellFormedXml)
{
    const bool utf8 = GetParam();
    // Fixed seeds make a failing document come back on the next run. All choices draw from this
    // one generator, so adding or moving a draw anywhere below changes the documents that follow
    // it.
    std::mt19937 random(utf8 ? 7 : 11);
    // Both alphabets hold the characters that need escaping. The ISO-8859-1 one ends at U+00FF on
    // purpose: a character beyond it would make the writer change to UTF-8, and the latin1 setting
    // given to pugixml below would then misread the bytes.
    const QString alphabet =
        utf8 ? QStringLiteral("abcXYZ019 &<>\"'\u00A0\u00E4\u00DF\u0416\u4E2D=/?")
             : QStringLiteral("abcXYZ019 &<>\"'\u00A0\u00E4\u00DF\u00FF=/?");
    auto text = [&](int maxLength) {
        QString s;
        for (int n = int(random() % unsigned(maxLength + 1)); n > 0; --n)
            s += alphabet[int(random() % unsigned(alphabet.size()))];
        return s;
    };
    const char *tags[] = {"course", "folder", "exercise", "word", "wordfolder"};
    for (int round = 0; round < 20; ++round) {
        TUnitList doc(QStringLiteral("course"));
        doc.SetUtf8(utf8);
        doc.Params().SetValue(QStringLiteral("UserName"), text(8));
        std::vector<TUnitList *> elements{&doc};
        for (int i = 0; i < 40; ++i) {
            // The parent is drawn from all elements made so far, the root included, so the trees
            // vary from flat to deep. The root and 40 additions give 41 elements.
            TUnitList *parent = elements[random() % elements.size()];
            TUnitList *e = parent->AddChild(QString::fromLatin1(tags[random() % 5]));
            for (int a = int(random() % 6); a > 0; --a)
                e->Attributes().SetValue(QStringLiteral("Attr%1").arg(random() % 10), text(12));
            // About a quarter of the elements that have attributes get a value with a line break,
            // which the alphabet cannot produce. SetValues replaces by index, so index 0 must
            // exist; hence the check of the count.
            if (random() % 4 == 0 && e->Attributes().Count() > 0)
                e->Attributes().SetValues(0, QStringLiteral("line\r\nbreak"));
            elements.push_back(e);
        }

        const QByteArray bytes = Written(doc);
        ASSERT_TRUE(*Read(bytes) == doc) << bytes.toStdString();

        pugi::xml_document xml;
        // By default pugixml turns line breaks and tabs inside attribute values into blanks. That
        // flag is taken out so that the values can be compared unchanged. Its default settings
        // also leave out the declaration and the parameter line, so the root element is what
        // remains at the top level.
        const pugi::xml_parse_result parsed =
            xml.load_buffer(bytes.constData(), size_t(bytes.size()),
                            pugi::parse_default & ~pugi::parse_wconv_attribute,
                            utf8 ? pugi::encoding_utf8 : pugi::encoding_latin1);
        ASSERT_TRUE(parsed) << parsed.description() << "\n" << bytes.toStdString();
        // Walk both trees in document order and compare every attribute value.
        std::vector<pugi::xml_node> nodes;
        for (pugi::xml_node n = xml.first_child(); n; n = n.next_sibling())
            nodes.push_back(n);
        int index = 0;
        // The nodes go onto the stack in reverse, which leaves the first one on top. Popping a
        // node and pushing its children reversed gives the order of ForEach: parent, first child
        // with all below it, then the next child.
        std::vector<pugi::xml_node> stack(nodes.rbegin(), nodes.rend());
        doc.ForEach([&](const TUnitList &e, int) {
            // An ASSERT inside the lambda leaves the lambda but not the test, and ForEach goes on
            // with the next element. The count of 41 checked after the walk shows whether each
            // element got to its end.
            ASSERT_FALSE(stack.empty());
            pugi::xml_node n = stack.back();
            stack.pop_back();
            std::vector<pugi::xml_node> children;
            for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
                children.push_back(c);
            stack.insert(stack.end(), children.rbegin(), children.rend());
            EXPECT_EQ(QString::fromUtf8(n.name()), e.Name());
            for (int a = 0; a < e.Attributes().Count(); ++a) {
                const QString expected = e.Attributes().Values(a);
                EXPECT_EQ(QString::fromUtf8(
                              n.attribute(e.Attributes().NameUtf8(a).toByteArray()).value()),
                          expected);
            }
            ++index;
        });
        EXPECT_EQ(index, 41);
    }
}

// The parameter is the UTF-8 flag: false runs the test with ISO-8859-1 documents, true with UTF-8
// ones.
INSTANTIATE_TEST_SUITE_P(Encodings, UnitListRoundTrip, ::testing::Values(false, true));

namespace {

// A stream that hands out at most a few bytes per read, so that lines, CR LF pairs and the
// signature straddle the reader's chunks.
class TrickleStream : public TStream
{
public:
    explicit TrickleStream(const QByteArray &bytes) : m_bytes(bytes) {}
    qint64 Read(void *buffer, qint64 count) override
    {
        // The size depends on the position: one byte at position 0, two at position 1, one again
        // at position 3, two at position 4. The breaks thus fall at the same places on each run,
        // and a CR can be the last byte of one read with its LF in the next.
        return m_bytes.Read(buffer, std::min<qint64>(count, 1 + m_bytes.Position() % 3));
    }
    qint64 Write(const void *, qint64) override { return 0; }
    qint64 Seek(qint64 offset, TSeekOrigin origin) override { return m_bytes.Seek(offset, origin); }
    qint64 Size() override { return m_bytes.Size(); }

private:
    TMemoryStream m_bytes;
};

// The tree built by the sink from ReadElements: the same outline as the built tree.
struct OutlineSink : TUnitListSink
{
    // The sink hands out an index into this list as the element's handle. Index 0 would be a null
    // pointer, which means "no parent", so slot 0 is filled in advance. The first element gets
    // depth 0 and handle 1; a child that comes with handle 1 gets depths[1] + 1, which is 1. The
    // handle is a number and must not be dereferenced.
    std::vector<int> depths{-1};
    QStringList lines;
    void *Element(const TUnitList &element, void *parent) override
    {
        const int depth = parent ? depths[size_t(reinterpret_cast<quintptr>(parent))] + 1 : 0;
        depths.push_back(depth);
        lines << QStringLiteral("%1:%2:%3")
                     .arg(depth)
                     .arg(element.Name())
                     .arg(element.Attributes().Count());
        return reinterpret_cast<void *>(quintptr(depths.size() - 1));
    }
};

} // namespace

// Read in place, read in chunks and read element by element give the same tree and the same
// errors, wherever the chunks break the lines.
TEST(UnitListReader, ChunkedAndElementWiseReadingMatchTheReadInPlace)
{
    // The surplus closing tag and the word after it are deliberate. The test does not say what
    // tree they should give, just that the three ways of reading agree on it.
    const QByteArray body = "<course A=\"1\">\r\n<folder>\r\n<exercise ID=\"5\"/>\r\n</folder>\r\n"
                            "</course>\r\n</course>\r\n<word B=\"2\"/>";
    const QByteArray cases[] = {
        kLatinHead + body,
        kLatinHead + body + QByteArray("\r\n \t\r\n\r\n\0 \r", 11), // blank end
        kUtf8Head + "<?params X=\"1\"?>\r\n" + body,                // parameters
        kLatinHead + "<a>\r<b/>\r</a>\n<c/>\n\r\n",                 // CR and LF alone
        kLatinHead + "<a>\r\n  \r\n<b/>",                           // blank line inside
        kLatinHead + "\r\n<?params X=\"1\"?>\r\n<a/>",              // blank before params
        kLatinHead + "<a>\r\nnot a tag  \r\n<b/>",                  // error in the middle
        kLatinHead + "<a>\r\nnot a tag  \r\n \r\n",                 // error on the last line
        "<x/>\r\n",                                                 // no signature
    };
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        TUnitList inPlace;
        const QString inPlaceError = ReadError(bytes, &inPlace);

        TUnitList chunked;
        TrickleStream trickle(bytes);
        QString chunkedError = QStringLiteral("no error");
        try {
            chunked.LoadFromStream(trickle);
        } catch (const EUnitListError &e) {
            chunkedError = e.message();
        }
        EXPECT_EQ(chunkedError, inPlaceError);
        // After an error the test compares the messages and leaves the partly read trees alone.
        if (inPlaceError == QStringLiteral("no error")) {
            EXPECT_TRUE(chunked == inPlace);
        }

        TUnitList root;
        OutlineSink sink;
        TrickleStream again(bytes);
        QString sinkError = QStringLiteral("no error");
        try {
            // Here the elements go to the sink, while the parameters and the encoding flag are
            // still stored in root. That is why these two are checked on root and the elements on
            // the sink's lines.
            root.ReadElements(again, sink);
        } catch (const EUnitListError &e) {
            sinkError = e.message();
        }
        EXPECT_EQ(sinkError, inPlaceError);
        if (inPlaceError != QStringLiteral("no error"))
            continue;
        QStringList expected;
        inPlace.ForEach([&expected](const TUnitList &e, int depth) {
            expected
                << QStringLiteral("%1:%2:%3").arg(depth).arg(e.Name()).arg(e.Attributes().Count());
        });
        EXPECT_EQ(sink.lines.join(u'|'), expected.join(u'|'));
        EXPECT_TRUE(root.Params() == inPlace.Params());
        EXPECT_EQ(root.Utf8(), inPlace.Utf8());
    }
}

namespace {
// Every element as "depth:name A=v B=w" with its attributes in name order, then the parameters:
// what a document says, whatever form its writer gave it.
QStringList Content(const TUnitList &doc)
{
    QStringList lines;
    auto pairs = [](const TPropertyList &list) {
        QStringList texts;
        for (int i = 0; i < list.Count(); ++i)
            texts << QString::fromUtf8(list.NameUtf8(i)) + QLatin1Char('=') +
                         QString::fromUtf8(list.ValueUtf8(i));
        // Sorting takes the attribute order out of the comparison. Names and values are compared
        // exactly, so a difference in case still counts.
        texts.sort();
        return texts.join(QLatin1Char(' '));
    };
    doc.ForEach([&](const TUnitList &e, int depth) {
        lines << QStringLiteral("%1:%2 %3").arg(depth).arg(e.Name(), pairs(e.Attributes()));
    });
    lines << QStringLiteral("params ") + pairs(doc.Params());
    return lines;
}

QByteArray Fixture(const char *name)
{
    QFile file(QStringLiteral(KORVATA_SOURCE_DIR "/tests/data/othertools/") + QLatin1String(name));
    // A file that cannot be opened is recorded as a failure under its name, but the function still
    // returns, with no bytes.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// Reads bytes with every message recorded; the messages are returned.
QStringList ReadRecording(const QByteArray &bytes, std::unique_ptr<TUnitList> &doc)
{
    QStringList messages;
    // The handler refers to the local list, so the previous handler has to be back in place before
    // the function returns. Answering mbOK lets the reader carry on after each report.
    const MessageService::Handler previous =
        MessageService::setHandler([&messages](const MessageRequest &request) {
            messages << request.text;
            return mbOK;
        });
    doc = Read(bytes);
    MessageService::setHandler(previous);
    return messages;
}
} // namespace

// Documents that other writers made of the same plan read as the designer's own form: empty
// elements as start and end tag, single quotes, comments, several tags on a line, attributes
// in another order, character references and blanks around "=".
TEST(UnitListReader, ReadsOtherWritersFormsOfTheSameDocument)
{
    std::unique_ptr<TUnitList> reference;
    ASSERT_EQ(ReadRecording(Fixture("aschmidt_writer.xml"), reference), QStringList());
    const QStringList expected = Content(*reference);
    // This guards the comparisons below: without it, a reference that was read as nearly empty
    // could match other readings that were just as empty.
    ASSERT_GT(expected.size(), 10);
    for (const char *name :
         {"aschmidt_elementtree.xml", "aschmidt_c14n.xml", "aschmidt_noblanks.xml"}) {
        std::unique_ptr<TUnitList> doc;
        EXPECT_EQ(ReadRecording(Fixture(name), doc), QStringList()) << name;
        EXPECT_EQ(Content(*doc), expected) << name;
    }

    std::unique_ptr<TUnitList> utf8, refs;
    ASSERT_EQ(ReadRecording(Fixture("umlauts_utf8.xml"), utf8), QStringList());
    EXPECT_EQ(ReadRecording(Fixture("umlauts_ascii_refs.xml"), refs), QStringList());
    EXPECT_EQ(Content(*refs), Content(*utf8));
    // The last character lies outside the 16-bit range and takes two QChars. Checking the text
    // itself, besides the equality of both files, shows that they do not merely share the same
    // mistake.
    EXPECT_EQ(utf8->Child(0)->Attributes().ValueOf(QStringLiteral("Name")),
              QString::fromUtf8("Gr\u00FC\u00DFe \u20AC \U0001F600"));

    std::unique_ptr<TUnitList> spaced;
    EXPECT_EQ(ReadRecording(kLatinHead + "<course>\r\n  <exercise ID = \"20002\"\tDone = "
                                         "'True'/>\r\n</course>\r\n",
                            spaced),
              QStringList());
    std::unique_ptr<TUnitList> marked;
    // Doctype, comments and processing instructions, some spread over several lines and some
    // between tags on one line, must add no element and raise no message.
    EXPECT_EQ(ReadRecording("<?xml version=\"1.0\"?>\n<!DOCTYPE course [\n<!ENTITY x \"y\">\n]>\n"
                            "<!-- a\ncomment -->\n<course ID = '1'><folder ID=\"2\"></folder>"
                            "<?pi x?><!-- b --></course>\n",
                            marked),
              QStringList());
    EXPECT_EQ(Outline(*marked), QStringList({"0:course", "1:folder"}));
    EXPECT_EQ(ReadRecording("<?xml version=\"1.0\"?><!DOCTYPE course [<!ENTITY x \"y\">]>"
                            "<course><folder ID=\"2\"/></course>",
                            marked),
              QStringList());
    EXPECT_EQ(Outline(*marked), QStringList({"0:course", "1:folder"}));
    const TPropertyList &attributes = spaced->Child(0)->Attributes();
    EXPECT_EQ(attributes.ValueOf(QStringLiteral("ID")), QStringLiteral("20002"));
    EXPECT_EQ(attributes.ValueOf(QStringLiteral("Done")), QStringLiteral("True"));
}

// A document in UTF-16 with a byte order mark (iconv's little-endian form, Python's big-endian
// one) reads as its UTF-8 form, and is written back as that form.
TEST(UnitListReader, Utf16DocumentsReadAsTheirUtf8Form)
{
    TMemoryStream utf8Bytes(Fixture("umlauts_utf8.xml"));
    const std::unique_ptr<TUnitList> utf8 = ReadPlanDocument(utf8Bytes);
    for (const char *name : {"umlauts_utf16le.xml", "umlauts_utf16be.xml"}) {
        SCOPED_TRACE(name);
        const MessageRecorder recorder;
        TMemoryStream stream(Fixture(name));
        const std::unique_ptr<TUnitList> doc = ReadPlanDocument(stream);
        EXPECT_TRUE(recorder.messages.isEmpty());
        EXPECT_EQ(Content(*doc), Content(*utf8));
        EXPECT_TRUE(doc->Utf8());
        // Equal bytes go further than equal content: attribute order, parameters and head must
        // match as well.
        EXPECT_EQ(doc->SaveToBytes(), utf8->SaveToBytes());
        EXPECT_EQ(stream.Position(), stream.Size());
    }
    // An odd number of bytes, a lone surrogate: no text to read.
    for (const QByteArray &bad :
         {QByteArray("\xFF\xFE<\0?\0x", 7), QByteArray("\xFF\xFE<\0\x00\xD8?\0", 8)}) {
        TMemoryStream stream(bad);
        EXPECT_THROW(ReadPlanDocument(stream), Exception) << bad.toHex().toStdString();
    }
}

// Given somewhere to gather them, the reader shows nothing: what it skips is kept with the line
// of the first problem and the count of the lines that have one, and the rest is read.
TEST(UnitListReader, GathersWhatItCannotReadWithTheLineOfTheFirst)
{
    const struct
    {
        QByteArray text;
        QString summary;
        QStringList outline;
    } cases[] = {
        {kLatinHead + "<?params A=\"1\"?>\r\n<course>\r\n<folder/>\r\n</course>\r\n",
         QString(),
         {"0:course", "1:folder"}},
        {kLatinHead + "<?params A=1?>\r\n<course/>\r\n",
         "line 2: Illegal property string: \"A=1?>\"",
         {"0:course"}},
        {kLatinHead + "<course>\n<folder B=\"2' C=\"3\"/>\r\n<folder D=4/>\r</course>",
         "line 3: Illegal property string: \"B=\"2' C=\"3\"/>\" (and 1 more error)",
         {"0:course", "1:folder", "1:folder"}},
        {kLatinHead + "<!-- a\r\ncomment -->\r\n<course><folder A=1/><folder B='2/></course>\r\n",
         "line 4: Illegal property string: \"A=1/>\" (and 1 more error)",
         {"0:course", "1:folder", "1:folder"}},
        {kLatinHead + "<course>\r\n<folder ID=\"7\"\r\n<exercise/>\r\n</course>\r\n",
         "line 3: Tag without end: \"<folder ID=\"7\"\"",
         {"0:course", "1:folder", "2:exercise"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const MessageRecorder recorder;
        TMemoryStream stream(c.text);
        TUnitListProblems problems;
        TUnitList doc;
        // Passing the collector is what silences the reader; the recorder is there to prove that
        // no message gets out. For a document without faults the summary is empty.
        doc.LoadFromStream(stream, &problems);
        EXPECT_EQ(problems.Summary(), c.summary);
        EXPECT_TRUE(recorder.messages.isEmpty());
        EXPECT_EQ(Outline(doc), c.outline);
    }
    // The reader's own errors name their line too.
    TMemoryStream stream(kLatinHead + "<course>\r\n\r\n<folder/>\r\n</course>\r\n");
    TUnitList doc;
    try {
        doc.LoadFromStream(stream);
        ADD_FAILURE() << "no error";
    } catch (const EUnitListError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("\"<\" expected ()!"));
        EXPECT_EQ(e.Line(), 3);
    }
}

// An element of a million attributes in shuffled order reads into a complete, sorted list:
// each attribute is sorted in once, not inserted into the list one at a time.
TEST(UnitListReader, AnElementOfAMillionShuffledAttributesReadsWhole)
{
    constexpr int kCount = 1000000;
    std::vector<int> order(kCount);
    for (int i = 0; i < kCount; ++i)
        order[size_t(i)] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(29));
    QByteArray line("<folder");
    // The longest attribute, such as N999999="96" with its leading blank, takes 13 bytes, so 18
    // for each is enough to build the line without moving it.
    line.reserve(qsizetype(kCount) * 18);
    for (int i : order)
        line += " N" + QByteArray::number(i) + "=\"" + QByteArray::number(i % 97) + '"';
    line += " n5=\"last\"/>\r\n"; // a repeated name: the last value wins
    const auto doc = Read(kLatinHead + line);
    const TPropertyList &attributes = doc->Attributes();
    ASSERT_EQ(attributes.Count(), kCount);
    // Requiring each name to be strictly less than the next proves two things at once: the list is
    // sorted, and no name occurs twice, so n5 has replaced N5 rather than joined it.
    for (int i = 1; i < kCount; ++i)
        ASSERT_LT(PropertyNameOrder::Compare(attributes.NameUtf8(i - 1), attributes.NameUtf8(i)), 0)
            << i;
    EXPECT_EQ(attributes.ValueOf(QStringLiteral("N5")), QStringLiteral("last"));
    EXPECT_EQ(attributes.ValueOf(QStringLiteral("N999999")), QString::number(999999 % 97));
}
