// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <string>

class TPlanNode;

// Forms the bytes that one finished plan adds to a command's output: the plan's top node and the
// nodes below it, totalled, in; bytes out. Formatters run on worker threads, each used by one
// thread at a time: a formatter reads only the plan it is given and its own state, and the state
// it shares with other formatters is immutable while plans are formed.
class TPlanFormatter
{
public:
    virtual ~TPlanFormatter() = default;
    // Appends the plan's bytes to out. False leaves out as it was and the plan's nodes in the
    // tree (the command then writes the plan from the tree); true lets the nodes below top go.
    virtual bool FormPlan(const TPlanNode &top, std::string &out) = 0;
};

// Makes a formatter for one worker thread; called on the thread that reads the archive, with the
// plan's course open, before the worker forms its first plan.
using TPlanFormatterFactory = std::function<std::unique_ptr<TPlanFormatter>()>;
