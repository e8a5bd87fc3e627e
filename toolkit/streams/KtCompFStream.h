// File streams that read and write compressed files: a path ending in ".Z",
// ".gz" or ".jpeg" is read through uncompress, gunzip or djpeg and written
// through compress, gzip or cjpeg, the program joined to the stream by a named
// pipe in a private directory under the temporary directory; any other path
// is an ordinary file. KtOFStream is the plain output file stream. A
// decompressor's own complaints go to standard error, or, on a thread that
// collects its notices, into them (ktNotices.h).
//
// Use: construct the stream, open it with a path and a message list, test
// its state, read or write, then close it and test its state and the list
// once more: closing waits for the program and reports its failure.
#pragma once

#include "toolkit/strings/KtStr.h"

#include <atomic>
#include <cstddef>
#include <fstream>
#include <memory>
#include <optional>
#include <streambuf>
#include <thread>

class KtMessage;
class KtMessageList;

// The output file stream of the system's writers: an ofstream that, given a
// path, opens it for output, truncating it.
class KtOFStream : public std::ofstream {
public:
    KtOFStream();
    explicit KtOFStream(const char* path);
    ~KtOFStream() override;
};

// A stream buffer over a file descriptor: the stream's end of a named pipe,
// or a file that the caller opened. Writes run with SIGPIPE blocked, so
// writing into a pipe whose reader has gone fails with a write error instead
// of ending the process, whatever handler the process has installed; and
// with SIGXFSZ blocked while its action is the default, so that a write past
// the file size limit fails with "File too large" (KtWriteSignalsHeld).
//
// Writing goes through two blocks of a megabyte: while one is written out by
// a thread of its own, the stream fills the other, so the system's copying
// of the text overlaps the making of it. A failed write shows at the next
// block handed over, and at sync and close, which wait for every write.
// A descriptor opened for direct writes (O_DIRECT) gets whole blocks, which
// are aligned as such writes need; before the first piece that is not a
// whole block (the last, or what a sync writes) the descriptor is set to
// write through the page cache, and so it is when the file system refuses a
// direct write. The
// writing thread blocks the signals that end a run (ktThreads.h).
class KtFdStreamBuf : public std::streambuf {
public:
    KtFdStreamBuf() = default;
    ~KtFdStreamBuf() override;
    KtFdStreamBuf(const KtFdStreamBuf&) = delete;
    KtFdStreamBuf& operator=(const KtFdStreamBuf&) = delete;

    // Takes the descriptor for reading or for writing; an owned one is
    // closed by close, one that is not stays open for the caller.
    void attach(int fd, bool forReading, bool owned = true);
    [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
    // Whether a read has met the end of the input.
    [[nodiscard]] bool reachedEnd() const { return reachedEnd_; }
    // Whether a read has given at least one byte since attach.
    [[nodiscard]] bool readAnything() const { return readAnything_; }
    // The system's error number of the first write or close that failed
    // since attach; 0 when none did.
    [[nodiscard]] int failure() const { return failure_; }
    // From now on the first write or close that fails pushes the system's
    // reason onto list (null: nowhere), as it happens, so that it stands
    // before what the writer says about the failure.
    void reportFailuresTo(KtMessageList* list) { failureReport_ = list; }
    // Writes what is still buffered and lets the descriptor go (closing it
    // when owned); false when a write or the close failed. Nothing happens
    // when it is not open. The descriptor goes also when reporting a failure
    // throws; the destructor closes as this does and throws nothing.
    bool close();

protected:
    int_type underflow() override;
    int_type overflow(int_type c) override;
    int sync() override;

private:
    // Hands the buffered text over: to a writing thread, or, with wait (and
    // when no thread can be had), written at once; with wait, also waits for
    // the write in flight. False when a write has failed.
    bool flushBuffer(bool wait);
    // Waits for the write in flight, if any, and notes its failure.
    void finishWrite();
    void noteFailure(int errorNumber);

    int fd_ = -1;
    bool reading_ = false;
    bool owned_ = true;
    bool reachedEnd_ = false;
    bool readAnything_ = false;
    int failure_ = 0;
    KtMessageList* failureReport_ = nullptr;
    // The block that reads and writes go through: a large one, so that a
    // big file moves in few calls of a megabyte each, or the small one
    // inside the buffer when the large one cannot be had (small, since a
    // stream is often a local of a deep call under a small stack limit).
    static constexpr std::size_t kLargeBlockSize = std::size_t{1} << 20;
    struct FreeBlock {
        void operator()(char* block) const;
    };
    std::unique_ptr<char, FreeBlock> largeBlock_;
    // The second block of writing, and the write in flight from it.
    std::unique_ptr<char, FreeBlock> spareBlock_;
    std::thread writer_;
    int writerFailure_ = 0;
    char smallBlock_[1024];
    char* buffer_ = smallBlock_;
    std::size_t bufferSize_ = sizeof smallBlock_;
};

// What a compressed stream keeps while a program works for it: the private
// directory and the named pipe in it, the stream's end of the pipe and the
// program's process id, with what its messages name. Shared by both streams.
class KtCompPipe {
public:
    KtCompPipe() = default;
    ~KtCompPipe();
    KtCompPipe(const KtCompPipe&) = delete;
    KtCompPipe& operator=(const KtCompPipe&) = delete;

    // Makes a private directory (mode 0700) under the temporary directory and
    // in it the named pipe "<prefix><instance>.<process id>" (mode 0600).
    // Each name is recorded only once that thing exists. On failure pushes
    // the system's reason and "Unable to create named pipe \"%s\"." and
    // returns false.
    bool create(const char* prefix, int instance, KtMessageList* errors);
    // Removes the pipe and the directory, if made, and forgets their names.
    void remove();
    // Lists the running program in the cleanup table, so that an
    // interruption ends it; waiting for it takes it out again.
    void listProgram();
    // Waits for the program to end, then takes it out of the cleanup table
    // and reaps it; its wait status, or nothing when it cannot be had (the
    // process ignores SIGCHLD, so the system reaped the program itself).
    // What the program wrote on a file of programNotices then goes onto the
    // running thread's notice stream.
    [[nodiscard]] std::optional<int> waitForProgram();
    // The descriptor that the program to be started is to get as its
    // standard error: while the running thread collects its notices
    // (ktNotices.h), a file in memory, whose text waitForProgram adds to
    // them, so that they hold the program's complaints in their place;
    // otherwise, or when no such file can be had, -1: the program writes on
    // the process's standard error. The program must then be waited for on
    // this thread.
    [[nodiscard]] int programNotices();

    [[nodiscard]] const KtStr& name() const { return name_; }
    [[nodiscard]] const KtStr& dir() const { return dir_; }

    KtFdStreamBuf buf;
    // The running program, -1 when there is none.
    int pid = -1;
    // The program's name and the file's path, for the messages at close.
    KtStr program;
    KtStr filePath;
    // The list that the stream was opened with; the program's failure goes
    // there at close.
    KtMessageList* errors = nullptr;
    // The newest message of errors as a decompressor started (null: none):
    // what a reader pushes above it judges the program's output.
    const KtMessage* messagesBeforeReading = nullptr;

private:
    KtStr dir_;
    KtStr name_;
    // The entries of the directory, the pipe and the program in the cleanup
    // table; -1 while there is none.
    int dirEntry_ = -1;
    int nameEntry_ = -1;
    int programEntry_ = -1;
    // The file that the program's standard error goes to; -1 while there
    // is none.
    int noticeFd_ = -1;
};

// The input file stream of the system's readers. A path with a compression
// suffix is read through its decompressor; a path without one that does not
// exist is also looked for with ".gz" and then ".Z" appended. A regular file
// is opened by its name, the decompressor's too; anything else (a named
// pipe, a device, a descriptor's name such as /dev/stdin) is opened once,
// by the readability test, and read through that descriptor, by the stream
// or by the decompressor as its standard input.
class KtCompIFStream : public std::ifstream {
public:
    // The number of input streams constructed so far; each stream takes the
    // current value as its instance number (streams may open on several
    // threads at once).
    static std::atomic<int> instanceCount;

    KtCompIFStream();
    // Closes the stream (see close) and removes the named pipe if one was
    // made. Throws nothing: where the close's report cannot be pushed (a
    // host's heap that fails), it is dropped, and the program, the pipe and
    // the descriptors go all the same.
    ~KtCompIFStream() override;

    // Opens the path for reading (mode plus the input flag). Success leaves
    // the state clear; failure sets the fail flag after pushing the reasons
    // onto errors (which may be null). The list must outlive the stream:
    // close reports onto it. Safe on any path: the path reaches the program
    // as one argument and is never interpreted by a shell.
    void open(const char* path, KtMessageList* errors, std::ios_base::openmode mode = std::ios_base::in);
    // As open, for a caller that has made the readability test itself:
    // reads what fd, which ktOpenReadable(path) gave it, is open on, and
    // takes fd (it is closed on every way out). The path is read as it
    // stands, without looking for compressed variants, and only the
    // failures after the test are pushed: so a named pipe or a descriptor's
    // name, opened once, gives its data to the read.
    void openTested(int fd, const char* path, KtMessageList* errors);

    // Closes the file. For a compressed file it closes the pipe, waits for
    // the decompressor and removes the pipe; a decompressor that failed (an
    // exit status other than 0 and 2, 2 without a single byte for a reader
    // that met the end of the input, or a signal other than SIGPIPE after
    // the reader stopped early) sets the fail flag and takes what was pushed
    // onto the open's list since the open off it again, since that judged
    // output that was not the file's text; then it pushes how the program
    // ended and "Unable to decompress file.". The list must not be emptied
    // between the open and the close.
    void close();
    [[nodiscard]] bool is_open() const;
    // The buffer that the stream reads from: the file's or the pipe's.
    [[nodiscard]] std::streambuf* rdbuf() const { return std::basic_ios<char>::rdbuf(); }

    // ktCheckReadable of the first existing one of path, path + ".gz" and
    // path + ".Z" (of path itself when none exists).
    [[nodiscard]] static bool checkReadable(const char* path, KtMessageList* errors);

    [[nodiscard]] int instance() const { return instance_; }
    // The named pipe's path; the null string while there is none.
    [[nodiscard]] const KtStr& pipeName() const { return pipe_.name(); }
    // Whether the file opened has a compression suffix.
    [[nodiscard]] bool isCompressed() const { return isCompressed_; }

private:
    bool createPipe(KtMessageList* errors);
    // The program reads input as its standard input, or, for -1, opens the
    // file by its name.
    bool startDecompressor(const KtStr& path, const KtStr& kind, int input, KtMessageList* errors);
    // The opens after the readability test, which opened fd: they take it.
    void openPlain(int fd, const KtStr& file, std::ios_base::openmode mode);
    void openCompressed(int fd, const KtStr& path, const KtStr& kind, KtMessageList* errors);
    void removePipe();

    int instance_;
    bool isCompressed_ = false;
    KtCompPipe pipe_;
    // The block a plain file is read in: large, so that a big model is read
    // in few calls. Made at the first plain open; the file buffer keeps it
    // until the stream goes.
    std::unique_ptr<char[]> readBlock_;
};

// The output file stream of the system's writers. A path with a compression
// suffix is written through its compressor, which writes the file.
class KtCompOFStream : public KtOFStream {
public:
    // The number of output streams constructed so far; each stream takes the
    // current value as its instance number (streams may open on several
    // threads at once).
    static std::atomic<int> instanceCount;

    KtCompOFStream();
    // Closes the stream (see close) and removes the named pipe if one was
    // made. Throws nothing, as the input stream's destructor.
    ~KtCompOFStream() override;

    // Opens the path for writing (mode plus the output flag; a plain file is
    // truncated unless the mode says otherwise, a compressed one always is).
    // Success clears the state; failure sets the fail flag after pushing the
    // reasons onto errors (which may be null). The list must outlive the
    // stream: close reports onto it.
    void open(const char* path, KtMessageList* errors, std::ios_base::openmode mode = std::ios_base::out);

    // As open, but writes into fd, an open file of the caller's that the
    // stream neither reopens nor closes: the contents go into it as they
    // are, or, when shownPath has a compression suffix, through the
    // compressor, which gets fd as its output. Every message names
    // shownPath, and a failed write into fd pushes the system's reason when
    // it fails. For a temporary file that is to replace shownPath, and for a
    // target that must be written in place.
    void openDescriptor(int fd, const char* shownPath, KtMessageList* errors);

    // Closes the file. For a compressed file it writes what is buffered,
    // closes the pipe, waits for the compressor to finish the file and
    // removes the pipe; a failed write sets the fail flag, and a compressor
    // that failed (an exit status other than 0 or a signal) pushes an error
    // onto the open's list and sets the fail flag. Closing a stream that is
    // not open sets the fail flag.
    void close();
    [[nodiscard]] bool is_open() const;
    // The buffer that the stream writes into: the file's or the pipe's.
    [[nodiscard]] std::streambuf* rdbuf() const { return std::basic_ios<char>::rdbuf(); }

    [[nodiscard]] int instance() const { return instance_; }
    // The named pipe's path; the null string while there is none.
    [[nodiscard]] const KtStr& pipeName() const { return pipe_.name(); }

private:
    bool createPipe(KtMessageList* errors);
    bool startCompressor(const KtStr& path, const KtStr& kind, KtMessageList* errors);
    void openCompressed(const KtStr& path, const KtStr& kind, std::ios_base::openmode mode, KtMessageList* errors);
    void removePipe();

    int instance_;
    // The path that messages name.
    KtStr shownPath_;
    // The caller's descriptor that openDescriptor writes into; -1 otherwise.
    int outputFd_ = -1;
    KtCompPipe pipe_;
};
