#pragma once

#include <QHash>
#include <QLocale>
#include <QString>
#include <QVariant>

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
    // The date column's short form (the long form when the date is missing or "n/a").
    QString ShortDateText(const TPlanNode *node) const;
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
    void SetupHeaders();

    // The result image of a percentage.
    static int ResultImage(int percent);
    // "%d:%.2d" under an hour, else "%d:%.2d:%.2d".
    static QString ElapsedText(qint64 seconds);

private:
    QString resultText(qint64 count, qint64 available, int percent, qint64 corrections) const;
    // The date column's long text of a valid plan date-time.
    QString longDateText(double date) const;

    // Texts of the locale's long formats, cached because formatting asks the system locale and
    // the time zone on every call; a change of the default locale empties the caches.
    mutable QLocale m_dateLocale;
    mutable QHash<qint64, QString> m_dayTexts;   // by Julian day
    mutable QHash<int, QString> m_timeTexts;     // by milliseconds since midnight
    mutable QHash<quint64, QString> m_dateTexts; // whole texts by the value's bits, bounded

    const TDesignerDocument &m_document;
    QString m_headerText[kColumnCount];
    QString m_headerHint[kColumnCount];
};
