#include "toolkit/syntax/KtLineSource.h"

#include <streambuf>

void KtLineSource::fill() {
    using Traits = std::char_traits<char>;
    cur_ = line_;
    std::size_t n = 0;
    std::streambuf* source = in_.good() ? in_.rdbuf() : nullptr;
    if (source) {
        bool lineEnded = false;
        while (n < kPieceLength) {
            const int c = source->sbumpc();
            if (c == Traits::eof()) {
                in_.setstate(std::ios::eofbit);
                break;
            }
            if (c == 0) continue;
            line_[n++] = static_cast<char>(c);
            if (c == '\n') {
                lineEnded = true;
                break;
            }
            if (c == '\r') {
                // "\r\n" stays together in one piece; a lone '\r' ends the
                // line by itself.
                if (source->sgetc() == '\n') line_[n++] = static_cast<char>(source->sbumpc());
                lineEnded = true;
                break;
            }
        }
        if (n == kPieceLength && !lineEnded) {
            // A line of exactly the piece length still ends in this piece.
            const int c = source->sgetc();
            if (c == '\n')
                line_[n++] = static_cast<char>(source->sbumpc());
            else if (c == Traits::eof())
                in_.setstate(std::ios::eofbit);
        }
    }
    line_[n] = '\0';
}

int KtLineSource::next() {
    if (in_.eof()) {
        // Nothing more: keep an empty piece so peek() stays at the end.
        line_[0] = '\0';
        cur_ = line_;
        return -1;
    }
    fill();
    return *cur_ ? static_cast<unsigned char>(*cur_) : -1;
}

int KtLineSource::skipLine() {
    for (;;) {
        if (cur_) advance(span("\n\r"));
        const int c = peek();
        if (c == -1) return -1;
        advance();
        if (c == '\n' || c == '\r') return c;
    }
}
