#include "toolkit/containers/KtArray.h"

#include <charconv>
#include <cstdlib>
#include <iostream>

// The heap is exhausted: the report is assembled in a fixed buffer, without
// allocating and without the stream's locale, and written in one piece.
void ktArrayAllocationFailure(int count, std::uint64_t bytes) {
    char report[160];
    char* out = report;
    char* const limit = report + sizeof report;
    auto put = [&](const char* text) {
        std::size_t length = std::strlen(text);
        std::memcpy(out, text, length);
        out += length;
    };
    put("\nUnable to allocate memory!\nAttempted to allocate ");
    out = std::to_chars(out, limit, count).ptr;
    put(" elements, total size: ");
    out = std::to_chars(out, limit, bytes).ptr;
    put(".\n\n");
    std::cerr.write(report, out - report);
    std::cerr.flush();
    std::abort();
}
