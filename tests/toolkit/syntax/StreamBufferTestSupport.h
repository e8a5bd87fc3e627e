// Stream buffers for the tests of the readers that look at a stream's text
// in place: one that hands its text out a few characters at a time, and one
// that has no block to look at, beside the ordinary string buffer.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>

namespace syntax_test {

// A stream buffer that reads its text a few characters at a time, so that
// the characters at hand end in the middle of lines.
class ChunkedBuf : public std::streambuf {
public:
    ChunkedBuf(std::string text, std::size_t chunk) : text_(std::move(text)), chunk_(chunk) {}

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (next_ >= text_.size()) return traits_type::eof();
        const std::size_t n = std::min(chunk_, text_.size() - next_);
        char* start = text_.data() + next_;
        setg(start, start, start + n);
        next_ += n;
        return traits_type::to_int_type(*start);
    }

private:
    std::string text_;
    std::size_t chunk_;
    std::size_t next_ = 0;
};

// A stream buffer without a block to read from: it hands out one character
// at a time through underflow and uflow.
class UnbufferedBuf : public std::streambuf {
public:
    explicit UnbufferedBuf(std::string text) : text_(std::move(text)) {}

protected:
    int_type underflow() override {
        return next_ < text_.size() ? traits_type::to_int_type(text_[next_]) : traits_type::eof();
    }
    int_type uflow() override {
        const int_type c = underflow();
        if (c != traits_type::eof()) ++next_;
        return c;
    }

private:
    std::string text_;
    std::size_t next_ = 0;
};

// The kinds of stream buffer a source meets, each over a given text.
struct BufferKind {
    const char* name;
    std::function<std::unique_ptr<std::streambuf>(const std::string&)> make;
};

inline const BufferKind kBufferKinds[] = {
    {"whole text at hand", [](const std::string& text) { return std::make_unique<std::stringbuf>(text); }},
    {"three characters at a time", [](const std::string& text) { return std::make_unique<ChunkedBuf>(text, 3); }},
    {"no block at all", [](const std::string& text) { return std::make_unique<UnbufferedBuf>(text); }},
};

}  // namespace syntax_test
