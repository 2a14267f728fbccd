// SPDX-License-Identifier: MIT
#include "content/textfunctions.h"

#include "content/multilangtext.h"
#include "content/textpoolinterface.h"
#include "util/errors.h"
#include "util/messageservice.h"
#include "util/textutils.h"

#include <QObject>
#include <QStringDecoder>
#include <QVariant>
#include <atomic>

namespace {
// Shows message boxes worded from a textpool and expands references inside texts. ShowMessage
// splits its flags into button set and icon, fills a request with the caption and buttons that
// belong to them, and turns the button the message service reports back into a code. Forms without
// a textpool pass the current course's on to the full forms. Property values travel as bytes
// through DecodeTableString, whichever reader supplies them. The atomic flag below is shared by
// the whole program and decides whether buttons get labels.
std::atomic<bool> g_relabelling{true};

// Ties a message service button to the code the caller gets back. The code does not follow from
// the button alone: mbRetry answers kIdRetry in two sets and kIdTryAgain in another.
struct ButtonSpec
{
    MsgButton button;
    int code;
    // Textpool identifier of the label, or 0 for the fixed text.
    quint32 textId;
    const char *fixedText;
};

// Buttons of each button set, in the order the box shows them.
QList<ButtonSpec> ButtonsOf(unsigned set)
{
    switch (set) {
    case kMbOKCancel:
        return {{mbOK, kIdOK, 295311, nullptr}, {mbCancel, kIdCancel, 295279, nullptr}};
    case kMbAbortRetryIgnore:
        return {{mbAbort, kIdAbort, 0, "Abort!"},
                {mbRetry, kIdRetry, 0, "Retry!"},
                {mbIgnore, kIdIgnore, 0, "Ignore!"}};
    case kMbYesNoCancel:
        return {{mbYes, kIdYes, 388520, nullptr},
                {mbNo, kIdNo, 388521, nullptr},
                {mbCancel, kIdCancel, 295279, nullptr}};
    case kMbYesNo:
        return {{mbYes, kIdYes, 388520, nullptr}, {mbNo, kIdNo, 388521, nullptr}};
    case kMbRetryCancel:
        return {{mbRetry, kIdRetry, 0, "Retry!"}, {mbCancel, kIdCancel, 295279, nullptr}};
    case kMbCancelTryContinue:
        // The message service has no try-again and continue buttons: retry and ignore stand
        // in for them, labelled accordingly.
        return {{mbCancel, kIdCancel, 295279, nullptr},
                {mbRetry, kIdTryAgain, 0, "Try again!"},
                {mbIgnore, kIdContinue, 295280, nullptr}};
    // Unknown sets fall back to a single OK button, so the list is never empty, which ShowMessage
    // relies on when it calls first().
    default:
        return {{mbOK, kIdOK, 295311, nullptr}};
    }
}

MsgIcon IconOf(unsigned icon)
{
    switch (icon) {
    case kMbIconError:
        return MsgIcon::Error;
    case kMbIconQuestion:
        return MsgIcon::Question;
    case kMbIconWarning:
        return MsgIcon::Warning;
    case kMbIconInformation:
        return MsgIcon::Information;
    default:
        return MsgIcon::None;
    }
}

quint32 DefaultCaptionOf(unsigned icon)
{
    switch (icon) {
    case kMbIconError:
        return 388816;
    case kMbIconQuestion:
        return 388817;
    case kMbIconWarning:
        return 388818;
    case kMbIconInformation:
        return 388815;
    default:
        return 0;
    }
}
} // namespace

bool ButtonRelabelling()
{
    return g_relabelling;
}

void SetButtonRelabelling(bool on)
{
    g_relabelling = on;
}

int ShowMessage(const QString &text, unsigned flags, const QString &caption)
{
    return ShowMessage(TextpoolInterface(), text, flags, caption);
}

int ShowMessage(TTextpoolInterface &textpool, const QString &text, unsigned flags,
                const QString &caption)
{
    const unsigned icon = flags & 0x70;
    unsigned set = flags & 0x0F;
    // The question icon overrules the button set in the flags: kMbIconQuestion with kMbYesNo
    // (0x24) still shows Yes, No and Cancel, and adding kMbPrivateYesNo (0xA4) leaves out Cancel.
    if (icon == kMbIconQuestion)
        set = (flags & kMbPrivateYesNo) ? kMbYesNo : kMbYesNoCancel;

    MessageRequest request;
    request.text = text;
    request.icon = IconOf(icon);
    request.caption = caption.isEmpty() ? textpool.GetText(DefaultCaptionOf(icon)) : caption;
    request.buttons = 0;
    const QList<ButtonSpec> buttons = ButtonsOf(set);
    for (const ButtonSpec &b : buttons) {
        request.buttons |= b.button;
        if (ButtonRelabelling())
            request.buttonLabels.append({b.button, b.textId ? textpool.GetText(b.textId)
                                                            : QString::fromLatin1(b.fixedText)});
    }
    const MsgButton pressed = MessageService::show(request);
    for (const ButtonSpec &b : buttons)
        if (b.button == pressed)
            return b.code;
    // A closed box counts as Cancel where the set has one, else as its first button.
    for (const ButtonSpec &b : buttons)
        if (b.code == kIdCancel)
            return kIdCancel;
    // Abort/Retry/Ignore has no Cancel, so closing that box gives kIdAbort, 3.
    return buttons.first().code;
}

QString ExpandTextRefs(const QString &text, quint8 language, bool parenthesize)
{
    return ExpandTextRefs(TextpoolInterface(), text, language, parenthesize);
}

QString ExpandTextRefs(TTextpoolInterface &textpool, const QString &text, quint8 language,
                       bool parenthesize)
{
    return ExpandTextReferences(text, [&textpool, language, parenthesize](quint32 id) {
        // Stays in place for language 0 and for a language the text lacks; with parenthesize it
        // becomes "(«empty»)".
        QString inserted = QStringLiteral("«empty»");
        if (language != 0) {
            TMultiLangText texts;
            // For an unknown id this adds "«empty»" under the course language and shows an error
            // message, in the middle of the expansion.
            textpool.GetMultiLangText(texts, id);
            if (const std::optional<QStringList> lines = texts.Find(language))
                inserted = TrimRight(lines->join(QStringLiteral("\r\n")));
        }
        if (parenthesize)
            inserted = QStringLiteral("(%1)").arg(inserted);
        return inserted;
    });
}

QString DecodeTableString(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    QStringDecoder decoder("windows-1252");
    return decoder.decode(bytes);
}

QString ExpandPropertyPlaceholders(const QString &text, const TPropertyReader &object)
{
    QString result = text;
    for (int i = 1; i <= 6; ++i) {
        const QString name = QStringLiteral("ExtroProp%1").arg(i);
        const QString placeholder = QStringLiteral("[$%1]").arg(name);
        // The reader is called just for placeholders that occur. Searching result rather than text
        // lets the value of property 1 bring in "[$ExtroProp2]", which the next round expands; a
        // reference back to an earlier number stays as it is.
        if (!result.contains(placeholder))
            continue;
        QString value = DecodeTableString(object(name));
        value.replace(QLatin1String("\\n"), QLatin1String("\r\n"));
        value.replace(QLatin1String("\\t"), QLatin1String("\t"));
        // Trimming comes after the two-character sequences have become real breaks and tabs, so
        // that those at the end are seen as such.
        result.replace(placeholder, TrimRight(value));
    }
    return result;
}

QString ExpandPropertyPlaceholders(const QString &text, const QObject *object)
{
    return ExpandPropertyPlaceholders(text, [object](const QString &name) {
        // A name the object does not have gives an invalid variant, hence a lone byte order mark
        // below, and the placeholder is replaced by nothing.
        const QVariant v = object->property(name.toLatin1().constData());
        if (v.typeId() == QMetaType::QByteArray)
            return v.toByteArray();
        // A property published as a wide string holds the decoded text already.
        return QByteArray("\xEF\xBB\xBF") + v.toString().toUtf8();
    });
}

// Zero and unknown ids count as ordinary.
bool IsOrdinaryItem(quint32 id)
{
    return id != 90112 && id != 91084 && id != 92024 && id != 93000;
}
