// What the fuzz targets share: the input as a string, the start of each
// input (an empty program-wide message list), the test whether a read
// succeeded, and the report that stops a run when a reader or a writer
// breaks a promise that no sanitizer sees (a round trip that loses data, an
// error hidden below a later message).
#pragma once

#include "toolkit/messages/ktMessages.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

namespace fuzz {

// The bytes of one input, as a file's content.
inline std::string inputText(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// Every input starts from an empty program-wide message list, so that one
// input's messages cannot decide about the next.
inline void beginInput() { ktGlobalMessages.clear(); }

// Prints what broke and the messages, then aborts, which libFuzzer reports as
// a crash and saves the input for.
[[noreturn]] inline void fail(const char* what, const std::string& detail = std::string()) {
    std::fprintf(stderr, "\n==== %s\n", what);
    if (!detail.empty()) std::fprintf(stderr, "%s\n", detail.c_str());
    ktPrintMessages(std::cerr, ktGlobalMessages.head(), 1);
    std::fflush(stderr);
    std::abort();
}

// Whether the program-wide list holds an error anywhere in its chain.
inline bool anyError() {
    for (const KtMessage* m = ktGlobalMessages.head(); m; m = m->next())
        if (m->isError()) return true;
    return false;
}

// A reader's result as its caller sees it: failed when the newest message is
// an error. A read that counts as succeeded must not hide an older error
// below a warning.
inline bool readFailed(const char* reader) {
    if (ktErrorPending()) return true;
    if (anyError()) fail(reader, "succeeded with an error below a newer message");
    return false;
}

// Compares the two writes of a round trip byte for byte.
inline void expectSameBytes(const char* what, const std::string& first, const std::string& second) {
    if (first == second) return;
    fail(what, "---- first write\n" + first + "\n---- second write\n" + second);
}

// The round trip of a reader and its writer, from data the reader accepted:
// write(data) must read again (read(text, into) gives false on failure) and
// write the same bytes again.
template <class Data, class Write, class Read>
void checkWriteReadWrite(const char* what, const Data& data, Write write, Read read) {
    const std::string firstWrite = write(data);
    beginInput();
    Data reread;
    if (!read(firstWrite, reread)) fail(what, "the written file does not read:\n" + firstWrite);
    expectSameBytes(what, firstWrite, write(reread));
}

}  // namespace fuzz
