// SPDX-License-Identifier: MIT
#include "document/celltexts.h"

#include "document/designerdocument.h"
#include "document/treeroles.h"

#include "content/course.h"
#include "content/exerciseinterface.h"
#include "content/textpoolinterface.h"
#include "plan/nodeproxy3.h"
#include "plan/plandatetime.h"

#include <QLocale>
#include <QRegularExpression>
#include <bit>

using P = TNodeProp;

namespace {
// Dates at or before this value show as "n/a", while a date of exactly 0 counts as missing and
// leaves the cell empty. AppendText, AppendIsoDateText and ShortDateText all test the same two
// cases, so they must change together.
constexpr double kFirstDayOfYear100 = -657434.0;
constexpr int kSchemeText = 85;
constexpr int kSchemeTextNotDone = 86;
constexpr int kSchemeWordFolder = 110;
constexpr int kSchemeLeaf = 87;
// Bound on the cached time texts: a day has 86,400,000 milliseconds, so caching by millisecond
// could otherwise grow without a useful limit.
constexpr qsizetype kDateTextLimit = 1 << 16;

// The form's header texts and hints, before a course names them.
const char *const kFormText[11] = {"", "", "T", "Z", "", "", "", "", "", "N", ""};
const char *const kFormHint[11] = {
    "Lernweg", "Geschützt", "Typ",    "Say&Place", "Ergebnis", "Aussprachebewertung",
    "Zeit",    "Datum",     "Niveau", "",          "Category"};
// Textpool numbers of the hints; the texts of these columns are their hints.
const quint32 kHintNumber[11] = {565291, 399448, 399449, 565292, 387781, 387782,
                                 387783, 387784, 399452, 417046, 637799};
// Columns 1, 3 and 9 are false and keep their form texts ("", "Z" and "N") after SetupHeaders;
// only their hints change with the course.
const bool kTextIsHint[11] = {true, false, true, false, true, true, true, true, true, false, true};

// Decides between the two colouring rules: leaves take one colour and their real depth, while
// other nodes are coloured and banded by clamped depth. LevelColor and the BandDepth role must
// agree on it.
bool IsLeafType(int type)
{
    return type == inDialog || type == inUnitText || type == inExercise || type == inWord ||
           type == inConversation;
}

// The content result, the pronunciation result and the four category columns: those whose marks in
// PropagationMark follow the result propagation rather than the time propagation.
bool IsResultColumn(int column)
{
    return column == 4 || column == 5 || column >= 11;
}

// Copies n UTF-16 units below 0x80 as bytes.
void narrowAscii(char *__restrict dst, const char16_t *__restrict src, size_t n)
{
    // The buffers must not overlap, as __restrict promises the compiler, and the caller must have
    // checked the units: a larger one would lose its high byte here.
    for (size_t i = 0; i < n; ++i)
        dst[i] = char(src[i]);
}

// Appends text as UTF-8; plain ASCII, nearly every text here, without a conversion. Both
// loops run to the end without a branch per unit, so that the compiler can widen them.
void appendUtf8(std::string &out, QStringView text)
{
    const auto *src = reinterpret_cast<const char16_t *>(text.utf16());
    const size_t n = size_t(text.size());
    // Collects the bits of all units, so that one comparison after the loop tells whether any unit
    // reaches 0x80. For "a~" it is 0x61 | 0x7E = 0x7F and the text is copied directly; one "é"
    // (0xE9) pushes it over the limit.
    char16_t bits = 0;
    for (size_t i = 0; i < n; ++i)
        bits |= src[i];
    if (bits >= 0x80) {
        const QByteArray bytes = text.toUtf8();
        out.append(bytes.constData(), size_t(bytes.size()));
        return;
    }
    // Only what lies behind the old end is written, so text already in out stays; an empty text
    // resizes by nothing and copies nothing.
    const size_t at = out.size();
    out.resize(at + n);
    narrowAscii(out.data() + at, src, n);
}

// Names and bookmark texts longer than this are cut where they are shown, printed and
// exported: a single name of megabytes would otherwise be laid out, painted and copied whole.
constexpr qsizetype kMaxShownCharacters = 4000;

// Appends a name as appendUtf8 does, cut to kMaxShownCharacters with "…" at the cut.
void appendShown(std::string &out, QStringView text)
{
    if (text.size() <= kMaxShownCharacters) {
        appendUtf8(out, text);
        return;
    }
    // Counted in UTF-16 units. If unit 4000 is the first half of a surrogate pair, its second half
    // would fall behind the cut, so only 3999 units are kept.
    qsizetype cut = kMaxShownCharacters;
    if (text[cut - 1].isHighSurrogate())
        --cut; // never half a character
    appendUtf8(out, text.first(cut));
    out += "\u2026";
}

void appendNumber(std::string &out, qint64 value)
{
    // Room enough for any qint64: at most 19 digits and a sign. The digits are produced from the
    // last to the first, so the buffer fills from its end.
    char digits[24];
    char *end = digits + sizeof digits, *p = end;
    const bool negative = value < 0;
    // Negated as unsigned, because the smallest qint64 has no positive counterpart and negating it
    // as signed would overflow. For -42, v is 42 and the loop writes '2', then '4', before the
    // sign goes in front.
    quint64 v = negative ? 0 - quint64(value) : quint64(value);
    // Runs at least once, so that 0 gives "0" and not an empty text.
    do {
        *--p = char('0' + v % 10);
        v /= 10;
    } while (v);
    if (negative)
        *--p = '-';
    out.append(p, size_t(end - p));
}

// Writes the last two decimal digits with a leading zero: 7 gives "07", and 123 would give "23".
// The value must not be negative, as the remainders would then lead to characters below '0'.
void appendTwoDigits(std::string &out, int value)
{
    out += char('0' + value / 10 % 10);
    out += char('0' + value % 10);
}

} // namespace

// Fills the first 11 columns from the form's texts; the four category columns stay empty until
// SetupHeaders, and ColumnName falls back to English names for them. The document is held by
// reference and must outlive this object.
TCellTexts::TCellTexts(const TDesignerDocument &document) : m_document(document)
{
    for (int c = 0; c < 11; ++c) {
        m_headerText[c] = QString::fromUtf8(kFormText[c]);
        m_headerHint[c] = QString::fromUtf8(kFormHint[c]);
    }
}

// Must run again whenever another course is opened, since header texts are copies. The category
// cache is dropped first, as its names come from the course as well.
void TCellTexts::SetupHeaders()
{
    ResetTextCaches();
    TTextpoolInterface &textpool = m_document.Course().Textpool();
    for (int c = 0; c < 11; ++c) {
        m_headerHint[c] = textpool.GetText(kHintNumber[c]);
        if (kTextIsHint[c])
            m_headerText[c] = m_headerHint[c];
    }
    // Columns 11 to 14 stand for category bits 1 to 4: i = 1 passes the bits 2 and fills column
    // 11, i = 4 passes 16 and fills column 14.
    for (int i = 1; i <= 4; ++i) {
        const QString text = m_document.Course().Exercises().CategoryNameOfBits(1u << i);
        m_headerText[10 + i] = text;
        m_headerHint[10 + i] = text;
    }
}

// The bounds belong to the higher image: 49 is low, 50 and 79 are middle, 80 is high.
int TCellTexts::ResultImage(int percent)
{
    return percent < 50 ? kImageResultLow : percent < 80 ? kImageResultMiddle : kImageResultHigh;
}

void TCellTexts::AppendElapsedText(std::string &out, qint64 seconds)
{
    // "%d:%.2d" under an hour, else "%d:%.2d:%.2d".
    if (seconds < 0) {
        // Negative values go through printf formatting, because appendTwoDigits takes only
        // non-negative numbers.
        out += QString::asprintf("%d:%.2d", int(seconds / 60), int(seconds % 60)).toStdString();
        return;
    }
    if (seconds < 3600) {
        appendNumber(out, int(seconds / 60));
        out += ':';
        appendTwoDigits(out, int(seconds % 60));
        return;
    }
    // Hours are not limited to a day. For 3725 seconds this gives 3725 / 3600 = 1, 62 % 60 = 2 and
    // 3725 % 60 = 5, so "1:02:05"; 125 seconds take the branch above and give "2:05".
    appendNumber(out, int(seconds / 3600));
    out += ':';
    appendTwoDigits(out, int(seconds / 60 % 60));
    out += ':';
    appendTwoDigits(out, int(seconds % 60));
}

// A count of -1 means "n/a"; a count of 0, or nothing available, leaves the cell empty rather than
// showing 0. With 85 percent and 2 corrections the text is "85 (2)".
void TCellTexts::appendResultText(std::string &out, qint64 count, qint64 available, int percent,
                                  qint64 corrections) const
{
    if (count == -1) {
        out += "n/a";
        return;
    }
    if (count > 0 && available > 0) {
        appendNumber(out, percent);
        if (corrections > 0) {
            out += " (";
            appendNumber(out, corrections);
            out += ')';
        }
    }
}

// Joins a cached day text and a cached time text, so that a long list of dates formats each day
// and each time of day only rarely.
void TCellTexts::appendLongDateText(std::string &out, double date) const
{
    const QLocale locale;
    // Has to come before any cache lookup: the keys are only a day or a time and do not say in
    // which locale the text was made.
    if (locale != m_dateLocale) {
        m_dateLocale = locale;
        m_days.clear();
        m_timeTexts.clear();
    }
    QDate day;
    int ms = 0;
    if (!SplitPlanDateTime(date, day, ms)) {
        out += ' '; // no day and no time to name
        return;
    }
    // Converting to local time asks the time zone each time: only days on which the local
    // clock jumps need it, to show a skipped time as the clock shows it.
    if (LocalClockJumpsOn(day)) {
        const QDateTime dt = PlanDateTimeToQDateTime(date);
        day = dt.date();
        ms = dt.time().msecsSinceStartOfDay();
    }
    out += dayOf(day).text;
    out += ' ';
    auto time = m_timeTexts.constFind(ms);
    if (time == m_timeTexts.cend()) {
        // The whole cache is dropped when full, which is cheaper than tracking use. The iterator
        // is then taken from insert, so the clearing cannot leave it dangling.
        if (m_timeTexts.size() >= kDateTextLimit)
            m_timeTexts.clear();
        time = m_timeTexts.insert(
            ms, locale.toString(QTime::fromMSecsSinceStartOfDay(ms), QLocale::LongFormat)
                    .toStdString());
    }
    out += *time;
}

// Formats with the default locale but does not check whether it changed; appendLongDateText does
// that before calling. The reference points into the hash, so use it before the next call, which
// may insert and move the entries.
const TCellTexts::DayText &TCellTexts::dayOf(const QDate &day) const
{
    const qint64 key = day.toJulianDay();
    auto it = m_days.constFind(key);
    if (it == m_days.cend()) {
        DayText info;
        info.text = QLocale().toString(day, QLocale::LongFormat).toStdString();
        it = m_days.insert(key, info);
    }
    return *it;
}

const std::string &TCellTexts::categoryText(quint32 bits) const
{
    // The name depends on the lowest category bit only; it comes from the course's textpool.
    const int key = TExerciseInterface::LowestCategoryBit(bits);
    if (!m_categoryKnown[key]) {
        m_categoryTexts[key] =
            m_document.Course().Exercises().CategoryNameOfBits(bits).toStdString();
        m_categoryKnown[key] = true;
    }
    return m_categoryTexts[key];
}

// Passes each single bit from 0 to 6 and finally 0, which fills entry 7 for "no category". The
// date caches are still written by const methods, so each thread needs its own copy of the object.
void TCellTexts::KnowCourseTexts() const
{
    for (int bit = 0; bit <= 7; ++bit)
        categoryText(bit < 7 ? 1u << bit : 0u);
}

// Clearing the flags is enough, as categoryText overwrites the old string at its next lookup.
// Header texts and date caches are not touched.
void TCellTexts::ResetTextCaches()
{
    std::fill(std::begin(m_categoryKnown), std::end(m_categoryKnown), false);
}

QString TCellTexts::Text(const TPlanNode *node, int column) const
{
    std::string text;
    AppendText(text, node, column);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Only appends and never clears out; TCsvRows relies on this, as it notes the size before the call
// and quotes what follows. Columns 1 and 2 have no text and append nothing, their content being
// images.
void TCellTexts::AppendText(std::string &out, const TPlanNode *node, int column) const
{
    const TNodeProxy3 &x = *node->Proxy();
    const TVexaNodeType type = x.VexaNodeType();
    switch (column) {
    case 0: {
        if (m_document.ShowIDs()) {
            out += '[';
            appendNumber(out, qint32(x.ID()));
            out += "] ";
        }
        // In group mode 2 a course node shows the learner's name in place of its caption, and gets
        // no caption index.
        if (type == inCourse && m_document.GroupMode() == 2)
            appendShown(out, TPlanGrouping::LearnerName(x));
        else {
            // TPlanTreeBuilder::NodeDisplayName without copying the caption: its count of users
            // is shared with every node showing the same headline, and counting costs more than
            // the conversion.
            if (const QString &caption = x.Caption(); !caption.isEmpty())
                appendShown(out, caption);
            else
                appendShown(out, x.Name());
            // Set apart by a blank, so a caption "Test" with index 3 reads "Test 3". It is
            // appended after the name was cut, so it survives even for a very long caption.
            if (const qint64 index = x.Int(P::CaptionIndex); index > 0) {
                out += ' ';
                appendNumber(out, index);
            }
        }
        // The bullet marks a course node whose plan file has changes.
        if (type == inCourse && m_document.PlanFiles().Changed(node))
            out += " \u2022";
        return;
    }
    case 3:
        // Only words show a number here: the sum of their content and dictation corrections, or
        // nothing when there are none.
        if (type == inWord) {
            const qint64 corrections =
                x.Int(P::ContentCorrectionCount) + x.Int(P::DictationCorrectionCount);
            if (corrections > 0)
                appendNumber(out, corrections);
        }
        return;
    case 4:
        appendResultText(out, x.Int(P::ContentResultCount), x.Int(P::ContentAvailableCount),
                         x.ContentPercent(), x.Int(P::ContentCorrectionCount));
        return;
    case 5:
        appendResultText(out, x.Int(P::PronunciationResultCount),
                         x.Int(P::PronunciationAvailableCount), x.PronunciationPercent(),
                         x.Int(P::PronunciationCorrectionCount));
        return;
    case 6:
        if (x.Elapsed() > 0)
            AppendElapsedText(out, x.Elapsed());
        return;
    case 7: {
        const double date = x.Date();
        if (date == 0)
            return;
        if (date <= kFirstDayOfYear100)
            out += "n/a";
        else
            appendLongDateText(out, date);
        return;
    }
    case 8:
        // Words are left out although they are leaves, and a level of 0 or less stays blank.
        if ((type == inDialog || type == inUnitText || type == inExercise ||
             type == inConversation) &&
            x.Int(P::Level) > 0)
            appendNumber(out, x.Int(P::Level));
        return;
    case 9:
        if (x.IsBookmarkVisible())
            appendShown(out, x.Text(P::BookmarkText));
        return;
    case 10:
        if (type == inExercise)
            out += categoryText(quint32(x.Int(P::ExerciseCategoryBits)));
        return;
    case 11:
    case 12:
    case 13:
    case 14: {
        // Columns 11 to 14 map to categories 1 to 4. The rules for "n/a" and empty cells are those
        // of appendResultText, but no corrections are added in brackets.
        const TCategoryResult r = x.GetCategory(column - 10);
        if (r.ResultCount == -1)
            out += "n/a";
        else if (r.ResultCount > 0 && r.AvailableCount > 0)
            appendNumber(out, x.CategoryPercent(column - 10));
        return;
    }
    default:
        return;
    }
}

// Missing and "n/a" dates are left to AppendText, so both outputs agree on them. Other dates are
// converted to UTC first, which is what the closing "Z" states.
void TCellTexts::AppendIsoDateText(std::string &out, const TPlanNode *node) const
{
    const double date = node->Proxy()->Date();
    if (date == 0 || date <= kFirstDayOfYear100) {
        AppendText(out, node, 7);
        return;
    }
    AppendIsoDateTime(out, PlanDateTimeToUtc(date));
    out += 'Z';
}

// The column must be from 0 to 14. Column 1 has no header text and therefore gives its hint;
// column 11 gives "Category 1" until SetupHeaders has filled it.
QString TCellTexts::ColumnName(int column) const
{
    static const char *const kEnglish[kColumnCount] = {
        "Learning path", "Protected",  "Type",       "Say&Place",  "Result",
        "Pronunciation", "Time",       "Date",       "Level",      "Bookmark",
        "Category",      "Category 1", "Category 2", "Category 3", "Category 4"};
    if (!m_headerText[column].isEmpty())
        return m_headerText[column];
    if (!m_headerHint[column].isEmpty())
        return m_headerHint[column];
    return QString::fromLatin1(kEnglish[column]);
}

QString TCellTexts::ShortDateText(const TPlanNode *node) const
{
    const double date = node->Proxy()->Date();
    if (date == 0 || date <= kFirstDayOfYear100)
        return Text(node, 7);
    return QLocale().toString(PlanDateTimeToQDateTime(date).date(), ShortDateFormat());
}

QString TCellTexts::ShortDateFormat()
{
    // Taking the year out leaves its separator behind: "dd.MM.yy" becomes "dd.MM." and then
    // "dd.MM", "M/d/yy" becomes "M/d/" and then "M/d".
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    format.remove(QLatin1Char('y'), Qt::CaseInsensitive);
    // The year's separating blank goes with it ("d MMM yyyy").
    format = format.trimmed();
    if (format.endsWith(QLatin1Char('.')) || format.endsWith(QLatin1Char('/')))
        format.chop(1);
    return format;
}

// Returns -1 where the cell has no image, which includes every column without a case below.
int TCellTexts::ImageIndex(const TPlanNode *node, int column) const
{
    const TNodeProxy3 &x = *node->Proxy();
    const TVexaNodeType type = x.VexaNodeType();
    // The count is tested first: without results (0, or -1 for "n/a") there is no image, even if
    // nothing was available. Results with nothing available get their own image, since a
    // percentage would mean nothing.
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
        // A parent that is a test suppresses bit 10 but not bit 14. With both bits set the image
        // is 124, but under a test parent it is 107.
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
        // The node's own bookmark comes before the outline, so the outline image appears only when
        // no bookmark is visible on the node itself.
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
    // Strikes out nodes inside a test that cannot be tested themselves. Courses, folders and word
    // folders are exempt, and TextSchemeColor exempts the same types; keep the two conditions in
    // step.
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
    // In a test, testable nodes and the exempt container types change colour once done; the others
    // keep the plain text colour. Outside tests, -1 means that no particular colour is set.
    if (x.Bool(P::Test)) {
        if (x.IsTestable() || type == inCourse || type == inFolder || type == inWordFolder)
            return x.IsDone() ? kSchemeText : kSchemeTextNotDone;
        return kSchemeText;
    }
    return type == inWordFolder ? kSchemeWordFolder : -1;
}

// A filled mark means the node itself stops the propagation, a hollow one that some node above
// does. The node's own stop is tested first and wins when both hold. Grayed nodes and exam content
// show neither.
int TCellTexts::PropagationMark(const TPlanNode *node, int column) const
{
    const TNodeProxy3 &x = *node->Proxy();
    if (x.IsGrayed() || x.Bool(P::ExamContent))
        return MarkKind::None;
    if (IsResultColumn(column)) {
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

// Leaves ignore the depth. Other nodes get 8, 6 and 5 at depths 0, 1 and 2, and 4 from depth 3 on,
// so a folder at depth 7 is coloured like one at depth 3.
int TCellTexts::LevelColor(int type, int depth)
{
    if (IsLeafType(type))
        return kSchemeLeaf;
    // Inner nodes are clamped to depth 3.
    static const int kColors[] = {8, 6, 5, 4};
    return kColors[std::clamp(depth, 0, 3)];
}

// An unknown role gives an invalid QVariant, which tells a Qt view that there is nothing for it.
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
        QList<int> colors;
        // Ordered from the direct parent up to the top-level node, and empty for a top-level node.
        for (const TPlanNode *a = node->Parent(); a; a = a->Parent())
            colors.append(LevelColor(a->Proxy()->VexaNodeType(), a->Depth()));
        return QVariant::fromValue(colors);
    }
    case TreeRole::BandDepth: {
        const int depth = node->Depth();
        // Clamped like the colours in LevelColor: at depth 5 an inner node reports 3, a leaf 5.
        return IsLeafType(node->Proxy()->VexaNodeType()) ? depth : std::min(depth, 3);
    }
    case TreeRole::PropagationMark:
        return PropagationMark(node, column);
    case TreeRole::SeparatorAbove:
        // True for top-level nodes except the first, so a separator stands between top-level nodes
        // and not above the whole tree.
        return node->Parent() == nullptr && node->Row() > 0;
    case TreeRole::NodeType:
        return int(node->Proxy()->VexaNodeType());
    case TreeRole::Visible:
        return node->Visible();
    case TreeRole::SortValue:
        return TPlanGrouping::SortValue(node, column);
    default:
        return {};
    }
}
