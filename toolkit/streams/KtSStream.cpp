#include "toolkit/streams/KtSStream.h"

#include "toolkit/platform/ktHeap.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <locale>

namespace {

constexpr int kBlockSize = 1024;

// The heap is exhausted: the text, the run's temporary files removed, abort.
[[noreturn]] void abortWith(const char* text) {
    ktEndWithExhaustedHeap(text, std::strlen(text));
}

[[noreturn]] void abortGrowth() {
    abortWith("\nUnable to increase stream buffer size, aborting.\n");
}

}  // namespace

KtSStreamBuf::~KtSStreamBuf() {
    std::free(buffer_);
}

void KtSStreamBuf::startOutput() {
    std::free(buffer_);
    buffer_ = static_cast<char*>(std::malloc(kBlockSize));
    capacity_ = buffer_ ? kBlockSize : 0;
    setp(buffer_, buffer_ ? buffer_ + capacity_ : nullptr);
    setg(nullptr, nullptr, nullptr);
}

void KtSStreamBuf::startInput(const char* text) {
    static const char empty[] = "";
    // The get area never writes: putting back a different character fails
    // (the standard pbackfail), so the borrowed text is only read.
    char* start = const_cast<char*>(text ? text : empty);
    setg(start, start, start + std::strlen(start));
}

bool KtSStreamBuf::enlarge(int_type c) {
    // The text written so far runs from the block's start to the put
    // position; it stays there when the block moves.
    const long textLength = buffer_ ? pptr() - buffer_ : 0;
    // Geometric growth keeps writing long texts linear; the first step is
    // the usual 1024 bytes.
    const long step = capacity_ > kBlockSize ? capacity_ : kBlockSize;
    if (capacity_ > INT_MAX - step) abortGrowth();
    capacity_ += static_cast<int>(step);
    resize();
    char* next = buffer_ + textLength;
    if (!traits_type::eq_int_type(c, traits_type::eof())) *next++ = traits_type::to_char_type(c);
    setp(next, buffer_ + capacity_);
    return true;
}

void KtSStreamBuf::resize() {
    const long startOffset = buffer_ ? pbase() - buffer_ : 0;
    const long putOffset = buffer_ ? pptr() - buffer_ : 0;
    char* grown = static_cast<char*>(std::realloc(buffer_, static_cast<size_t>(capacity_)));
    if (!grown) abortGrowth();
    buffer_ = grown;
    setp(buffer_ + startOffset, buffer_ + capacity_);
    pbump(static_cast<int>(putOffset - startOffset));
}

void KtSStreamBuf::setText(const char* text) {
    if (!buffer_) return;
    const size_t length = std::strlen(text);
    if (length > static_cast<size_t>(INT_MAX)) abortGrowth();
    const int n = static_cast<int>(length);
    if (n > capacity_) {
        capacity_ = n;
        setp(buffer_, buffer_);  // nothing of the old text is kept
        resize();
    }
    // The text may be this buffer's own (a pointer from text()).
    std::memmove(buffer_, text, length);
    setp(buffer_, buffer_ + capacity_);
    pbump(n);
}

void KtSStreamBuf::dump() const {
    std::cerr << "Buffer is '";
    if (pbase()) std::cerr.write(pbase(), pptr() - pbase());
    std::cerr << "'\n";
}

const char* KtSStreamBuf::text() {
    if (pptr() == epptr()) enlarge(traits_type::eof());
    *pptr() = '\0';
    return buffer_;
}

int KtSStreamBuf::sync() {
    return 0;
}

KtSStreamBuf::int_type KtSStreamBuf::underflow() {
    return traits_type::eof();
}

KtSStreamBuf::int_type KtSStreamBuf::overflow(int_type c) {
    if (!buffer_) abortWith("\nUnable to allocate stream buffer, aborting.\n");
    enlarge(c);
    return traits_type::not_eof(c);
}

KtOSStream::KtOSStream() : std::ostream(&streamBuf_) {
    streamBuf_.startOutput();
    imbue(std::locale::classic());
}

KtISStream::KtISStream(const char* text) : std::istream(&streamBuf_) {
    streamBuf_.startInput(text);
    imbue(std::locale::classic());
}
