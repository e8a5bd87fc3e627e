// The character classes that the text readers test, one byte at a time.
// Each takes its byte as unsigned char, as the C library's classes require
// for bytes above 127; white space and letters follow the process locale as
// isspace and isalpha do, digits are always '0' to '9', and the classic
// white space is always that of the "C" locale.
#pragma once

#include <cctype>

[[nodiscard]] inline bool ktIsSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Blank, tab, line feed, vertical tab, form feed or carriage return: the
// white space that number input skips in the "C" locale, whatever the
// process locale.
[[nodiscard]] inline bool ktIsClassicSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

[[nodiscard]] inline bool ktIsAlpha(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

[[nodiscard]] inline bool ktIsDigit(char c) {
    return c >= '0' && c <= '9';
}

[[nodiscard]] inline bool ktIsHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}
