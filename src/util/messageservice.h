// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// The one channel through which core code reports to the user. The program connects it to
// message boxes, headless commands to standard error, and tests to a recorder.

enum class MsgIcon { None, Information, Warning, Error, Question };

// Buttons, combinable; the pressed one is returned.
enum MsgButton : unsigned {
    mbNone = 0,
    mbOK = 1,
    mbCancel = 2,
    mbYes = 4,
    mbNo = 8,
    mbRetry = 16,
    mbAbort = 32,
    mbIgnore = 64,
};

struct MessageRequest
{
    QString caption;
    QString text;
    MsgIcon icon = MsgIcon::None;
    unsigned buttons = mbOK;
    // Optional texts that replace the standard button labels, by button (e.g. from a textpool).
    QList<QPair<MsgButton, QString>> buttonLabels;
};

class MessageService
{
public:
    using Handler = std::function<MsgButton(const MessageRequest &)>;

    // Shows a message and returns the pressed button.
    static MsgButton show(const MessageRequest &request);
    static MsgButton show(const QString &caption, const QString &text, MsgIcon icon,
                          unsigned buttons = mbOK);

    // Installs the handler; returns the previous one. Without a handler, messages go to
    // standard error and the first offered button of OK, Yes, Retry is answered.
    static Handler setHandler(Handler handler);
};

// While an object of this class lives, a message shown by its thread raises EAbort instead of
// reaching the handler: for work done ahead on another thread, whose messages could not keep
// their order (the work is then repeated where its messages can be shown).
class MessageRefusal
{
public:
    MessageRefusal();
    ~MessageRefusal();
    MessageRefusal(const MessageRefusal &) = delete;
    MessageRefusal &operator=(const MessageRefusal &) = delete;

private:
    bool m_previous;
};

// While an object of this class lives, plain messages (OK alone) shown by its thread are held
// and shown when it is released or destroyed, in their order: work done early (a plan completed
// while the next ones are still being read) keeps its messages behind those of the work that
// comes first. A question is never held; the held messages are shown before it.
class MessageDeferral
{
public:
    MessageDeferral();
    ~MessageDeferral();
    MessageDeferral(const MessageDeferral &) = delete;
    MessageDeferral &operator=(const MessageDeferral &) = delete;

    // Holds the messages from now on (the default) or lets them through.
    void SetHolding(bool holding) { m_holding = holding; }
    // Shows the held messages and lets later ones through.
    void Release();

private:
    friend class MessageService;
    MessageDeferral *m_outer;
    QList<MessageRequest> m_held;
    bool m_holding = true;
};

// While an object of this class lives, it keeps the text of the first error message (icon
// Error) that its thread shows, held or not: work can tell that it reported an error.
class MessageErrorWatch
{
public:
    MessageErrorWatch();
    ~MessageErrorWatch();
    MessageErrorWatch(const MessageErrorWatch &) = delete;
    MessageErrorWatch &operator=(const MessageErrorWatch &) = delete;

    // Empty while no error was shown.
    const QString &FirstError() const { return m_first; }

private:
    friend class MessageService;
    MessageErrorWatch *m_outer;
    QString m_first;
};

// Writes every message to standard error as "caption: text" (headless commands).
MsgButton StdErrMessageHandler(const MessageRequest &request);

// Records messages for tests; answers with a preset button.
class MessageRecorder
{
public:
    explicit MessageRecorder(MsgButton answer = mbOK);
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    QList<MessageRequest> messages;
    MsgButton answer;

    QStringList texts() const;

private:
    MessageService::Handler m_previous;
};
