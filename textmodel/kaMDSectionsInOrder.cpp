// The ordered section writer of textmodel/kaMDSectionsInOrderPrivate.h.
#include "textmodel/kaMDSectionsInOrderPrivate.h"

#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/KtTaskPool.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <locale>
#include <memory>
#include <mutex>
#include <streambuf>
#include <utility>
#include <vector>

namespace {

// Text is held in blocks of this size.
constexpr std::size_t kBlockSize = std::size_t{256} << 10;
// A task takes sections until they hold about this many numbers.
constexpr std::size_t kNumbersPerTask = std::size_t{16} << 10;

// The blocks of a run, kept for reuse once their text is in the stream: a
// run needs about as many as its window of tasks holds, and each is made
// only once, instead of new memory (a fault for each of its pages) for every
// task. Tasks take and give back blocks side by side.
class BlockStore {
public:
    BlockStore() = default;
    ~BlockStore() {
        for (char* block : free_) std::free(block);
    }
    BlockStore(const BlockStore&) = delete;
    BlockStore& operator=(const BlockStore&) = delete;

    // A block of kBlockSize bytes; null when no memory is left.
    char* take() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!free_.empty()) {
                char* block = free_.back();
                free_.pop_back();
                return block;
            }
        }
        return static_cast<char*>(std::malloc(kBlockSize));
    }
    void give(char* block) {
        const std::lock_guard<std::mutex> lock(mutex_);
        try {
            free_.push_back(block);
        } catch (...) {
            std::free(block);
        }
    }

private:
    std::mutex mutex_;
    std::vector<char*> free_;
};

// The text that a task writes, in blocks of the store; then handed to the
// stream piece by piece, from the start on. A block that cannot be had fails
// the writing stream, as a full disk would.
class TextBlocks final : public std::streambuf {
public:
    explicit TextBlocks(BlockStore& store) : store_(store) {}
    ~TextBlocks() override {
        for (const Block& block : blocks_) store_.give(block.text);
    }
    TextBlocks(const TextBlocks&) = delete;
    TextBlocks& operator=(const TextBlocks&) = delete;

    // The bytes written so far.
    [[nodiscard]] std::size_t size() const { return held_ + static_cast<std::size_t>(pptr() - pbase()); }

    // Ends the writing.
    void seal() {
        if (!blocks_.empty()) blocks_.back().length = static_cast<std::size_t>(pptr() - pbase());
        held_ = size();
        setp(nullptr, nullptr);
    }

    // Puts the next n bytes, from where the last call stopped, into out;
    // the number of bytes out took. After seal.
    std::size_t putInto(std::streambuf& out, std::size_t n) {
        std::size_t taken = 0;
        while (n > 0 && next_ < blocks_.size()) {
            const Block& block = blocks_[next_];
            const std::size_t piece = std::min(n, block.length - offset_);
            const auto put = static_cast<std::size_t>(out.sputn(block.text + offset_, static_cast<std::streamsize>(piece)));
            taken += put;
            offset_ += put;
            n -= put;
            if (put < piece) break;
            if (offset_ == block.length) {
                ++next_;
                offset_ = 0;
            }
        }
        return taken;
    }

protected:
    int_type overflow(int_type c) override {
        if (!blocks_.empty()) {
            blocks_.back().length = static_cast<std::size_t>(pptr() - pbase());
            held_ += blocks_.back().length;
        }
        setp(nullptr, nullptr);
        blocks_.push_back({nullptr, 0});  // room first, so that no block is lost to a failed push
        blocks_.back().text = store_.take();
        if (!blocks_.back().text) {
            blocks_.pop_back();
            return traits_type::eof();
        }
        setp(blocks_.back().text, blocks_.back().text + kBlockSize);
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

private:
    struct Block {
        char* text;
        std::size_t length;  // of the text in it; set once the block is full or sealed
    };
    BlockStore& store_;
    std::vector<Block> blocks_;
    std::size_t held_ = 0;  // the text in the blocks before the one being written
    std::size_t next_ = 0;  // the block and the offset in it that putInto goes on from
    std::size_t offset_ = 0;
};

// Takes a number of bytes and then fails every write, as the stream did that
// took only part of a section; at the first write it refuses it pushes onto
// ktGlobalMessages what the stream pushed when it failed. A section's writer
// run into it meets the failure, and the stream's messages, at the same byte
// as it would have in the stream itself, so every check it makes on the way
// there finds what it would have found.
class FailingAfter final : public std::streambuf {
public:
    FailingAfter(std::size_t room, const KtMessageList& failureMessages)
        : room_(room), failureMessages_(failureMessages) {}

protected:
    std::streamsize xsputn(const char*, std::streamsize n) override {
        const std::size_t put = std::min(static_cast<std::size_t>(n), room_);
        room_ -= put;
        if (put < static_cast<std::size_t>(n)) fail();
        return static_cast<std::streamsize>(put);
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (room_ == 0) {
            fail();
            return traits_type::eof();
        }
        --room_;
        return c;
    }

private:
    void fail() {
        if (failed_) return;
        failed_ = true;
        ktAppendMessages(ktGlobalMessages, failureMessages_);
    }

    std::size_t room_;
    const KtMessageList& failureMessages_;
    bool failed_ = false;
};

// Reports a stream that failed after taking the first taken bytes of section
// i's text, pushing failureMessages (what the stream pushed as it failed) on
// the way: the section's writer runs once more into a FailingAfter, so that
// what is reported depends only on the byte at which the stream failed and
// not on which write noticed it.
void reportFailedSection(const KaMDSectionRun& run, std::size_t i, std::size_t taken,
                         const KtMessageList& failureMessages, KtMessageList* list) {
    FailingAfter rest(taken, failureMessages);
    std::ostream again(&rest);
    again.imbue(std::locale::classic());
    run.write(i, again);
    ktAddErrorStr(list, run.failureText);
}

// Runs prepare for section i on the running thread; what it pushes stays
// with it, so that a task leaves nothing on its worker.
bool prepareSection(const KaMDSectionRun& run, std::size_t i) {
    if (!run.prepare) return true;
    KtMessageList own;
    const KtMessagesOfTask scope(own);
    return run.prepare(i);
}

// The sections written one after the other into the stream.
bool writeOneByOne(std::ostream& out, const KaMDSectionRun& run, KtMessageList* list) {
    for (std::size_t i = 0; i < run.count; ++i) {
        if (!prepareSection(run, i)) return false;
        if (!run.exists(i)) continue;
        run.write(i, out);
        if (out.fail() || ktErrorPending()) {
            ktAddErrorStr(list, run.failureText);
            return false;
        }
        if (run.done) run.done(i);
    }
    return true;
}

// One task's sections, first to first + count - 1, and what the task made
// of them. The task fills it; the calling thread reads it once finished is
// set.
struct Task {
    std::size_t first = 0;
    std::size_t count = 0;
    std::size_t reached = 0;  // the sections prepared (and written, where they exist)
    bool prepareFailed = false;
    bool completed = false;   // false when the task ended by an exception
    std::vector<std::size_t> ends;  // per section: the length of the text up to its end
    std::vector<char> exists;
    std::vector<KtMessageList> messages;  // per section: what its writer pushed
    std::unique_ptr<TextBlocks> text;
    std::atomic<bool> claimed{false};   // a thread has taken the task on
    std::atomic<bool> finished{false};
};

std::vector<Task> gatherTasks(const KaMDSectionRun& run) {
    std::vector<std::pair<std::size_t, std::size_t>> spans;  // first section, count
    std::size_t numbers = 0;
    for (std::size_t i = 0; i < run.count; ++i) {
        if (spans.empty() || numbers >= kNumbersPerTask) {
            spans.emplace_back(i, 0);
            numbers = 0;
        }
        ++spans.back().second;
        numbers += std::max<std::size_t>(run.size(i), 1);
    }
    std::vector<Task> tasks(spans.size());
    for (std::size_t t = 0; t < spans.size(); ++t) {
        Task& task = tasks[t];
        task.first = spans[t].first;
        task.count = spans[t].second;
        task.ends.assign(task.count, 0);
        task.exists.assign(task.count, 0);
        task.messages.resize(task.count);
    }
    return tasks;
}

void runTask(Task& task, const KaMDSectionRun& run, BlockStore& store, const std::atomic<bool>& stopped) {
    struct Finish {
        Task& task;
        ~Finish() {
            task.finished.store(true, std::memory_order_release);
            task.finished.notify_one();
        }
    } finish{task};
    if (stopped.load(std::memory_order_relaxed)) return;
    task.text = std::make_unique<TextBlocks>(store);
    std::ostream out(task.text.get());
    out.imbue(std::locale::classic());
    for (std::size_t k = 0; k < task.count; ++k) {
        const std::size_t i = task.first + k;
        if (!prepareSection(run, i)) {
            task.prepareFailed = true;
            break;
        }
        bool failed = false;
        task.exists[k] = run.exists(i) ? 1 : 0;
        if (task.exists[k]) {
            const KtMessagesOfTask scope(task.messages[k]);
            run.write(i, out);
            failed = out.fail() || ktErrorPending();
        }
        task.ends[k] = task.text->size();
        task.reached = k + 1;
        if (failed) break;  // the run ends with this section
    }
    task.text->seal();
    task.completed = true;
}

// Runs the task unless another thread has taken it on; false when one had.
bool takeAndRun(Task& task, const KaMDSectionRun& run, BlockStore& store, const std::atomic<bool>& stopped) {
    if (task.claimed.exchange(true, std::memory_order_acq_rel)) return false;
    runTask(task, run, store, stopped);
    return true;
}

// Hands a finished task's sections to the stream, with their messages, as
// writeOneByOne would have written them.
bool writeTask(std::ostream& out, const KaMDSectionRun& run, Task& task, KtMessageList* list) {
    std::streambuf& stream = *out.rdbuf();
    std::size_t begin = 0;
    for (std::size_t k = 0; k < task.reached; ++k) {
        const std::size_t i = task.first + k;
        const std::size_t end = task.ends[k];
        if (task.exists[k]) {
            const std::size_t length = end - begin;
            // What the stream pushes as it fails (KtFdStreamBuf pushes the
            // system's reason) is held here, to stand where the writer meets
            // the failure.
            KtMessageList streamMessages;
            std::size_t taken = 0;
            {
                const KtMessagesOfTask scope(streamMessages);
                taken = task.text->putInto(stream, length);
            }
            if (taken < length) {
                out.setstate(std::ios_base::badbit);
                reportFailedSection(run, i, taken, streamMessages, list);
                return false;
            }
            ktAppendMessages(ktGlobalMessages, streamMessages);
            ktAppendMessages(ktGlobalMessages, task.messages[k]);
            if (out.fail() || ktErrorPending()) {
                ktAddErrorStr(list, run.failureText);
                return false;
            }
            if (run.done) run.done(i);
        }
        begin = end;
    }
    return !task.prepareFailed;
}

}  // namespace

bool kaMDWriteSectionsInOrder(std::ostream& out, const KaMDSectionRun& run, KtMessageList* list) {
    const int threads = ktTaskPoolSize();
    if (threads <= 1 || out.fail() || !out.rdbuf() || ktErrorPending()) return writeOneByOne(out, run, list);
    // The store outlives the tasks, whose text goes back to it, and both
    // outlive the group, which is waited for on every way out of its block.
    BlockStore store;
    std::vector<Task> tasks = gatherTasks(run);
    if (tasks.size() <= 1) return writeOneByOne(out, run, list);
    std::atomic<bool> stopped{false};
    const std::size_t window = 2 * static_cast<std::size_t>(threads);
    bool ok = true;
    {
        KtTaskGroup group;
        std::size_t started = 0;
        auto startNext = [&] {
            Task* task = &tasks[started++];
            group.run([task, &run, &store, &stopped] { takeAndRun(*task, run, store, stopped); });
        };
        try {
            while (started < tasks.size() && started < window) startNext();
            for (std::size_t t = 0; t < tasks.size(); ++t) {
                Task& task = tasks[t];
                // Until the task is done, the calling thread takes on a
                // started one that no thread of the pool has begun, this one
                // first, rather than wait, so that its core works on the run
                // too.
                while (!task.finished.load(std::memory_order_acquire)) {
                    std::size_t spare = t;
                    while (spare < started && tasks[spare].claimed.load(std::memory_order_relaxed)) ++spare;
                    if (spare < started && takeAndRun(tasks[spare], run, store, stopped)) continue;
                    task.finished.wait(false, std::memory_order_acquire);
                }
                ok = task.completed && writeTask(out, run, task, list);
                task.text.reset();
                if (!ok) break;
                if (started < tasks.size()) startNext();
            }
        } catch (...) {
            // The tasks are waited for before the group goes: its destructor
            // could not pass on what a task threw, which the wait throws in
            // place of this.
            stopped.store(true, std::memory_order_relaxed);
            group.wait();
            throw;
        }
        if (!ok) stopped.store(true, std::memory_order_relaxed);
        group.wait();  // throws what a task threw
    }
    return ok;
}
