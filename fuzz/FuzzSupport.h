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
#include <cstring>
#include <iostream>
#include <optional>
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

// Whether a message of the program-wide list begins with the text.
inline bool anyMessageStartsWith(const char* text) {
    for (const KtMessage* m = ktGlobalMessages.head(); m; m = m->next())
        if (std::strncmp(m->text().c_str(), text, std::strlen(text)) == 0) return true;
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
// write(data) gives the written text, or nothing when the writer refuses
// the data (with its message: a writer refuses what its reader would not
// give back). A written text must read again (read(text, into) gives false
// on failure), and writing that must give the same bytes.
template <class Data, class Write, class Read>
void checkWriteReadWrite(const char* what, const Data& data, Write write, Read read) {
    const std::optional<std::string> firstWrite = write(data);
    if (!firstWrite) return;
    beginInput();
    Data reread;
    if (!read(*firstWrite, reread)) fail(what, "the written file does not read:\n" + *firstWrite);
    const std::optional<std::string> secondWrite = write(reread);
    if (!secondWrite) fail(what, "the writer refuses what it wrote itself:\n" + *firstWrite);
    expectSameBytes(what, *firstWrite, *secondWrite);
}

// What a writer that reports by the program-wide list and the stream wrote:
// nothing when it failed the stream with an error.
inline std::optional<std::string> writtenOrRefused(const std::ostringstream& out) {
    if (out.fail() || ktErrorPending()) {
        if (!ktErrorPending()) fail("writer", "failed the stream without a message");
        return std::nullopt;
    }
    return out.str();
}

}  // namespace fuzz
