// SPDX-License-Identifier: MIT
#include "commandsupport/headlessmessages.h"

#include "commandsupport/commandchecks.h"

// Swaps in both handlers on construction and puts the earlier ones back on destruction, so nested
// objects must end in reverse order.
THeadlessMessages::THeadlessMessages()
    : m_previous(MessageService::setHandler([](const MessageRequest &request) {
          PrintErrorLine(request.text);
          return Answer(request.buttons);
      })),
      m_previousLog(SetContentLogHandler([](const QString &) {}))
{
}

THeadlessMessages::~THeadlessMessages()
{
    SetContentLogHandler(std::move(m_previousLog));
    MessageService::setHandler(std::move(m_previous));
}

MsgButton THeadlessMessages::Answer(unsigned buttons)
{
    // For mbNo | mbCancel this gives mbNo; without any of the four it falls back to mbOK.
    for (MsgButton b : {mbOK, mbYes, mbNo, mbCancel})
        if (buttons & b)
            return b;
    return mbOK;
}
