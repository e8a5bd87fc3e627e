// Notices: the plain lines the libraries print on standard error as they
// work, apart from the message lists ("Unsupported Obj type 'V'", a
// decompressor's complaint). Each thread has a notice stream of its own:
// standard error, unless a KtNoticeCollector made on that thread gathers the
// thread's notices, as a thread that reads a file ahead of its turn does, so
// that the thread that shows the reading prints them where a read in turn
// would have printed them.
//
//     std::string notices;          // on the reading thread
//     {
//         const KtNoticeCollector collector;
//         ... read the file ...
//         notices = collector.text();
//     }
//     ktNotices() << notices << std::flush;   // later, on the showing thread
//
// A thread writes only to its own notice stream, through ktNotices(); the
// collectors of a thread are local objects of that thread and nest.
#pragma once

#include <iosfwd>
#include <sstream>
#include <string>

// The running thread's notice stream: that of the innermost collector alive
// on this thread, or std::cerr when there is none.
[[nodiscard]] std::ostream& ktNotices();

// Whether a collector gathers the running thread's notices.
[[nodiscard]] bool ktNoticesCollected();

// Gathers the notices written on the thread that makes it, from its
// construction to its destruction, in the order they are written; numbers in
// them are in the classic "C" locale. It must be destroyed on that thread,
// after every collector made later on it.
class KtNoticeCollector {
public:
    KtNoticeCollector();
    ~KtNoticeCollector();
    KtNoticeCollector(const KtNoticeCollector&) = delete;
    KtNoticeCollector& operator=(const KtNoticeCollector&) = delete;

    // The notices gathered so far.
    [[nodiscard]] std::string text() const { return gathered_.str(); }

private:
    std::ostringstream gathered_;
    std::ostream* outer_;
};
