// SPDX-License-Identifier: MIT
#include "commandsupport/headlessmessages.h"

#include "commandsupport/commandchecks.h"

THeadlessMessages::THeadlessMessages()
    : m_previous(MessageService::setHandler([](const MessageRequest &request) {
          PrintErrorLine(request.text);
          for (MsgButton b : {mbOK, mbYes, mbNo, mbCancel})
              if (request.buttons & b)
                  return b;
          return mbOK;
      })),
      m_previousLog(SetContentLogHandler([](const QString &) {}))
{
}

THeadlessMessages::~THeadlessMessages()
{
    SetContentLogHandler(std::move(m_previousLog));
    MessageService::setHandler(std::move(m_previous));
}
