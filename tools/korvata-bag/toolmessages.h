// SPDX-License-Identifier: MIT
#pragma once

#include "util/messageservice.h"

// While it lives, questions of the baggage library go to standard error and a question that
// offers Cancel is answered with it: a tool without a user must not retry a dead server
// forever.
class ToolMessages
{
public:
    ToolMessages()
    {
        m_previous = MessageService::setHandler([](const MessageRequest &request) {
            StdErrMessageHandler(request);
            if (request.buttons & mbCancel)
                return mbCancel;
            return request.buttons & mbOK ? mbOK : MsgButton(request.buttons & -request.buttons);
        });
    }
    ~ToolMessages() { MessageService::setHandler(std::move(m_previous)); }
    ToolMessages(const ToolMessages &) = delete;
    ToolMessages &operator=(const ToolMessages &) = delete;

private:
    MessageService::Handler m_previous;
};
