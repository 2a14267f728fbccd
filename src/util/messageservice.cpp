// SPDX-License-Identifier: MIT
#include "util/messageservice.h"

#include "util/errors.h"
#include "util/textutils.h"

#include <cstdio>
#include <utility>

namespace {
// Delivers messages to one handler shared by the process, or to standard error when none is set.
// Before that, show consults two states kept per thread: a refusal turns the message into an
// EAbort, and a deferral holds back messages that need no decision. Both are scopes that restore
// what they found, so nested ones must end in reverse order on the thread that began them.
MessageService::Handler &currentHandler()
{
    static MessageService::Handler handler;
    return handler;
}

// The order of the list decides, so Yes and No together give Yes. A mask with none of these
// buttons gives mbNone.
MsgButton defaultAnswer(unsigned buttons)
{
    // Without a user a failing server is not retried forever: Cancel comes before Retry.
    for (MsgButton b : {mbOK, mbYes, mbCancel, mbRetry, mbNo, mbAbort, mbIgnore})
        if (buttons & b)
            return b;
    return mbNone;
}
} // namespace

namespace {
thread_local bool t_refuseMessages = false;
} // namespace

MessageRefusal::MessageRefusal() : m_previous(t_refuseMessages)
{
    t_refuseMessages = true;
}

MessageRefusal::~MessageRefusal()
{
    // Puts back the earlier value instead of false, so an inner refusal does not lift an outer
    // one.
    t_refuseMessages = m_previous;
}

namespace {
thread_local MessageDeferral *t_deferral = nullptr;
thread_local MessageErrorWatch *t_errorWatch = nullptr;
} // namespace

MessageDeferral::MessageDeferral() : m_outer(t_deferral)
{
    t_deferral = this;
}

MessageDeferral::~MessageDeferral()
{
    // Must come before the unlinking, so that held messages are shown while this deferral is still
    // in place to be stepped around.
    Release();
    t_deferral = m_outer;
}

void MessageDeferral::Release()
{
    m_holding = false;
    // Shown with this deferral out of the way, so that they reach the handler (or an outer
    // deferral) in order.
    MessageDeferral *const current = t_deferral;
    t_deferral = m_outer;
    const QList<MessageRequest> held = std::exchange(m_held, {});
    // Watches saw them when they were held: the work now running did not report them.
    struct WatchesAside
    {
        MessageErrorWatch *const watch = std::exchange(t_errorWatch, nullptr);
        ~WatchesAside() { t_errorWatch = watch; }
    };
    {
        const WatchesAside aside;
        for (const MessageRequest &request : held)
            MessageService::show(request);
    }
    t_deferral = current;
}

MessageErrorWatch::MessageErrorWatch() : m_outer(t_errorWatch)
{
    t_errorWatch = this;
}

MessageErrorWatch::~MessageErrorWatch()
{
    t_errorWatch = m_outer;
}

MsgButton MessageService::show(const MessageRequest &original)
{
    if (t_refuseMessages)
        throw EAbort(QStringLiteral("Message refused on this thread: ") +
                     ShortenQuotedInput(original.text));
    // Input quoted in a message may be megabytes long: it is cut before anyone shows it.
    MessageRequest request = original;
    request.text = ShortenQuotedInput(original.text);
    if (request.icon == MsgIcon::Error)
        for (MessageErrorWatch *watch = t_errorWatch; watch; watch = watch->m_outer)
            if (watch->m_first.isEmpty())
                watch->m_first = request.text;
    if (MessageDeferral *deferral = t_deferral; deferral && deferral->m_holding) {
        if (request.buttons == mbOK) {
            deferral->m_held.append(request);
            return mbOK;
        }
        // A question is answered now; what was held comes first.
        deferral->Release();
        deferral->m_holding = true;
    }
    if (const auto &handler = currentHandler())
        return handler(request);
    return StdErrMessageHandler(request);
}

MsgButton MessageService::show(const QString &caption, const QString &text, MsgIcon icon,
                               unsigned buttons)
{
    MessageRequest request;
    request.caption = caption;
    request.text = text;
    request.icon = icon;
    request.buttons = buttons;
    return show(request);
}

// An empty handler brings back the output to standard error.
MessageService::Handler MessageService::setHandler(Handler handler)
{
    Handler previous = std::move(currentHandler());
    currentHandler() = std::move(handler);
    return previous;
}

MsgButton StdErrMessageHandler(const MessageRequest &request)
{
    const QByteArray line = request.caption.isEmpty()
                                ? request.text.toUtf8()
                                : (request.caption + QStringLiteral(": ") + request.text).toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
    return defaultAnswer(request.buttons);
}

// The handler captures this recorder, which must therefore stay at its address until destroyed.
// The answer is read from the member at each message.
MessageRecorder::MessageRecorder(MsgButton answer) : answer(answer)
{
    m_previous = MessageService::setHandler([this](const MessageRequest &request) {
        messages.append(request);
        return this->answer;
    });
}

MessageRecorder::~MessageRecorder()
{
    MessageService::setHandler(std::move(m_previous));
}

QStringList MessageRecorder::texts() const
{
    QStringList result;
    for (const auto &m : messages)
        result << m.text;
    return result;
}
