// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

class TPlanNode;

// The bytes a formatter forms for one plan. Without a receiver they gather whole; with one,
// Spill hands on what gathered once it fills a block, so that the bytes of a large plan never
// sit in memory whole.
class TPlanBytes
{
public:
    using Receiver = std::function<void(std::string_view bytes)>;
    TPlanBytes() = default;
    explicit TPlanBytes(Receiver receiver) : m_receiver(std::move(receiver)) {}

    std::string &Text() { return m_text; }
    // Called between whole records (rows): hands the gathered bytes on when a block is full.
    void Spill()
    {
        if (m_receiver && m_text.size() >= kBlock) {
            m_receiver(m_text);
            m_text.clear();
        }
    }
    // What gathered since the last spill.
    std::string Take() { return std::exchange(m_text, std::string()); }

private:
    static constexpr size_t kBlock = 256 << 10;
    Receiver m_receiver;
    std::string m_text;
};

// Forms the bytes that one finished plan adds to a command's output: the plan's top node and the
// nodes below it, totalled, in; bytes out. Formatters run on worker threads, each used by one
// thread at a time: a formatter reads only the plan it is given and its own state, and the state
// it shares with other formatters is immutable while plans are formed.
class TPlanFormatter
{
public:
    virtual ~TPlanFormatter() = default;
    // Appends the plan's bytes to out. False, before anything is appended, leaves the plan's
    // nodes in the tree (the command then writes the plan from the tree); true lets the nodes
    // below top go.
    virtual bool FormPlan(const TPlanNode &top, TPlanBytes &out) = 0;
};

// Makes a formatter for one worker thread; called on the thread that reads the archive, with the
// plan's course open, before the worker forms its first plan.
using TPlanFormatterFactory = std::function<std::unique_ptr<TPlanFormatter>()>;
