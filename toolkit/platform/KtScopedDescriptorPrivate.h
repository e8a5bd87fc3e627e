// The one owner of an open descriptor for the toolkit's own files: it closes
// the descriptor when it goes, on every way out (an exception of a host's
// allocation among them), unless the descriptor was handed on or closed on
// purpose. An open end of a pipe left behind would keep its program waiting.
//
//     KtScopedDescriptor in(open(path, O_RDONLY | O_CLOEXEC));
//     if (in.get() < 0) return fail(errno);
//     ...
//     if (!in.close()) return fail(errno);
#pragma once

#include <utility>

#include <unistd.h>

class KtScopedDescriptor {
public:
    // Takes fd, or holds none for -1.
    explicit KtScopedDescriptor(int fd) noexcept : fd_(fd) {}
    ~KtScopedDescriptor() { reset(); }
    KtScopedDescriptor(const KtScopedDescriptor&) = delete;
    KtScopedDescriptor& operator=(const KtScopedDescriptor&) = delete;

    // The descriptor held; -1 for none.
    [[nodiscard]] int get() const { return fd_; }
    // Closes the descriptor held, and holds fd instead.
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    // Hands the descriptor on; it is no longer closed here.
    [[nodiscard]] int release() { return std::exchange(fd_, -1); }
    // Closes the descriptor now; false with errno set when the system reports
    // a failure as it closes.
    [[nodiscard]] bool close() {
        const int fd = release();
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};
