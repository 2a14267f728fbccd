// SPDX-License-Identifier: MIT
#pragma once

#include <QDate>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QVariant>
#include <string>

class TDesignerDocument;
class TPlanNode;

// The contents of the learning-path tree's cells and header, built in one place: the item model
// hands them to the view under the roles of treeroles.h, and the headless export prints the
// same texts.
class TCellTexts
{
public:
    static constexpr int kColumnCount = 15;
    // Result images and marks.
    enum : int {
        kImageReadOnlyState = 20,
        kImageNothingToScore = 108,
        kImageResultLow = 109,
        kImageResultMiddle = 110,
        kImageResultHigh = 111,
        kImageSentence = 112,
        kImageBookmarkText = 113,
        kImageBookmark = 114,
        kImageBookmarkBelow = 115,
    };

    explicit TCellTexts(const TDesignerDocument &document);

    // The value of a cell under a role of treeroles.h (or Qt::DisplayRole).
    QVariant Data(const TPlanNode *node, int column, int role) const;
    // The normal text of a cell; the date column in its long form.
    QString Text(const TPlanNode *node, int column) const;
    // The same text appended to out as UTF-8 (the export writes it without a detour).
    void AppendText(std::string &out, const TPlanNode *node, int column) const;
    // Forgets texts taken from the open course (category names); call when courses change.
    void ResetTextCaches();
    // Takes every text the cells take from the open course now, so that a copy shows cells on
    // another thread without asking the course.
    void KnowCourseTexts() const;
    // The date column for machines: ISO 8601 in UTC ("2026-11-20T10:08:00Z") in every locale,
    // "n/a" and empty as the cell shows them.
    void AppendIsoDateText(std::string &out, const TPlanNode *node) const;
    // The date column's short form (the long form when the date is missing or "n/a").
    QString ShortDateText(const TPlanNode *node) const;
    // The format of the short form: the user's short date format without years.
    static QString ShortDateFormat();
    int ImageIndex(const TPlanNode *node, int column) const;
    int StateImageIndex(const TPlanNode *node, int column) const;
    int FontStyle(const TPlanNode *node, int column) const;
    int TextSchemeColor(const TPlanNode *node, int column) const;
    int PropagationMark(const TPlanNode *node, int column) const;
    // The level colour of a node of that type at that depth (depth clamped for inner nodes).
    static int LevelColor(int type, int depth);

    // Header text and hint of a column: the form's texts until SetupHeaders ran, then the
    // texts of the open course's textpool.
    QString HeaderText(int column) const { return m_headerText[column]; }
    QString HeaderHint(int column) const { return m_headerHint[column]; }
    // A name of the column for files other programs read: the header text, else the hint,
    // else a fixed English name; never empty.
    QString ColumnName(int column) const;
    void SetupHeaders();

    // The result image of a percentage.
    static int ResultImage(int percent);
    // "%d:%.2d" under an hour, else "%d:%.2d:%.2d".
    static void AppendElapsedText(std::string &out, qint64 seconds);

private:
    void appendResultText(std::string &out, qint64 count, qint64 available, int percent,
                          qint64 corrections) const;
    // The date column's long text of a plan date-time, as UTF-8.
    void appendLongDateText(std::string &out, double date) const;
    struct DayText
    {
        std::string text; // the day in the locale's long format
    };
    const DayText &dayOf(const QDate &day) const;
    // The category column's text (UTF-8) of category bits.
    const std::string &categoryText(quint32 bits) const;

    // Texts of the locale's long formats, cached because formatting asks the system locale and
    // the time zone on every call; a change of the default locale empties the caches.
    mutable QLocale m_dateLocale;
    mutable QHash<qint64, DayText> m_days;       // by Julian day
    mutable QHash<int, std::string> m_timeTexts; // by milliseconds since midnight, bounded
    // Category texts by the lowest category bit (0 to 6), 7 for none.
    mutable std::string m_categoryTexts[8];
    mutable bool m_categoryKnown[8] = {};

    const TDesignerDocument &m_document;
    QString m_headerText[kColumnCount];
    QString m_headerHint[kColumnCount];
};
