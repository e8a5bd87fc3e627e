// The operations of KtStr beyond its representation: editing in place,
// searching, pieces and tokens, comparing and converting. Every operation
// that writes in place unshares first; pieces may share the source's
// representation.
#include "toolkit/strings/KtStr.h"

#include <cstring>

// --- Inserting ---------------------------------------------------------------

KtStr& KtStr::insert(int pos, const char* s, int n) {
    if (n <= 0) return *this;
    KtStr ownCopy;
    if (pointsIntoBuffer(s)) {
        // The text comes from this string: copy it before the buffer moves.
        ownCopy = KtStr(s, n);
        s = ownCopy.c_str();
    }
    if (rep_->refCount() > 1) unshare();
    long oldLength = length();
    rep_->grow(n);
    char* text = rep_->buffer() + offset_;
    std::memmove(text + pos + n, text + pos, static_cast<std::size_t>(oldLength - pos));
    std::memcpy(text + pos, s, static_cast<std::size_t>(n));
    return *this;
}

KtStr& KtStr::insert(int pos, const char* s) {
    return insert(pos, s, static_cast<int>(std::strlen(s)));
}

KtStr::iterator KtStr::insert(iterator at, char c) {
    insert(at.index, &c, 1);
    return iterator{this, at.index};
}

KtStr& KtStr::append(const char* s) {
    return insert(static_cast<int>(length()), s);
}

// --- Equality ----------------------------------------------------------------

bool KtStr::operator==(const char* s) const {
    if (isNull() || !s) return isNull() && !s;
    return std::strcmp(c_str(), s) == 0;
}

bool KtStr::operator==(const KtStr& other) const {
    if (isNull() || other.isNull()) return isNull() && other.isNull();
    return std::strcmp(c_str(), other.c_str()) == 0;
}

bool operator==(const char* s, const KtStr& str) {
    return str == s;
}

bool operator!=(const char* s, const KtStr& str) {
    return !(str == s);
}
