#include "toolkit/syntax/KtLineSource.h"

#include <climits>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// The unread characters of a stream buffer, which the buffer keeps to
// itself: a class derived from std::streambuf may name its protected
// members, and the member pointers it forms apply to any stream buffer.
struct GetArea : std::streambuf {
    static char* next(std::streambuf& buffer) { return (buffer.*&GetArea::gptr)(); }
    static char* end(std::streambuf& buffer) { return (buffer.*&GetArea::egptr)(); }
    static void consume(std::streambuf& buffer, int n) { (buffer.*&GetArea::gbump)(n); }
};

}  // namespace

KtLineSource::KtLineSource(std::istream& in) : in_(in), buffer_(in.good() ? in.rdbuf() : nullptr) {}

KtLineSource::~KtLineSource() {
    settle();
}

void KtLineSource::settle() {
    handOverRecorded();
    if (!buffer_) return;
    if (inPlace_) {
        // Moves of more than INT_MAX characters are settled in steps.
        std::size_t used = static_cast<std::size_t>(cur_ - begin_);
        while (used > 0) {
            const int step = used > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(used);
            GetArea::consume(*buffer_, step);
            used -= static_cast<std::size_t>(step);
        }
    } else if (cur_ == end_ && begin_ != end_) {
        buffer_->sbumpc();
    }
    begin_ = cur_ = end_ = nullptr;
}

int KtLineSource::refill() {
    for (;;) {
        while (cur_ < end_ && *cur_ == '\0') ++cur_;
        if (cur_ < end_) return static_cast<unsigned char>(*cur_);
        settle();
        if (!buffer_) return -1;
        const int c = buffer_->sgetc();
        if (c == std::char_traits<char>::eof()) {
            in_.setstate(std::ios::eofbit);
            return -1;
        }
        const char* next = GetArea::next(*buffer_);
        const char* end = GetArea::end(*buffer_);
        if (next && next < end) {
            inPlace_ = true;
            begin_ = cur_ = next;
            end_ = end;
        } else {
            // A buffer that gives its characters one at a time.
            inPlace_ = false;
            single_ = static_cast<char>(c);
            begin_ = cur_ = &single_;
            end_ = &single_ + 1;
        }
        recordedTo_ = cur_;
    }
}

std::size_t KtLineSource::span(const char* stops) const {
    const char* p = cur_;
#ifdef __SSE2__
    // Sixteen characters at a time, compared with every stop at once: the
    // bodies of large blocks are long runs between line ends.
    constexpr int kMostStops = 4;
    __m128i stopBytes[kMostStops + 1] = {_mm_setzero_si128()};
    int stopCount = 1;
    for (const char* s = stops; *s != '\0' && stopCount <= kMostStops; ++s) stopBytes[stopCount++] = _mm_set1_epi8(*s);
    // More stops than that leave the work to the loop below.
    if (stops[stopCount - 1] == '\0') {
        while (end_ - p >= 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            __m128i hits = _mm_cmpeq_epi8(chunk, stopBytes[0]);
            for (int i = 1; i < stopCount; ++i) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, stopBytes[i]));
            const int mask = _mm_movemask_epi8(hits);
            if (mask != 0) return static_cast<std::size_t>(p - cur_) + static_cast<std::size_t>(__builtin_ctz(mask));
            p += 16;
        }
    }
#endif
    // The stops as a set of byte values, the zero byte among them.
    std::uint64_t isStop[4] = {1, 0, 0, 0};
    for (const char* s = stops; *s != '\0'; ++s) {
        const auto c = static_cast<unsigned char>(*s);
        isStop[c >> 6] |= std::uint64_t{1} << (c & 63);
    }
    for (; p < end_; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if ((isStop[c >> 6] >> (c & 63)) & 1) break;
    }
    return static_cast<std::size_t>(p - cur_);
}

void KtLineSource::handOverRecorded() {
    if (!recorder_ || !cur_) return;
    // The zero bytes that peek passed over are no part of the text.
    for (const char* from = recordedTo_; from < cur_;) {
        const auto* zero = static_cast<const char*>(std::memchr(from, '\0', static_cast<std::size_t>(cur_ - from)));
        const char* to = zero ? zero : cur_;
        if (to > from) recorder_->take(from, static_cast<std::size_t>(to - from));
        from = zero ? zero + 1 : cur_;
    }
    recordedTo_ = cur_;
}

void KtLineSource::startRecording(Recorder& recorder) {
    recorder_ = &recorder;
    recordedTo_ = cur_;
}

void KtLineSource::stopRecording() {
    handOverRecorded();
    recorder_ = nullptr;
}

namespace {

// The first of '{', '}', '#', '\\', '\r' and the zero byte in [p, end), or
// end.
const char* firstDecidingCharacter(const char* p, const char* end) {
#ifdef __SSE2__
    const __m128i stops[] = {_mm_set1_epi8('{'), _mm_set1_epi8('}'), _mm_set1_epi8('#'),
                             _mm_set1_epi8('\\'), _mm_set1_epi8('\r'), _mm_setzero_si128()};
    for (; end - p >= 16; p += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hits = _mm_cmpeq_epi8(chunk, stops[0]);
        for (int i = 1; i < 6; ++i) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, stops[i]));
        if (const int mask = _mm_movemask_epi8(hits)) return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    for (; p < end; ++p) {
        const char c = *p;
        if (c == '{' || c == '}' || c == '#' || c == '\\' || c == '\r' || c == '\0') return p;
    }
    return end;
}

}  // namespace

void KtLineSource::skipPlainLines() {
    if (!cur_ || cur_ >= end_) return;
    const char* stop = firstDecidingCharacter(cur_, end_);
    // Back to the start of the line that holds it, or of the line that the
    // characters at hand end in.
    if (const void* lineEnd = memrchr(cur_, '\n', static_cast<std::size_t>(stop - cur_)))
        cur_ = static_cast<const char*>(lineEnd) + 1;
}

int KtLineSource::skipLine() {
    for (;;) {
        const int c = peek();
        if (c == -1) return -1;
        if (c == '\n' || c == '\r') {
            advance();
            return c;
        }
        advance(span("\n\r"));
    }
}
