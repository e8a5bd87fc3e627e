// Helpers of the record tests: the texts of the global message list (from
// support/MessageTestSupport.h) and an output stream that fails after a given
// number of characters.
#pragma once

#include "support/MessageTestSupport.h"

#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace model_test {

using figmerge_test::globalTexts;

// An unbuffered stream buffer that takes the first limit characters and
// refuses every later one, as a full disk would.
class LimitedBuf : public std::streambuf {
public:
    explicit LimitedBuf(std::size_t limit) : limit_(limit) {}
    const std::string& text() const { return text_; }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (text_.size() >= limit_) return traits_type::eof();
        text_.push_back(traits_type::to_char_type(c));
        return c;
    }

private:
    std::size_t limit_;
    std::string text_;
};

// An output stream over a LimitedBuf.
class LimitedStream : public std::ostream {
public:
    explicit LimitedStream(std::size_t limit) : std::ostream(nullptr), buf_(limit) { rdbuf(&buf_); }
    const std::string& text() const { return buf_.text(); }

private:
    LimitedBuf buf_;
};

}  // namespace model_test
