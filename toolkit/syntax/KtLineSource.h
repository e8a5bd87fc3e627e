// KtLineSource, the character source of the block reader: it takes a stream
// line by line in pieces of at most 79 characters, each piece ending with its
// line end when the line ends there, so the reader never consumes more of the
// stream than the lines it has looked at.
#pragma once

#include <cstddef>
#include <cstring>
#include <istream>

class KtLineSource {
public:
    static constexpr std::size_t kPieceLength = 79;

    // Reads from in, starting at its current position.
    explicit KtLineSource(std::istream& in) : in_(in) {}
    KtLineSource(const KtLineSource&) = delete;
    KtLineSource& operator=(const KtLineSource&) = delete;

    // Reads the next piece of the current line into the buffer: at most 79
    // characters, followed by the line end when the line ends within them
    // ('\n', '\r' followed by '\n', or a lone '\r'). At the end of the input
    // the piece holds what was left (possibly nothing) and the stream's
    // end-of-file flag is set. Zero bytes are not taken into the piece.
    void fill();

    // -1 when the stream is at its end; otherwise fills the next piece and
    // returns its first character, or -1 when the piece is empty.
    int next();

    // Consumes characters up to and including the first '\n', '\r' or the
    // end, and returns that one (-1 for the end).
    int skipLine();

    // The character at the read position as an unsigned byte value, reading
    // the next piece when this one is used up; -1 at the end of the input.
    int peek() {
        if (cur_ && *cur_) return static_cast<unsigned char>(*cur_);
        return next();
    }
    // Moves past the character peek() returned (which must not be -1).
    void advance() { ++cur_; }
    void advance(std::size_t n) { cur_ += n; }

    // The read position in the current piece, and the number of characters
    // from there, within the piece, that are none of stops.
    [[nodiscard]] const char* position() const { return cur_; }
    [[nodiscard]] std::size_t span(const char* stops) const { return cur_ ? std::strcspn(cur_, stops) : 0; }

private:
    std::istream& in_;
    // A piece, its line end ("\r\n" at most) and a zero byte.
    char line_[kPieceLength + 3] = {};
    char* cur_ = nullptr;
};
