// The truncation and corruption sweep of a file reader, for the tests of the
// readers: the fixture's bytes are read cut at every length, and with each
// byte flipped in turn (every bit, then only the lowest bit, which turns
// digits and delimiters into their neighbours). Every read must either
// succeed or end with an error as its newest message; a read that counts as
// succeeded must not hold an error below a later message. Crashes, hangs and
// sanitizer reports show as such.
#pragma once

#include "support/TestSupport.h"
#include "toolkit/messages/ktMessages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace figmerge_test {

// Fixtures larger than this are not swept: the sweep reads a file twice
// per byte and once more per length.
inline constexpr std::size_t sweepMaxFixtureSize = 5000;

// One read of a sweep: the reader runs on the bytes with an empty
// program-wide list, and its outcome is what its caller sees: failed when
// the newest message is an error.
inline void sweepOne(const std::string& bytes, const std::function<void(const std::string&)>& read,
                     const std::string& variant, int& hiddenErrors) {
    ktGlobalMessages.clear();
    read(bytes);
    if (ktErrorPending()) return;
    for (const KtMessage* m = ktGlobalMessages.head(); m; m = m->next()) {
        if (!m->isError()) continue;
        // A few reports are enough to show the fault.
        if (++hiddenErrors <= 3)
            ADD_FAILURE() << variant << ": the read succeeded with the error \"" << m->text().c_str()
                          << "\" below a newer message";
        break;
    }
}

// Sweeps the reader over the fixture (a name below tests/data).
inline void sweepReader(const std::string& fixture, const std::function<void(const std::string&)>& read) {
    SCOPED_TRACE(fixture);
    const std::string original = readFile(dataPath(fixture));
    ASSERT_FALSE(original.empty()) << "missing fixture";
    ASSERT_LE(original.size(), sweepMaxFixtureSize) << "fixture too large to sweep";
    int hiddenErrors = 0;
    for (std::size_t length = 0; length <= original.size(); ++length)
        sweepOne(original.substr(0, length), read, "cut at " + std::to_string(length), hiddenErrors);
    for (const unsigned mask : {0xFFu, 0x01u}) {
        for (std::size_t at = 0; at < original.size(); ++at) {
            std::string corrupted = original;
            corrupted[at] = static_cast<char>(static_cast<unsigned char>(corrupted[at]) ^ mask);
            sweepOne(corrupted, read, "byte " + std::to_string(at) + " xor " + std::to_string(mask), hiddenErrors);
        }
    }
    ktGlobalMessages.clear();
}

}  // namespace figmerge_test
