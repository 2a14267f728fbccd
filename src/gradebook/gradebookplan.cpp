// SPDX-License-Identifier: MIT
#include "gradebook/gradebookplan.h"

#include "document/csvrows.h"
#include "document/plantreebuilder.h"
#include "gradebook/learnermap.h"
#include "plan/nodeproxy3.h"
#include "plan/plandatetime.h"
#include "plan/plantree.h"
#include "plan/vexanodetype.h"

#include <QDateTime>
#include <QUrl>
#include <QUuid>

#include <charconv>
#include <cmath>
#include <string_view>

using P = TNodeProp;

namespace {
constexpr double kFirstDayOfYear100 = -657434.0;
const char *const kScored = "http://adlnet.gov/expapi/verbs/scored";
// The namespace of the statements' name-based identifiers: the same learner, activity and time
// give the same identifier, so a record store keeps a statement sent twice once.
const QUuid kStatementNamespace(QStringLiteral("{6b1f2c0e-93a4-4f7e-8d2b-5c1a7e9f0d34}"));

bool isLeafType(int type)
{
    return type == inDialog || type == inUnitText || type == inExercise || type == inWord ||
           type == inConversation;
}

void appendNumber(std::string &out, qint64 value)
{
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, size_t(end - digits));
}

void appendField(std::string &out, const QString &text)
{
    TCsvRows::AppendField(out, text);
}

// UTF-8 of text, ASCII byte by byte.
void appendUtf8(std::string &out, QStringView text)
{
    const size_t at = out.size();
    out.resize(at + size_t(text.size()));
    char *dst = out.data() + at;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80) {
            out.resize(at);
            const QByteArray bytes = text.toUtf8();
            out.append(bytes.constData(), size_t(bytes.size()));
            return;
        }
        *dst++ = char(u);
    }
}

// TPlanTreeBuilder::NodeDisplayName in UTF-8 without copying the caption: its count of users is
// shared with every node showing the same headline, on every worker, and counting costs more
// than the conversion.
void appendDisplayName(std::string &out, const TNodeProxy3 &x)
{
    if (const QString &caption = x.Caption(); !caption.isEmpty())
        appendUtf8(out, caption);
    else
        appendUtf8(out, x.Name());
    if (const qint64 index = x.Int(P::CaptionIndex); index > 0) {
        out += ' ';
        appendNumber(out, index);
    }
}

// One segment of an ID path: the node's ID, or "r" and its row for a node without one of its
// own (an identifier generated while the tree was built differs from one reading to the next).
void appendIdSegment(std::string &out, const TPlanNode *node)
{
    const qint32 id = qint32(node->Proxy()->ID());
    if (id >= 0 && !TPlanTreeBuilder::IsGeneratedID(quint32(id))) {
        appendNumber(out, id);
    } else {
        out += 'r';
        appendNumber(out, node->Row());
    }
}

// A node's content and pronunciation results as the tree shows them: only with a counted and
// an available result.
TTenths contentOf(const TNodeProxy3 &x)
{
    if (x.Int(P::ContentResultCount) <= 0 || x.Int(P::ContentAvailableCount) <= 0)
        return {};
    return TGradebookPlanWriter::Tenths(x.Int(P::ContentResultSum), x.Int(P::ContentResultCount));
}

TTenths pronunciationOf(const TNodeProxy3 &x)
{
    if (x.Int(P::PronunciationResultCount) <= 0 || x.Int(P::PronunciationAvailableCount) <= 0)
        return {};
    return TGradebookPlanWriter::Tenths(x.Int(P::PronunciationResultSum),
                                        x.Int(P::PronunciationResultCount));
}

// A result in the gradebook forms, where 0 to 100 is the scale.
qint64 clampedTenths(qint64 tenths)
{
    return std::clamp<qint64>(tenths, 0, 1000);
}

// A plan date-time in UTC, or an invalid one for none.
QDateTime utcOf(double date)
{
    if (date == 0 || date <= kFirstDayOfYear100)
        return QDateTime();
    return PlanDateTimeToUtc(date);
}

// Visits the visible nodes below top in pre-order with their depth (top's children at 1) and
// their ID path; a node for which visit returns false keeps its subtree to itself.
template<class F> void forEachBelow(const TPlanNode *top, F visit)
{
    std::vector<std::pair<const TPlanNode *, int>> stack;
    for (int i = top->ChildCount() - 1; i >= 0; --i)
        stack.emplace_back(top->Child(i), 1);
    std::string path;
    std::vector<size_t> lengths{0}; // the path's length at each depth
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        if (!node->Visible())
            continue;
        path.resize(lengths[size_t(depth - 1)]);
        if (depth > 1)
            path += '/';
        appendIdSegment(path, node);
        lengths.resize(size_t(depth));
        lengths.push_back(path.size());
        if (!visit(node, depth, path))
            continue;
        for (int i = node->ChildCount() - 1; i >= 0; --i)
            stack.emplace_back(node->Child(i), depth + 1);
    }
}

// A JSON string of UTF-8 text: quotes, backslashes and control characters escaped, every
// other character as it is.
void appendJsonString(std::string &out, std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    const char *p = text.data(), *end = p + text.size();
    while (p < end) {
        // Most texts need no escape at all: the plain run goes in one piece.
        const char *run = p;
        while (p < end && static_cast<unsigned char>(*p) >= 0x20 && *p != '"' && *p != '\\')
            ++p;
        out.append(run, size_t(p - run));
        if (p == end)
            break;
        const unsigned char c = static_cast<unsigned char>(*p++);
        switch (c) {
        case '"':
        case '\\':
            out += '\\';
            out += char(c);
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    out += '"';
}

void appendJsonString(std::string &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    appendJsonString(out, std::string_view(utf8.constData(), size_t(utf8.size())));
}

void appendActivity(std::string &out, const std::string &iri)
{
    out += "{\"objectType\":\"Activity\",\"id\":";
    appendJsonString(out, iri);
    out += '}';
}

// A number of thousandths in its shortest decimal form: 567 "0.567", 800 "0.8", 1000 "1".
void appendThousandths(std::string &out, qint64 value)
{
    appendNumber(out, value / 1000);
    qint64 rest = value % 1000;
    if (rest == 0)
        return;
    int digits = 3;
    while (rest % 10 == 0) {
        rest /= 10;
        --digits;
    }
    out += '.';
    char text[4];
    for (int i = digits - 1; i >= 0; --i, rest /= 10)
        text[i] = char('0' + rest % 10);
    out.append(text, size_t(digits));
}

// A score on the scale 0 to 100 from tenths of a percent.
void appendScore(std::string &out, qint64 tenths)
{
    const qint64 t = clampedTenths(tenths);
    out += "{\"scaled\":";
    appendThousandths(out, t);
    out += ",\"raw\":";
    appendThousandths(out, t * 100);
    out += ",\"min\":0,\"max\":100}";
}
} // namespace

TGradebookPlanWriter::TGradebookPlanWriter(TGradebookOptions options, const TLearnerMap *map)
    : m_options(std::move(options)), m_map(map)
{
    while (m_options.activityBase.endsWith(QLatin1Char('/')))
        m_options.activityBase.chop(1);
}

TTenths TGradebookPlanWriter::Tenths(qint64 sum, qint64 count)
{
    if (count <= 0)
        return {};
    // Cut like the tree's percent (sum / count): the whole part is always the percent the tree
    // shows, the tenth only adds to it.
    return {10 * sum / count};
}

void TGradebookPlanWriter::AppendTenths(std::string &out, qint64 tenths)
{
    if (tenths < 0) {
        out += '-';
        tenths = -tenths;
    }
    appendNumber(out, tenths / 10);
    out += '.';
    out += char('0' + tenths % 10);
}

QString TGradebookPlanWriter::IsoDuration(qint64 seconds)
{
    std::string text;
    AppendIsoDuration(text, seconds);
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

void TGradebookPlanWriter::AppendIsoDuration(std::string &out, qint64 seconds)
{
    seconds = std::max<qint64>(seconds, 0);
    out += "PT";
    if (seconds >= 3600) {
        appendNumber(out, seconds / 3600);
        out += 'H';
    }
    if (seconds >= 60) {
        appendNumber(out, seconds / 60 % 60);
        out += 'M';
    }
    appendNumber(out, seconds % 60);
    out += 'S';
}

QString TGradebookPlanWriter::IsoDate(double date)
{
    std::string text;
    AppendIsoDate(text, date);
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

void TGradebookPlanWriter::AppendIsoDate(std::string &out, double date)
{
    const QDateTime utc = utcOf(date);
    if (!utc.isValid())
        return;
    AppendIsoDateTime(out, utc);
    out += 'Z';
}

QString TGradebookPlanWriter::ActivityIri(const QString &course, const QString &idPath) const
{
    QString iri = m_options.activityBase + QLatin1Char('/') +
                  QString::fromLatin1(QUrl::toPercentEncoding(course));
    if (!idPath.isEmpty())
        iri += QLatin1Char('/') + idPath;
    return iri;
}

QString TGradebookPlanWriter::PronunciationExtensionIri() const
{
    return m_options.activityBase + QStringLiteral("/extensions/pronunciation");
}

TPlanResults TGradebookPlanWriter::Results(const TPlanNode *top, const QString &entryName) const
{
    const TNodeProxy3 &x = *top->Proxy();
    TPlanResults plan;
    plan.learner = x.LmsUserName().isEmpty() ? x.UserName() : x.LmsUserName();
    plan.firstName = x.FirstName();
    plan.lastName = x.LastName();
    plan.course = x.Name();
    const TLearner *learner = m_map ? m_map->Find(plan.learner) : nullptr;
    if (m_map && !learner) {
        plan.leftOut = true;
        return plan;
    }
    switch (m_options.form) {
    case TGradebookForm::Table:
        appendTableRows(top, plan, entryName, plan.bytes);
        break;
    case TGradebookForm::Xapi:
        appendStatements(top, plan, learner, plan.bytes);
        break;
    case TGradebookForm::Moodle:
    case TGradebookForm::Canvas:
        collectItems(top, plan);
        break;
    }
    return plan;
}

void TGradebookPlanWriter::appendTableRows(const TPlanNode *top, const TPlanResults &plan,
                                           const QString &entryName, std::string &out) const
{
    // The learner's fields are the same on every row of the plan: made once.
    std::string learner;
    for (const QString &field :
         {plan.learner, plan.firstName, plan.lastName, plan.course, entryName}) {
        appendField(learner, field);
        learner += ',';
    }
    auto row = [&](const TPlanNode *node, int depth, std::string_view path) {
        const TNodeProxy3 &x = *node->Proxy();
        const int type = x.VexaNodeType();
        out += learner;
        const size_t pathAt = out.size();
        out += path;
        TCsvRows::QuoteFieldFrom(out, pathAt);
        out += ',';
        appendNumber(out, depth);
        out += ',';
        out += VexaNodeTypeDisplayNameBytes(type);
        out += ',';
        const size_t nameAt = out.size();
        appendDisplayName(out, x);
        TCsvRows::QuoteFieldFrom(out, nameAt);
        const std::pair<TTenths, qint64> results[2] = {
            {contentOf(x), x.Int(P::ContentResultCount)},
            {pronunciationOf(x), x.Int(P::PronunciationResultCount)}};
        for (const auto &[percent, count] : results) {
            out += ',';
            if (percent.Has())
                AppendTenths(out, percent.value);
            out += ',';
            appendNumber(out, std::max<qint64>(count, 0));
        }
        out += ',';
        appendNumber(out, x.Elapsed());
        out += ',';
        AppendIsoDate(out, x.Date());
        out += ',';
        if ((type == inDialog || type == inUnitText || type == inExercise ||
             type == inConversation) &&
            x.Int(P::Level) > 0)
            appendNumber(out, x.Int(P::Level));
        for (int c = 1; c <= 4; ++c) {
            out += ',';
            const TCategoryResult r = x.GetCategory(c);
            if (r.ResultCount > 0 && r.AvailableCount > 0)
                AppendTenths(out, Tenths(r.ResultSum, r.ResultCount).value);
        }
        out += x.IsDone() ? ",true\n" : ",false\n";
    };
    if (top->Visible())
        row(top, 0, {});
    forEachBelow(top, [&](const TPlanNode *node, int depth, const std::string &path) {
        row(node, depth, path);
        return true;
    });
}

void TGradebookPlanWriter::appendStatements(const TPlanNode *top, const TPlanResults &plan,
                                            const TLearner *learner, std::string &out) const
{
    // What every statement of the plan shares is written once: the actor, the verb, the course.
    std::string actor = "{\"objectType\":\"Agent\"";
    const QString name =
        QStringList{plan.firstName, plan.lastName}.join(QLatin1Char(' ')).trimmed();
    if (!name.isEmpty()) {
        actor += ",\"name\":";
        appendJsonString(actor, name);
    }
    QString actorKey;
    if (learner && !learner->email.isEmpty()) {
        actorKey = QStringLiteral("mailto:") + learner->email;
        actor += ",\"mbox\":";
        appendJsonString(actor, actorKey);
    } else {
        actor += ",\"account\":{\"homePage\":";
        appendJsonString(actor, m_options.accountHomePage);
        actor += ",\"name\":";
        appendJsonString(actor, plan.learner);
        actor += '}';
        actorKey = m_options.accountHomePage + QLatin1Char('\n') + plan.learner;
    }
    actor += '}';
    const std::string course = ActivityIri(plan.course).toStdString();
    std::string grouping = ",\"grouping\":[";
    appendActivity(grouping, course);
    grouping += "]}}";
    const std::string extension = PronunciationExtensionIri().toStdString();
    const QByteArray actorKeyUtf8 = actorKey.toUtf8() + '\n';
    std::string iri, unit, timestamp, displayName;
    QByteArray idName = actorKeyUtf8;
    forEachBelow(top, [&](const TPlanNode *node, int depth, const std::string &path) {
        const TNodeProxy3 &x = *node->Proxy();
        iri = course;
        iri += '/';
        iri += path;
        if (depth == 1)
            unit = iri;
        const bool leaf = node->ChildCount() == 0 && isLeafType(x.VexaNodeType());
        if (!leaf || !x.IsDone())
            return true;
        timestamp.clear();
        AppendIsoDate(timestamp, x.Date());
        idName.truncate(actorKeyUtf8.size());
        idName.append(iri.data(), qsizetype(iri.size()))
            .append('\n')
            .append(timestamp.data(), qsizetype(timestamp.size()));
        out += "{\"id\":\"";
        const QByteArray id =
            QUuid::createUuidV5(kStatementNamespace, idName).toByteArray(QUuid::WithoutBraces);
        out.append(id.constData(), size_t(id.size()));
        out += "\",\"actor\":";
        out += actor;
        out += ",\"verb\":{\"id\":\"";
        out += kScored;
        out += "\",\"display\":{\"en-US\":\"scored\"}},\"object\":{\"objectType\":"
               "\"Activity\",\"id\":";
        appendJsonString(out, iri);
        out += ",\"definition\":{\"name\":{\"und\":";
        displayName.clear();
        appendDisplayName(displayName, x);
        appendJsonString(out, displayName);
        out += "}}},\"result\":{\"completion\":true";
        if (const TTenths content = contentOf(x); content.Has()) {
            out += ",\"score\":";
            appendScore(out, content.value);
        }
        if (const TTenths pronunciation = pronunciationOf(x); pronunciation.Has()) {
            out += ",\"extensions\":{";
            appendJsonString(out, extension);
            out += ':';
            appendScore(out, pronunciation.value);
            out += '}';
        }
        if (x.Elapsed() > 0) {
            out += ",\"duration\":\"";
            AppendIsoDuration(out, x.Elapsed());
            out += '"';
        }
        // The unit the leaf lies in (the course for a leaf right below it), and the course.
        out += "},\"context\":{\"contextActivities\":{\"parent\":[";
        appendActivity(out, depth > 1 ? unit : course);
        out += ']';
        out += grouping;
        if (!timestamp.empty()) {
            out += ",\"timestamp\":\"";
            out += timestamp;
            out += '"';
        }
        out += "}\n";
        return true;
    });
}

void TGradebookPlanWriter::collectItems(const TPlanNode *top, TPlanResults &plan) const
{
    const int itemDepth = m_options.itemDepth;
    forEachBelow(top, [&](const TPlanNode *node, int depth, const std::string &path) {
        if (depth < itemDepth)
            return true;
        const TNodeProxy3 &x = *node->Proxy();
        plan.items.push_back(
            {{plan.course, QString::fromStdString(path), TPlanTreeBuilder::NodeDisplayName(x)},
             contentOf(x),
             pronunciationOf(x)});
        return false; // the item's totals hold its subtree
    });
}
