// SPDX-License-Identifier: MIT
// Arbitrary bytes through the node stream reader: nodes or one of the errors of the project's
// hierarchy. What was read is written again and must read back to the same bytes.

#include "document/nodestream.h"
#include "plan/plantree.h"
#include "util/errors.h"
#include "util/messageservice.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool silenced = [] {
        MessageService::setHandler([](const MessageRequest &) { return mbOK; });
        return true;
    }();
    (void)silenced;
    std::vector<std::unique_ptr<TPlanNode>> nodes;
    try {
        nodes = TNodeStream::LoadNodes(
            QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const Exception &) {
        return 0;
    }
    std::vector<TPlanNode *> raw;
    for (const auto &node : nodes)
        raw.push_back(node.get());
    const QByteArray written = TNodeStream::SaveNodes(raw);
    std::vector<std::unique_ptr<TPlanNode>> again = TNodeStream::LoadNodes(written);
    std::vector<TPlanNode *> rawAgain;
    for (const auto &node : again)
        rawAgain.push_back(node.get());
    if (TNodeStream::SaveNodes(rawAgain) != written)
        std::abort();
    return 0;
}
