/*
 * Turns a plan node, a column number and a role into what the tree shows in that cell: a text, an
 * image number, a font style, a colour or a mark. Data picks the method for the role, and that
 * method reads the node through its proxy. Columns 11 to 14 stand for result categories 1 to 4,
 * hence the column - 10 in the category code. Date texts are cached in mutable members that const
 * methods fill without a lock, so one instance must not serve several threads at once. Header
 * texts start from constants and change when SetupHeaders runs.
 */
#include "app/celltexts.h"

#include "app/designerdocument.h"
#include "app/treeroles.h"

#include "content/exerciseinterface.h"
#include "content/textpoolinterface.h"
#include "plan/nodeproxy3.h"
#include "plan/plandatetime.h"

#include <QLocale>
#include <QRegularExpression>
#include <bit>

using P = TNodeProp;

namespace {
constexpr double kFirstDayOfYear100 = -657434.0;
constexpr int kSchemeText = 85;
constexpr int kSchemeTextNotDone = 86;
constexpr int kSchemeWordFolder = 110;
constexpr int kSchemeLeaf = 87;
constexpr qsizetype kDateTextLimit = 1 << 16;

// The form's header texts and hints, before a course names them.
const char *const kFormText[11] = {"", "", "T", "Z", "", "", "", "", "", "N", ""};
const char *const kFormHint[11] = {
    "Lernweg", "Geschützt", "Typ",    "Say&Place", "Ergebnis", "Aussprachebewertung",
    "Zeit",    "Datum",     "Niveau", "",          "Category"};
// Textpool numbers of the hints; the texts of these columns are their hints.
const quint32 kHintNumber[11] = {565291, 399448, 399449, 565292, 387781, 387782,
                                 387783, 387784, 399452, 417046, 637799};
// False for columns 1, 3 and 9, which keep their short form text even after the textpool has
// supplied their hint.
const bool kTextIsHint[11] = {true, false, true, false, true, true, true, true, true, false, true};

// LevelColor and the BandDepth role both use this test, so colour and band depth agree on what a
// leaf is. Word folders count as inner nodes, single words as leaves.
bool IsLeafType(int type)
{
    return type == inDialog || type == inUnitText || type == inExercise || type == inWord ||
           type == inConversation;
}

bool IsResultColumn(int column)
{
    // Content, pronunciation and the category columns share one stop for results; the time columns
    // 6 and 7 have their own in PropagationMark.
    return column == 4 || column == 5 || column >= 11;
}
} // namespace

TCellTexts::TCellTexts(const TDesignerDocument &document) : m_document(document)
{
    // Fills the 11 fixed columns; the four category headers stay empty until SetupHeaders has run.
    for (int c = 0; c < 11; ++c) {
        m_headerText[c] = QString::fromUtf8(kFormText[c]);
        m_headerHint[c] = QString::fromUtf8(kFormHint[c]);
    }
}

void TCellTexts::SetupHeaders()
{
    TTextpoolInterface &textpool = TextpoolInterface();
    for (int c = 0; c < 11; ++c) {
        m_headerHint[c] = textpool.GetText(kHintNumber[c]);
        if (kTextIsHint[c])
            m_headerText[c] = m_headerHint[c];
    }
    // Category i has bit 1 << i and column 10 + i: i = 1 asks for the name of bit value 2 and
    // fills column 11, i = 4 asks for 16 and fills column 14.
    for (int i = 1; i <= 4; ++i) {
        const QString text = ExerciseInterface().CategoryNameOfBits(1u << i);
        m_headerText[10 + i] = text;
        m_headerHint[10 + i] = text;
    }
}

int TCellTexts::ResultImage(int percent)
{
    // The lower bound belongs to the better image: 49 is low, 50 and 79 are middle, 80 is high.
    return percent < 50 ? kImageResultLow : percent < 80 ? kImageResultMiddle : kImageResultHigh;
}

QString TCellTexts::ElapsedText(qint64 seconds)
{
    // Minutes are not padded under an hour: 65 seconds give "1:05" and 3599 give "59:59". From
    // 3600 on the hours lead and the minutes get two digits, so 3725 gives "1:02:05".
    if (seconds < 3600)
        return QString::asprintf("%d:%.2d", int(seconds / 60), int(seconds % 60));
    return QString::asprintf("%d:%.2d:%.2d", int(seconds / 3600), int(seconds / 60 % 60),
                             int(seconds % 60));
}

QString TCellTexts::resultText(qint64 count, qint64 available, int percent,
                               qint64 corrections) const
{
    // A count of -1 marks a result that does not apply and is told apart from 0, which leaves the
    // cell empty.
    if (count == -1)
        return QStringLiteral("n/a");
    // Both counts must be positive before a percentage is shown, so a node with results but
    // nothing to score stays blank. With 80 percent and 3 corrections the text is "80 (3)".
    if (count > 0 && available > 0) {
        QString text = QString::number(percent);
        if (corrections > 0)
            text += QStringLiteral(" (%1)").arg(corrections);
        return text;
    }
    return {};
}

QString TCellTexts::longDateText(double date) const
{
    const QLocale locale;
    // A default-constructed QLocale follows the application's default, so comparing it with the
    // stored one notices a switch of language. All three caches hold formatted text and have to be
    // emptied together, or old and new formats would mix.
    if (locale != m_dateLocale) {
        m_dateLocale = locale;
        m_dayTexts.clear();
        m_timeTexts.clear();
        m_dateTexts.clear();
    }
    // Plans repeat date-times; converting one to local time is the costly step.
    const quint64 key = std::bit_cast<quint64>(date);
    if (const auto known = m_dateTexts.constFind(key); known != m_dateTexts.cend())
        return *known;
    // At 65536 entries the whole-text cache is dropped at once. The day and time texts survive, so
    // refilling it costs the conversion to local time but seldom a new formatting.
    if (m_dateTexts.size() >= kDateTextLimit)
        m_dateTexts.clear();
    const QDateTime dt = PlanDateTimeToQDateTime(date);
    const QDate day = dt.date();
    // Day and time are cached apart because many date-times share a day. The two iterators point
    // into different hashes, so inserting a time text cannot invalidate dayText before both are
    // joined below.
    auto dayText = m_dayTexts.constFind(day.toJulianDay());
    if (dayText == m_dayTexts.cend())
        dayText = m_dayTexts.insert(day.toJulianDay(), locale.toString(day, QLocale::LongFormat));
    const QTime time = dt.time();
    auto timeText = m_timeTexts.constFind(time.msecsSinceStartOfDay());
    if (timeText == m_timeTexts.cend())
        timeText = m_timeTexts.insert(time.msecsSinceStartOfDay(),
                                      locale.toString(time, QLocale::LongFormat));
    return *m_dateTexts.insert(key, *dayText + QLatin1Char(' ') + *timeText);
}

// Gives an empty string for columns outside 0 to 14 and for cells that do not apply to the node's
// type. The export calls this directly, so a change here alters both the tree and the exported
// table.
QString TCellTexts::Text(const TPlanNode *node, int column) const
{
    const TNodeProxy3 &x = *node->Proxy();
    const TVexaNodeType type = x.VexaNodeType();
    switch (column) {
    case 0: {
        // When grouped by courses, a course node shows the learner, since the group above it
        // already stands for the course.
        QString text = type == inCourse && m_document.GroupMode() == 2
                           ? TDesignerDocument::LearnerName(x)
                           : TDesignerDocument::NodeDisplayName(x);
        // The ID is substituted before the text, so a "%1" inside a node's name is not taken for a
        // placeholder. The cast prints the ID as a signed number: 4294967295 would appear as -1.
        if (m_document.ShowIDs())
            text = QStringLiteral("[%1] %2").arg(qint32(x.ID())).arg(text);
        // Appended after the ID prefix, so the bullet for an unsaved plan stays at the end of the
        // text.
        if (type == inCourse && m_document.PlanChanged(node))
            text += QStringLiteral(" \u2022");
        return text;
    }
    case 3:
        // Words show the sum of content and dictation corrections, for example 2 + 1 as "3"; a sum
        // of zero leaves the cell empty.
        if (type == inWord) {
            const qint64 corrections =
                x.Int(P::ContentCorrectionCount) + x.Int(P::DictationCorrectionCount);
            if (corrections > 0)
                return QString::number(corrections);
        }
        return {};
    case 4:
        return resultText(x.Int(P::ContentResultCount), x.Int(P::ContentAvailableCount),
                          x.ContentPercent(), x.Int(P::ContentCorrectionCount));
    case 5:
        return resultText(x.Int(P::PronunciationResultCount), x.Int(P::PronunciationAvailableCount),
                          x.PronunciationPercent(), x.Int(P::PronunciationCorrectionCount));
    case 6:
        return x.Elapsed() > 0 ? ElapsedText(x.Elapsed()) : QString();
    case 7: {
        const double date = x.Date();
        // Exactly 0 means no date and gives an empty cell. Values at or below the lower limit give
        // "n/a", and longDateText is reached only with a date it can convert.
        if (date == 0)
            return {};
        if (date <= kFirstDayOfYear100)
            return QStringLiteral("n/a");
        return longDateText(date);
    }
    case 8:
        // Narrower than IsLeafType: a word has no level text of its own.
        if ((type == inDialog || type == inUnitText || type == inExercise ||
             type == inConversation) &&
            x.Int(P::Level) > 0)
            return QString::number(x.Int(P::Level));
        return {};
    case 9:
        return x.IsBookmarkVisible() ? x.Text(P::BookmarkText) : QString();
    case 10:
        if (type == inExercise)
            return ExerciseInterface().CategoryNameOfBits(quint32(x.Int(P::ExerciseCategoryBits)));
        return {};
    case 11:
    case 12:
    case 13:
    case 14: {
        const TCategoryResult r = x.GetCategory(column - 10);
        if (r.ResultCount == -1)
            return QStringLiteral("n/a");
        if (r.ResultCount > 0 && r.AvailableCount > 0)
            return QString::number(x.CategoryPercent(column - 10));
        return {};
    }
    default:
        return {};
    }
}

QString TCellTexts::ShortDateText(const TPlanNode *node) const
{
    const double date = node->Proxy()->Date();
    // Missing and "n/a" dates take the text of the long form, so both forms agree on these cases.
    if (date == 0 || date <= kFirstDayOfYear100)
        return Text(node, 7);
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // Drops the year from the locale's short format and then the separator left at its end:
    // "dd.MM.yy" becomes "dd.MM." and then "dd.MM", "M/d/yy" becomes "M/d".
    format.remove(QLatin1Char('y'), Qt::CaseInsensitive);
    if (format.endsWith(QLatin1Char('.')) || format.endsWith(QLatin1Char('/')))
        format.chop(1);
    return QLocale().toString(PlanDateTimeToQDateTime(date).date(), format);
}

int TCellTexts::ImageIndex(const TPlanNode *node, int column) const
{
    const TNodeProxy3 &x = *node->Proxy();
    const TVexaNodeType type = x.VexaNodeType();
    // Shared by all result columns. A count of 0 or -1 has no image, even where Text prints "n/a".
    // A positive count with nothing available gets its own image, while Text leaves that cell
    // empty.
    auto resultImage = [](qint64 count, qint64 available, int percent) {
        if (count <= 0)
            return -1;
        return available <= 0 ? int(kImageNothingToScore) : ResultImage(percent);
    };
    switch (column) {
    case 2:
        if (type == inDialog || type == inUnitText || type == inExercise || type == inConversation)
            return x.IsSentenceExercise() ? int(kImageSentence) : int(x.Int(P::ImageIndex));
        return -1;
    case 3: {
        if (type != inExercise || x.IsSentenceExercise())
            return -1;
        const qint64 bits = x.Int(P::ExerciseOptionBits);
        const TPlanNode *parent = node->Parent();
        const bool parentTest = parent && parent->Proxy()->Bool(P::Test);
        // Bit 10 is ignored when the direct parent is a test, whereas bit 14 counts everywhere.
        // With both bits set (1024 + 16384 = 17408) the image is 124, but under a test parent it
        // is 107.
        const bool a = !parentTest && (bits & (1 << 10));
        const bool b = bits & (1 << 14);
        return a && b ? 124 : a ? 106 : b ? 107 : -1;
    }
    case 4:
        return resultImage(x.Int(P::ContentResultCount), x.Int(P::ContentAvailableCount),
                           x.ContentPercent());
    case 5:
        return resultImage(x.Int(P::PronunciationResultCount),
                           x.Int(P::PronunciationAvailableCount), x.PronunciationPercent());
    case 9:
        // A visible bookmark takes precedence over the outline image, and its image tells whether
        // it carries a text.
        if (x.IsBookmarkVisible())
            return x.Text(P::BookmarkText).isEmpty() ? int(kImageBookmark)
                                                     : int(kImageBookmarkText);
        return x.IsBookmarkOutline() ? int(kImageBookmarkBelow) : -1;
    case 11:
    case 12:
    case 13:
    case 14: {
        const TCategoryResult r = x.GetCategory(column - 10);
        return resultImage(r.ResultCount, r.AvailableCount, x.CategoryPercent(column - 10));
    }
    default:
        return -1;
    }
}

int TCellTexts::StateImageIndex(const TPlanNode *node, int column) const
{
    return column == 1 && node->Proxy()->IsReadOnly() ? int(kImageReadOnlyState) : -1;
}

// Combines flags for column 0; the other columns are plain. A test node that is not testable is
// struck out, unless it is a course, folder or word folder. A root is bold like those but not
// exempt, so it can be both bold and struck out.
int TCellTexts::FontStyle(const TPlanNode *node, int column) const
{
    if (column != 0)
        return FontStyle::Normal;
    const TNodeProxy3 &x = *node->Proxy();
    const TVexaNodeType type = x.VexaNodeType();
    int style = FontStyle::Normal;
    const bool inner =
        type == inRoot || type == inCourse || type == inFolder || type == inWordFolder;
    if (inner)
        style |= FontStyle::Bold;
    if (x.Bool(P::Test) && !x.IsTestable() && type != inCourse && type != inFolder &&
        type != inWordFolder)
        style |= FontStyle::StrikeOutUnselected;
    return style;
}

int TCellTexts::TextSchemeColor(const TPlanNode *node, int column) const
{
    if (column != 0)
        return kSchemeText;
    const TNodeProxy3 &x = *node->Proxy();
    const TVexaNodeType type = x.VexaNodeType();
    // Inside a test, the types that FontStyle exempts from striking out are coloured by whether
    // they are done, as testable nodes are. The struck-out ones keep the normal text colour.
    if (x.Bool(P::Test)) {
        if (x.IsTestable() || type == inCourse || type == inFolder || type == inWordFolder)
            return x.IsDone() ? kSchemeText : kSchemeTextNotDone;
        return kSchemeText;
    }
    return type == inWordFolder ? kSchemeWordFolder : -1;
}

int TCellTexts::PropagationMark(const TPlanNode *node, int column) const
{
    const TNodeProxy3 &x = *node->Proxy();
    // Grayed nodes and exam content carry no mark, whatever stops are set, so this test comes
    // before the column tests.
    if (x.IsGrayed() || x.Bool(P::ExamContent))
        return MarkKind::None;
    if (IsResultColumn(column)) {
        // A stop set on the node itself wins over one inherited from above: when both hold, the
        // mark is filled.
        if (x.Bool(P::StopResultPropagation))
            return MarkKind::Filled;
        if (x.ResultStoppedAbove())
            return MarkKind::Hollow;
    } else if (column == 6 || column == 7) {
        if (x.Bool(P::StopTimePropagation))
            return MarkKind::Filled;
        if (x.TimeStoppedAbove())
            return MarkKind::Hollow;
    }
    return MarkKind::None;
}

int TCellTexts::LevelColor(int type, int depth)
{
    if (IsLeafType(type))
        return kSchemeLeaf;
    // Inner nodes are clamped to depth 3.
    static const int kColors[] = {8, 6, 5, 4};
    // Index 0 to 3 after clamping, so depth 0 gives 8, depth 2 gives 5 and depth 7 gives 4. The
    // table needs a new limit here if it gets longer.
    return kColors[std::clamp(depth, 0, 3)];
}

// An unknown role yields an invalid QVariant, which Qt views read as "nothing given". Roles that
// ignore the column return the same value for each cell of a row.
QVariant TCellTexts::Data(const TPlanNode *node, int column, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return Text(node, column);
    case TreeRole::ShortText:
        return column == 7 ? ShortDateText(node) : Text(node, column);
    case TreeRole::StaticText:
        return column == 0 ? VexaNodeTypeDisplayName(node->Proxy()->VexaNodeType()) : QString();
    case TreeRole::ImageIndex:
        return ImageIndex(node, column);
    case TreeRole::StateImageIndex:
        return StateImageIndex(node, column);
    case TreeRole::FontStyle:
        return FontStyle(node, column);
    case TreeRole::TextSchemeColor:
        return TextSchemeColor(node, column);
    case TreeRole::BackgroundSchemeColor:
        return LevelColor(node->Proxy()->VexaNodeType(), node->Depth());
    case TreeRole::AncestorBandColors: {
        // Ordered from the parent outwards to the top node. With inner ancestors at depths 1 and 0
        // the list is 6, 8; a top-level node gets an empty list.
        QList<int> colors;
        for (const TPlanNode *a = node->Parent(); a; a = a->Parent())
            colors.append(LevelColor(a->Proxy()->VexaNodeType(), a->Depth()));
        return QVariant::fromValue(colors);
    }
    case TreeRole::BandDepth: {
        const int depth = node->Depth();
        // Leaves keep their full depth while inner nodes stop at 3, matching the clamping in
        // LevelColor: at depth 5 a leaf returns 5 and a folder 3.
        return IsLeafType(node->Proxy()->VexaNodeType()) ? depth : std::min(depth, 3);
    }
    case TreeRole::PropagationMark:
        return PropagationMark(node, column);
    case TreeRole::SeparatorAbove:
        // True for top-level nodes except the first, so separators stand between plans and not
        // above the whole tree.
        return node->Parent() == nullptr && node->Row() > 0;
    case TreeRole::NodeType:
        return int(node->Proxy()->VexaNodeType());
    case TreeRole::Visible:
        return node->Visible();
    case TreeRole::SortValue:
        return TDesignerDocument::SortValue(node, column);
    default:
        return {};
    }
}
