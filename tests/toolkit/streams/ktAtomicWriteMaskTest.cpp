// The atomic write takes a new file's permissions from the file-creation mask
// without ever setting the mask: a thread of the caller's that made a file
// while the mask was set to learn it would make it under that mask. This
// program's own definition of umask stands in for the C library's, so every
// call made during a write is counted.
#include "toolkit/streams/ktAtomicWrite.h"

#include "tests/toolkit/streams/CompStreamTestSupport.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/ktPaths.h"
#include "toolkit/streams/KtCompFStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<int> maskCalls{0};

}  // namespace

extern "C" mode_t umask(mode_t mask) noexcept {
    maskCalls.fetch_add(1, std::memory_order_relaxed);
    return static_cast<mode_t>(syscall(SYS_umask, mask));
}

namespace {

using figmerge_test::TempDir;
using stream_test::permissionsOf;

// Sets the mask for the scope of a test and gives the old one back after it.
class CreationMask {
public:
    explicit CreationMask(mode_t mask) : old_(umask(mask)) {}
    ~CreationMask() { umask(old_); }
    CreationMask(const CreationMask&) = delete;
    CreationMask& operator=(const CreationMask&) = delete;

private:
    mode_t old_;
};

TEST(ktWriteFileAtomically, TakesTheCreationMaskOfEachWriteWithoutSettingIt) {
    const CreationMask scope(022);
    for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
        umask(mask);  // as a caller may change it between two writes
        for (const char* name : {"new.txt", "new.txt.gz"}) {
            if (ktCompressionSuffix(name) && !ktFindInPath("gzip")) continue;
            TempDir temp;
            const std::string target = temp.file(name);
            KtMessageList errors;
            maskCalls.store(0);
            EXPECT_TRUE(ktWriteFileAtomically(target.c_str(), &errors, [](std::ostream& out) {
                out << "contents\n";
                return !out.fail();
            })) << name;
            EXPECT_EQ(maskCalls.load(), 0) << name << " with mask 0" << std::oct << mask;
            EXPECT_EQ(permissionsOf(target), 0666 & ~mask) << name << " with mask 0" << std::oct << mask;
        }
    }
}

}  // namespace
