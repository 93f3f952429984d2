// Where a processor instance sends the bytes it answers the program with.
//
// The live session writes them to the PTY input; every replay instance (silent viewer model,
// block-list and grid replays) composes the same replies and hands them to a sink that drops
// them. Called on the thread that runs the processor, under the terminal model's lock; an
// implementation must not block for long (the PTY writer queues).
#pragma once

#include <string>
#include <string_view>

namespace kivo::terminal::model::ansi {

class ReplyWriter {
public:
    virtual ~ReplyWriter() = default;
    // The whole reply is handed over at once; a writer never sees half a reply.
    virtual void write(std::string_view bytes) = 0;
};

// Drops every reply (replays and the silent instance).
class DiscardingReplyWriter final : public ReplyWriter {
public:
    void write(std::string_view) override {}
};

// Keeps replies in memory (tests, and callers that forward them later).
class CollectingReplyWriter final : public ReplyWriter {
public:
    void write(std::string_view bytes) override { replies_.append(bytes); }
    const std::string& replies() const { return replies_; }
    void clear() { replies_.clear(); }

private:
    std::string replies_;
};

}  // namespace kivo::terminal::model::ansi
