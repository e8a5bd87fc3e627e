/*
 * Builds lookup keys and numbered names, and matches reserved names.
 */
#include "textmodel/kaMergeNames.h"

#include <charconv>

std::string kaMergeNameKey(const KtStr& name) {
    // One zero byte keeps null apart from the empty name, whose key is empty.
    if (name.isNull()) return std::string(1, '\0');
    return std::string(name.c_str(), static_cast<std::size_t>(name.length()));
}

KtStr kaNumberedMergeName(const KtStr& base, long long number) {
    char tail[24] = "_";
    // At most 20 characters for a long long; the last byte stays for the zero.
    const std::to_chars_result end = std::to_chars(tail + 1, tail + sizeof tail - 1, number);
    *end.ptr = '\0';
    return base + tail;
}

bool kaIsReservedBodyName(const KtStr& name) {
    if (name.isNull()) return false;
    for (const char* reserved : kaReservedBodyNames)
        if (name == reserved) return true;
    return false;
}
