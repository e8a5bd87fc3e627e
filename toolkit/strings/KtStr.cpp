// The representation, sharing and copy-on-write rules of KtStr, its
// construction, assignment, erase, right, concatenation and stream input and
// output. The editing, searching, comparing and converting families are in
// KtStrOps.cpp.
#include "toolkit/strings/KtStr.h"

#include "toolkit/strings/ktCharClass.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>
#include <string>

// --- KtStrRep --------------------------------------------------------------

static long roundUpTo4(long n) {
    return (n + 3) & ~3L;
}

KtStrRep::KtStrRep(const char* text) {
    setText(text);
}

KtStrRep::KtStrRep(const char* text, int n) {
    if (n < 0) n = 0;
    reallocate(n + 1, roundUpTo4(n + 1));
    std::memcpy(buffer_, text, static_cast<std::size_t>(n));
}

KtStrRep::KtStrRep(const KtStrRep& other) {
    if (other.size_ == 0) return;
    reallocate(other.size_, roundUpTo4(other.size_));
    std::memcpy(buffer_, other.buffer_, static_cast<std::size_t>(other.size_));
}

KtStrRep::~KtStrRep() {
    delete[] block_;
    block_ = nullptr;
    buffer_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

void KtStrRep::setText(const char* text) {
    // The new array is filled before the old one goes, so text may point
    // into this representation's own buffer.
    long size = static_cast<long>(std::strlen(text)) + 1;
    long capacity = roundUpTo4(size);
    char* block = new char[static_cast<std::size_t>(capacity)];
    std::memcpy(block, text, static_cast<std::size_t>(size));
    delete[] block_;
    block_ = buffer_ = block;
    size_ = size;
    capacity_ = capacity;
}

void KtStrRep::assign(const char* text) {
    setText(text);
}

void KtStrRep::reallocate(long newSize, long newCapacity) {
    char* block = new char[static_cast<std::size_t>(newCapacity)];
    long kept = std::min(size_, newSize) - 1;
    if (kept > 0) std::memcpy(block, buffer_, static_cast<std::size_t>(kept));
    delete[] block_;
    block_ = buffer_ = block;
    capacity_ = newCapacity;
    size_ = newSize;
    buffer_[newSize - 1] = '\0';
}

void KtStrRep::resize(long newSize) {
    if (newSize < 1) newSize = 1;
    long room = block_ ? capacity_ - (buffer_ - block_) : 0;
    if (newSize <= room) {
        size_ = newSize;
        buffer_[newSize - 1] = '\0';
        shrinkIfSparse();
        return;
    }
    // Grow geometrically so that a long run of appends stays linear.
    reallocate(newSize, roundUpTo4(std::max(newSize, 2 * size_)));
}

void KtStrRep::truncate(long pos) {
    resize(pos + 1);
    buffer_[pos] = '\0';
}

void KtStrRep::extend(long n) {
    resize(size_ + n);
    buffer_[size_ - 1] = '\0';
}

void KtStrRep::shrinkIfSparse() {
    constexpr long smallArray = 256;
    if (capacity_ > smallArray && size_ < capacity_ / 4) reallocate(size_, roundUpTo4(2 * size_));
}

void KtStrRep::dropFront(long n) {
    buffer_ += n;
    size_ -= n;
    shrinkIfSparse();
}

bool KtStrRep::holds(const char* p) const {
    auto address = reinterpret_cast<std::uintptr_t>(p);
    auto start = reinterpret_cast<std::uintptr_t>(block_);
    return block_ && address >= start && address < start + static_cast<std::uintptr_t>(capacity_);
}

// --- KtStr: construction and assignment --------------------------------------

KtStr::KtStr(const char* text) {
    if (!text) return;
    rep_ = new KtStrRep(text);
    rep_->addRef();
}

KtStr::KtStr(const char* text, int n) {
    if (!text) return;
    rep_ = new KtStrRep(text, n);
    rep_->addRef();
}

KtStr::KtStr(const KtStr& other) : rep_(other.rep_), offset_(other.offset_) {
    if (rep_) rep_->addRef();
}

KtStr::KtStr(KtStr&& other) noexcept : rep_(other.rep_), offset_(other.offset_) {
    other.rep_ = nullptr;
    other.offset_ = 0;
}

KtStr::~KtStr() {
    releaseRep();
}

void KtStr::releaseRep() {
    if (rep_) {
        rep_->release();
        if (rep_->refCount() <= 0) delete rep_;
    }
    rep_ = nullptr;
    offset_ = 0;
}

bool KtStr::pointsIntoBuffer(const char* p) const {
    if (!rep_ || !rep_->buffer()) return false;
    auto address = reinterpret_cast<std::uintptr_t>(p);
    auto start = reinterpret_cast<std::uintptr_t>(rep_->buffer());
    return address >= start && address < start + static_cast<std::uintptr_t>(rep_->size());
}

bool KtStr::pointsIntoStorage(const char* p) const {
    return rep_ && rep_->holds(p);
}

KtStr& KtStr::operator=(const char* text) {
    if (!text) {
        releaseRep();
        return *this;
    }
    if (pointsIntoBuffer(text)) {
        const char* bufferEnd = rep_->buffer() + rep_->size();
        if (text + std::strlen(text) + 1 == bufferEnd) {
            // The string's own text advanced by k: drop k characters.
            offset_ = text - rep_->buffer();
            return *this;
        }
    }
    KtStrRep* fresh = new KtStrRep(text);  // copied before the old one goes
    fresh->addRef();
    releaseRep();
    rep_ = fresh;
    return *this;
}

KtStr& KtStr::operator=(const KtStr& other) {
    if (this == &other) return *this;
    if (other.rep_) other.rep_->addRef();
    KtStrRep* shared = other.rep_;
    long sharedOffset = other.offset_;
    releaseRep();
    rep_ = shared;
    offset_ = sharedOffset;
    return *this;
}

KtStr& KtStr::operator=(KtStr&& other) noexcept {
    if (this == &other) return *this;
    releaseRep();
    rep_ = other.rep_;
    offset_ = other.offset_;
    other.rep_ = nullptr;
    other.offset_ = 0;
    return *this;
}

void KtStr::setText(const char* text, long n) {
    if (rep_ && rep_->refCount() == 1 && !pointsIntoStorage(text)) {
        offset_ = 0;
        rep_->resize(n + 1);
        std::memcpy(rep_->buffer(), text, static_cast<std::size_t>(n));
        return;
    }
    KtStrRep* fresh = new KtStrRep(text, static_cast<int>(n));
    fresh->addRef();
    releaseRep();
    rep_ = fresh;
}

// --- Accessors ---------------------------------------------------------------

const char* KtStr::strictCStr() const {
    if (!rep_) return nullptr;
    const char* text = c_str();
    if (static_cast<long>(std::strlen(text)) != length()) std::abort();
    return text;
}

char* KtStr::newCString() const {
    long n = length();
    char* copy = new char[static_cast<std::size_t>(n) + 1];
    std::memcpy(copy, c_str(), static_cast<std::size_t>(n) + 1);
    return copy;
}

void KtStr::unshare() {
    KtStrRep* fresh = new KtStrRep(c_str(), static_cast<int>(length()));
    fresh->addRef();
    releaseRep();
    rep_ = fresh;
}

// --- Erase and right ---------------------------------------------------------

KtStr& KtStr::erase(int pos, int n) {
    unsigned long skipped = static_cast<unsigned long>(offset_ + n);
    unsigned long half = static_cast<unsigned long>(rep_->size() - 1) / 2;
    if (pos == 0 && (rep_->refCount() > 1 || skipped < half)) {
        offset_ += n;
        return *this;
    }
    if (rep_->refCount() > 1) unshare();
    if (pos == 0) {
        // Moving the rest of the text down to the offset is the same as
        // starting the buffer n bytes later, which copies nothing.
        rep_->dropFront(n);
        return *this;
    }
    char* text = rep_->buffer() + offset_;
    std::memmove(text + pos, text + pos + n, static_cast<std::size_t>(length() - pos - n));
    rep_->extend(-n);
    return *this;
}

KtStr KtStr::right(int n) const {
    if (n <= 0) return KtStr("");
    KtStr result(*this);
    result.offset_ += length() - n;
    return result;
}

// --- Concatenation -----------------------------------------------------------

static KtStr concatenate(const char* a, long aLength, const char* b, long bLength) {
    KtStr result(a, static_cast<int>(aLength));
    result.insert(static_cast<int>(aLength), b, static_cast<int>(bLength));
    return result;
}

KtStr operator+(const KtStr& a, const char* b) {
    return concatenate(a.c_str(), a.length(), b, static_cast<long>(std::strlen(b)));
}

KtStr operator+(const KtStr& a, const KtStr& b) {
    return concatenate(a.c_str(), a.length(), b.c_str(), b.length());
}

KtStr operator+(const char* a, const KtStr& b) {
    return concatenate(a, static_cast<long>(std::strlen(a)), b.c_str(), b.length());
}

// --- Stream input and output -------------------------------------------------

std::ostream& KtStr::print(std::ostream& out) const {
    return out.write(c_str(), length());
}

namespace {

// Collects characters in pieces and hands each full piece to the string, so
// a long line costs one append per piece, not per character.
class PieceCollector {
public:
    explicit PieceCollector(KtStr& target) : target_(target) {}

    void add(char c) {
        if (used_ == sizeof(piece_)) flush();
        piece_[used_++] = c;
        ++count_;
    }

    // Hands over the last piece; the first piece replaces the string's
    // content, so a line without characters gives "".
    void finish() { flush(); }

    long count() const { return count_; }

private:
    void flush() {
        if (first_)
            target_ = KtStr(piece_, used_);
        else if (used_ > 0)
            target_.insert(static_cast<int>(target_.length()), piece_, used_);
        first_ = false;
        used_ = 0;
    }

    KtStr& target_;
    char piece_[255];
    int used_ = 0;
    long count_ = 0;
    bool first_ = true;
};

}  // namespace

void KtStr::readLine(std::istream& in) {
    if (!in.good()) {
        if (in.eof()) {
            // No line is left.
            in.setstate(std::ios::failbit);
            releaseRep();
            return;
        }
        in.clear();
    }
    std::istream::sentry ready(in, true);
    std::streambuf* source = in.rdbuf();
    if (!ready || !source) {
        in.setstate(std::ios::failbit);
        releaseRep();
        return;
    }
    constexpr int end = std::char_traits<char>::eof();
    int c = source->sbumpc();
    if (c == end) {
        in.setstate(std::ios::eofbit | std::ios::failbit);
        releaseRep();
        return;
    }
    // The string is built separately and assigned at the end, so a line read
    // into a string that shares its representation leaves the sharers alone.
    KtStr line;
    PieceCollector collector(line);
    for (; c != end; c = source->sbumpc()) {
        if (c == '\n') break;
        if (c == '\r') {
            // "\r\n" is one line end; a lone '\r' ends the line as well.
            if (source->sgetc() == '\n') source->sbumpc();
            break;
        }
        // A string never holds a zero byte, which would end its text early.
        if (c == 0) continue;
        collector.add(static_cast<char>(c));
    }
    // A last line without a line end is a normal line; the stream stays good
    // and the next call finds the end of input.
    collector.finish();
    *this = std::move(line);
}

void KtStr::get(std::istream& in, int n, char delim) {
    std::string buffer(static_cast<std::size_t>(std::max(n, 1)), '\0');
    in.get(buffer.data(), static_cast<std::streamsize>(buffer.size()), delim);
    setText(buffer.data(), static_cast<long>(std::strlen(buffer.data())));
}

std::istream& KtStr::read(std::istream& in) {
    in >> std::ws;
    if (in.fail()) return in;
    KtStr word;
    PieceCollector collector(word);
    std::istream::sentry ready(in, true);
    std::streambuf* source = ready ? in.rdbuf() : nullptr;
    bool endOfInput = true;
    if (source) {
        constexpr int end = std::char_traits<char>::eof();
        for (int c = source->sgetc(); c != end; c = source->sgetc()) {
            if (ktIsSpace(c)) {
                endOfInput = false;
                break;
            }
            collector.add(static_cast<char>(c));
            source->sbumpc();
        }
    }
    collector.finish();
    *this = std::move(word);
    if (endOfInput) {
        // A word that runs to the end of input is a good read; no word at
        // all leaves the stream failed.
        if (collector.count() > 0)
            in.clear();
        else
            in.setstate(std::ios::eofbit | std::ios::failbit);
    }
    return in;
}

std::istream& operator>>(std::istream& in, KtStr& s) {
    return s.read(in);
}
