#include "toolkit/streams/KtCompFStream.h"

#include <locale>

#include "toolkit/messages/ktMessages.h"
#include "toolkit/messages/ktNotices.h"
#include "toolkit/platform/KtScopedDescriptorPrivate.h"
#include "toolkit/platform/ktCleanup.h"
#include "toolkit/platform/ktFiles.h"
#include "toolkit/platform/ktPaths.h"
#include "toolkit/platform/ktProcessPrivate.h"
#include "toolkit/platform/ktSignalsPrivate.h"
#include "toolkit/platform/ktSystem.h"
#include "toolkit/platform/ktThreads.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

std::atomic<int> KtCompIFStream::instanceCount{0};
std::atomic<int> KtCompOFStream::instanceCount{0};

namespace {

// The size of the block a plain input file is read in.
constexpr std::streamsize kReadBlockSize = 1 << 20;

// The programs of one compression kind, with their switches.
struct KtCompPrograms {
    const char* kind;
    const char* reader;
    const char* readerSwitch;
    const char* writer;
    const char* writerSwitch;  // null: the writer takes no argument
    // Whether the switches are tried on the installed programs before use:
    // a refused switch would otherwise show only as empty data.
    bool checkSwitches;
};

constexpr KtCompPrograms programTable[] = {
    {"Z", "uncompress", "-c", "compress", nullptr, false},
    {"gz", "gunzip", "-c", "gzip", "-9", false},
    {"jpeg", "djpeg", "-gsi", "cjpeg", "-gsi", true},
};

const KtCompPrograms* programsFor(const KtStr& kind) {
    for (const KtCompPrograms& programs : programTable) {
        if (kind == programs.kind) return &programs;
    }
    return nullptr;
}

// The file's path as a program argument: a relative path that starts with
// '-' gets "./" in front, so that no program takes it for a switch.
std::string programArgument(const KtStr& path) {
    std::string argument = path.c_str();
    if (!argument.empty() && argument[0] == '-') argument = "./" + argument;
    return argument;
}

// A program of the streams that cannot be started: the system's reason,
// then the general text, the same for reading and writing. False.
bool cannotStart(KtMessageList* errors, int errorNumber) {
    ktAddErrorStr(errors, ktErrorText(errorNumber));
    ktAddError(errors, "Unable to decompress file.");
    return false;
}

// Starts one of the streams' programs with the redirections of its standard
// input, output and error (see ktStartProgram). The program starts with no
// signal blocked and SIGPIPE at its default action, so that a decompressor
// whose reader has gone ends quietly, and with SIGXFSZ ignored, so that a
// compressor whose file meets the size limit fails with an error of its own
// rather than by the signal.
pid_t startProgram(const KtStr& file, const std::vector<std::string>& argv, const KtRedirection (&redirections)[3],
                   int* errorNumber) {
    KtProgramSetup setup;
    for (int target = 0; target < 3; ++target) setup.streams[target] = redirections[target];
    setup.defaultSignals = true;
    setup.fileSizeLimitFails = true;
    return ktStartProgram(file.c_str(), argv, setup, errorNumber);
}

// The program's wait status; nothing when it cannot be had (the process
// ignores SIGCHLD, so the system reaped the program itself).
std::optional<int> waitForProgram(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::nullopt;
    }
    return status;
}

// Whether the installed program accepts the switch: run with it and
// "-version", it prints its version and ends with status 0 without reading
// anything; a switch it does not know makes it end with another status.
// False with errorNumber set when the program cannot be started at all.
bool acceptsSwitch(const KtStr& file, const char* name, const char* programSwitch, bool* accepted,
                   int* errorNumber) {
    const KtRedirection quiet[3] = {{"/dev/null", O_RDONLY}, {"/dev/null", O_WRONLY}, {"/dev/null", O_WRONLY}};
    const pid_t pid = startProgram(file, {name, programSwitch, "-version"}, quiet, errorNumber);
    if (pid < 0) return false;
    const std::optional<int> status = waitForProgram(pid);
    *accepted = !status || (WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    return true;
}

// The checks and the start that both streams share before their program
// runs: the programs of the kind, the program found on PATH, its switch
// accepted. The program's full path goes into file.
const KtCompPrograms* findProgram(const KtStr& kind, bool reading, const KtStr& shownPath, KtStr* file,
                                  KtMessageList* errors) {
    const KtCompPrograms* programs = programsFor(kind);
    if (programs == nullptr) {
        ktAddError(errors, "Unknown compression extension '%s'.", kind.c_str());
        return nullptr;
    }
    const char* name = reading ? programs->reader : programs->writer;
    const char* programSwitch = reading ? programs->readerSwitch : programs->writerSwitch;
    if (!ktFindInPath(name, file)) {
        if (reading) {
            ktAddError(errors, "Cannot find command '%s' to uncompress\n'%s'.\nThis command needs to be in your path.",
                       name, shownPath.c_str());
        } else {
            ktAddError(errors, "Cannot find command '%s' to compress\n'%s'.\nThis command needs to be in your path.",
                       name, shownPath.c_str());
        }
        return nullptr;
    }
    if (programs->checkSwitches && programSwitch != nullptr) {
        bool accepted = false;
        int failure = 0;
        if (!acceptsSwitch(*file, name, programSwitch, &accepted, &failure)) {
            (void)cannotStart(errors, failure);
            return nullptr;
        }
        if (!accepted) {
            ktAddError(errors, "Command '%s' does not accept the switch '%s' needed to %s\n'%s'.", name, programSwitch,
                       reading ? "uncompress" : "compress", shownPath.c_str());
            return nullptr;
        }
    }
    return programs;
}

// Waits for the stream's program and judges how it ended: the message that
// tells how it failed, or the null string when it did its work. An exit
// status other than 0 and 2, or a signal, is a failure. Every one of the
// programs ends with 2 after a mere warning, its output complete (compress
// does so whenever the data did not get smaller); but a decompressor that
// ends so without a single byte for a reader that met the end of its input
// has decompressed nothing (a shell that cannot open the program's script
// ends with 2). A decompressor ended by SIGPIPE is no error either: its
// reader stopped early and closed the pipe.
KtStr programFailure(KtCompPipe& pipe, bool reading) {
    if (pipe.pid < 0) return KtStr();
    const std::optional<int> status = pipe.waitForProgram();
    if (!status) return KtStr();
    const char* verb = reading ? "uncompress" : "compress";
    char text[1024];
    if (WIFEXITED(*status)) {
        const int exitStatus = WEXITSTATUS(*status);
        const bool nothingCame = reading && pipe.buf.reachedEnd() && !pipe.buf.readAnything();
        if (exitStatus == 0 || (exitStatus == 2 && !nothingCame)) return KtStr();
        std::snprintf(text, sizeof text, "Command '%s' to %s\n'%s' failed with exit status %d.", pipe.program.c_str(),
                      verb, pipe.filePath.c_str(), exitStatus);
        return KtStr(text);
    }
    if (WIFSIGNALED(*status)) {
        if (reading && WTERMSIG(*status) == SIGPIPE) return KtStr();
        std::snprintf(text, sizeof text, "Command '%s' to %s\n'%s' was ended by signal %d.", pipe.program.c_str(), verb,
                      pipe.filePath.c_str(), WTERMSIG(*status));
        return KtStr(text);
    }
    return KtStr();
}

// Waits for the stream's program; how it failed goes onto the list the
// stream was opened with. For a decompressor, what was pushed there since it
// started goes first, since it judged output that was not the file's whole
// text; its failure then stands under "Unable to decompress file.", as when
// it cannot start.
bool finishProgram(KtCompPipe& pipe, bool reading) {
    const KtStr failure = programFailure(pipe, reading);
    if (failure.isNull()) return true;
    if (reading && pipe.errors != nullptr) pipe.errors->dropNewerThan(pipe.messagesBeforeReading);
    ktAddErrorStr(pipe.errors, failure);
    if (reading) ktAddError(pipe.errors, "Unable to decompress file.");
    return false;
}

// Writes what the file holds from its start onto the running thread's
// notice stream.
void passOnNotices(int fd) {
    // Small: a program's complaints are a few lines, and this runs deep in
    // a reader's calls.
    char block[1024];
    off_t offset = 0;
    for (;;) {
        const ssize_t got = pread(fd, block, sizeof block, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        ktNotices().write(block, got);
        offset += got;
    }
    ktNotices().flush();
}

// The alignment of the blocks, and of the lengths and offsets, that a
// descriptor opened for direct writes (O_DIRECT) is written in: a multiple
// of the logical block size of the disks this runs on.
constexpr std::size_t kDirectAlignment = 4096;

bool writesDirectly(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_DIRECT) != 0;
}

// The descriptor's writes go through the page cache from now on.
void stopWritingDirectly(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_DIRECT) != 0) fcntl(fd, F_SETFL, flags & ~O_DIRECT);
}

// write() of every byte, the signals of a failing write held back
// (KtWriteSignalsHeld), so that a reader that has gone shows only as EPIPE
// and a file size limit only as EFBIG. A direct write that the file system
// refuses for its alignment is made again through the page cache. Returns
// 0, or the system's error number of the write that failed.
int writeAll(int fd, const char* data, size_t size) {
    const KtWriteSignalsHeld held;
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EINVAL && writesDirectly(fd)) {
                stopWritingDirectly(fd);
                continue;
            }
            return errno;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

bool isRegularFile(int fd) {
    struct stat info;
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// The descriptor, moved above the standard streams when it is one of them
// (one that this process had closed), so that a program given it as a
// standard stream keeps it; -1 with errno set when it cannot be moved.
int aboveStandardStreams(int fd) {
    if (fd > STDERR_FILENO) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int failure = errno;
    ::close(fd);
    errno = failure;
    return moved;
}

// The stream's state survives a change of its buffer, which clears it.
void setBuffer(std::basic_ios<char>& stream, std::streambuf* buffer) {
    const std::ios_base::iostate state = stream.rdstate();
    stream.std::basic_ios<char>::rdbuf(buffer);
    stream.clear(state);
}

}  // namespace

// ---- KtOFStream ----

// File streams write and read numbers in the classic "C" form whatever
// global locale the host has set.
KtOFStream::KtOFStream() { imbue(std::locale::classic()); }

KtOFStream::KtOFStream(const char* path) : std::ofstream(path, std::ios_base::out | std::ios_base::trunc) {
    imbue(std::locale::classic());
}

KtOFStream::~KtOFStream() = default;

// ---- KtFdStreamBuf ----

KtFdStreamBuf::~KtFdStreamBuf() {
    // What the close would report of a failed write cannot be pushed when
    // the host's heap fails: it goes nowhere, and the descriptor goes all
    // the same (close lets it go on every way out).
    try {
        close();
    } catch (...) {
    }
}

void KtFdStreamBuf::FreeBlock::operator()(char* block) const {
    std::free(block);
}

void KtFdStreamBuf::attach(int fd, bool forReading, bool owned) {
    finishWrite();
    if (!largeBlock_) {
        largeBlock_.reset(static_cast<char*>(std::aligned_alloc(kDirectAlignment, kLargeBlockSize)));
        if (largeBlock_) {
            buffer_ = largeBlock_.get();
            bufferSize_ = kLargeBlockSize;
        }
    }
    // Direct writes start only at an aligned offset.
    if (!forReading && writesDirectly(fd)) {
        const off_t at = lseek(fd, 0, SEEK_CUR);
        if (at < 0 || at % static_cast<off_t>(kDirectAlignment) != 0) stopWritingDirectly(fd);
    }
    fd_ = fd;
    reading_ = forReading;
    owned_ = owned;
    reachedEnd_ = false;
    readAnything_ = false;
    failure_ = 0;
    failureReport_ = nullptr;
    if (reading_) {
        setg(buffer_, buffer_, buffer_);
        setp(nullptr, nullptr);
    } else {
        setg(nullptr, nullptr, nullptr);
        setp(buffer_, buffer_ + bufferSize_);
    }
}

bool KtFdStreamBuf::close() {
    if (fd_ < 0) return true;
    // The descriptor goes on every way out, also when noting a failure
    // throws (a host's allocation): a pipe's end left open would keep its
    // program waiting.
    struct LetGo {
        KtFdStreamBuf& buffer;
        ~LetGo() {
            if (buffer.writer_.joinable()) buffer.writer_.join();
            if (buffer.owned_ && buffer.fd_ >= 0) ::close(buffer.fd_);
            buffer.fd_ = -1;
            buffer.setg(nullptr, nullptr, nullptr);
            buffer.setp(nullptr, nullptr);
        }
    } letGo{*this};
    // A write that failed earlier fails the whole stream, also when what
    // is still buffered goes out.
    bool ok = (reading_ || flushBuffer(true)) && failure_ == 0;
    if (owned_ && ::close(std::exchange(fd_, -1)) != 0) {
        noteFailure(errno);
        ok = false;
    }
    return ok;
}

KtFdStreamBuf::int_type KtFdStreamBuf::underflow() {
    if (!reading_ || fd_ < 0) return traits_type::eof();
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    ssize_t got;
    do {
        got = read(fd_, buffer_, bufferSize_);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        if (got == 0) reachedEnd_ = true;
        return traits_type::eof();
    }
    readAnything_ = true;
    setg(buffer_, buffer_, buffer_ + got);
    return traits_type::to_int_type(*gptr());
}

KtFdStreamBuf::int_type KtFdStreamBuf::overflow(int_type c) {
    if (reading_ || fd_ < 0) return traits_type::eof();
    if (!flushBuffer(false)) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int KtFdStreamBuf::sync() {
    if (reading_ || fd_ < 0) return 0;
    return flushBuffer(true) ? 0 : -1;
}

void KtFdStreamBuf::noteFailure(int errorNumber) {
    if (errorNumber == 0 || failure_ != 0) return;
    failure_ = errorNumber;
    if (failureReport_ != nullptr) ktAddErrorStr(failureReport_, ktErrorText(errorNumber));
}

void KtFdStreamBuf::finishWrite() {
    if (!writer_.joinable()) return;
    writer_.join();
    noteFailure(writerFailure_);
    writerFailure_ = 0;
}

bool KtFdStreamBuf::flushBuffer(bool wait) {
    finishWrite();
    const size_t pending = static_cast<size_t>(pptr() - pbase());
    // A descriptor for direct writes takes whole aligned blocks only: the
    // first piece that is none (as a rule the file's last) and every piece
    // after it go through the page cache. No write is in flight here.
    const bool wholeBlock =
        pending % kDirectAlignment == 0 && reinterpret_cast<std::uintptr_t>(pbase()) % kDirectAlignment == 0;
    if (pending > 0 && !wholeBlock && writesDirectly(fd_)) stopWritingDirectly(fd_);
    // Data that could not be written is dropped: the stream has failed.
    if (pending > 0 && failure_ == 0) {
        bool handedOver = false;
        if (!wait && largeBlock_ && buffer_ == largeBlock_.get()) {
            if (!spareBlock_)
                spareBlock_.reset(static_cast<char*>(std::aligned_alloc(kDirectAlignment, kLargeBlockSize)));
            if (spareBlock_) {
                const int fd = fd_;
                const char* text = pbase();
                try {
                    writer_ = ktStartThread([this, fd, text, pending] { writerFailure_ = writeAll(fd, text, pending); });
                    // The block in flight becomes the spare once its write is done.
                    std::swap(largeBlock_, spareBlock_);
                    buffer_ = largeBlock_.get();
                    handedOver = true;
                } catch (const std::exception&) {
                    // No thread: written at once.
                }
            }
        }
        if (!handedOver) noteFailure(writeAll(fd_, pbase(), pending));
    }
    if (wait) finishWrite();
    setp(buffer_, buffer_ + bufferSize_);
    return failure_ == 0;
}

// ---- KtCompPipe ----

KtCompPipe::~KtCompPipe() {
    // Nothing that fails to be reported on a failing heap leaves here; the
    // pipe's end is closed before the program is waited for either way.
    try {
        buf.close();
    } catch (...) {
    }
    if (pid >= 0) {
        try {
            (void)waitForProgram();
        } catch (...) {
        }
    }
    remove();
    if (noticeFd_ >= 0) ::close(noticeFd_);
}

bool KtCompPipe::create(const char* prefix, int instance, KtMessageList* errors) {
    const std::string base = std::string(prefix) + std::to_string(instance) + "." + std::to_string(getpid());
    const std::string dirTemplate = std::string(ktTempDir()) + "/compstream.XXXXXX";
    std::string dir = dirTemplate;
    // Each thing is listed for cleanup before an interruption can be taken.
    const KtCleanupSignalsHeld held;
    if (mkdtemp(dir.data()) == nullptr) {
        ktAddErrorStr(errors, ktErrorText(errno));
        ktAddError(errors, "Unable to create named pipe \"%s\".", (dirTemplate + "/" + base).c_str());
        return false;
    }
    // Listed before anything else is allocated: a failed allocation ends
    // the run at once, and the cleanup then removes only what is listed.
    dirEntry_ = ktCleanupAddDirectory(dir.c_str());
    // In a host a failed allocation throws instead, and the stream's own
    // removal knows only what dir_ and name_ hold: each thing made goes
    // again when the allocation that would record it fails.
    try {
        dir_ = dir.c_str();
    } catch (...) {
        rmdir(dir.c_str());
        ktCleanupRemove(dirEntry_);
        dirEntry_ = -1;
        throw;
    }
    const std::string name = dir + "/" + base;
    if (mkfifo(name.c_str(), 0600) != 0) {
        ktAddErrorStr(errors, ktErrorText(errno));
        ktAddError(errors, "Unable to create named pipe \"%s\".", name.c_str());
        return false;
    }
    nameEntry_ = ktCleanupAddFile(name.c_str());
    try {
        name_ = name.c_str();
    } catch (...) {
        unlink(name.c_str());
        ktCleanupRemove(nameEntry_);
        nameEntry_ = -1;
        throw;
    }
    return true;
}

void KtCompPipe::remove() {
    // Each entry goes only once its thing is gone, so an interruption in
    // between leaves nothing unlisted.
    if (!name_.isNull()) {
        unlink(name_.c_str());
        name_ = KtStr();
        ktCleanupRemove(nameEntry_);
        nameEntry_ = -1;
    }
    if (!dir_.isNull()) {
        rmdir(dir_.c_str());
        dir_ = KtStr();
        ktCleanupRemove(dirEntry_);
        dirEntry_ = -1;
    }
}

void KtCompPipe::listProgram() {
    programEntry_ = ktCleanupAddProcess(pid);
}

std::optional<int> KtCompPipe::waitForProgram() {
    // The program stays listed while it runs, so an interruption during the
    // wait still ends it. Its end is awaited without reaping it, and it
    // leaves the table before it is reaped: after that its process id may
    // be another process's.
    siginfo_t ended;
    while (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    ktCleanupRemove(programEntry_);
    programEntry_ = -1;
    const std::optional<int> status = ::waitForProgram(pid);
    pid = -1;
    if (noticeFd_ >= 0) {
        passOnNotices(noticeFd_);
        ::close(noticeFd_);
        noticeFd_ = -1;
    }
    return status;
}

int KtCompPipe::programNotices() {
    if (noticeFd_ >= 0) ::close(noticeFd_);
    noticeFd_ = ktNoticesCollected() ? memfd_create("program-notices", MFD_CLOEXEC) : -1;
    return noticeFd_;
}

// ---- KtCompIFStream ----

KtCompIFStream::KtCompIFStream() : instance_(instanceCount++) { imbue(std::locale::classic()); }

KtCompIFStream::~KtCompIFStream() {
    // A decompressor that failed is reported by the close; on a failing
    // heap (a host's, whose allocations throw) that report goes nowhere
    // rather than out of the destructor, and the pipe is let go all the
    // same.
    try {
        if (pipe_.buf.isOpen()) close();
    } catch (...) {
    }
    removePipe();
    // The file is closed while its read block still exists.
    if (std::ifstream::is_open()) std::ifstream::close();
}

bool KtCompIFStream::checkReadable(const char* path, KtMessageList* errors) {
    return ktCheckReadable(ktFindCompressedVariant(path).c_str(), errors);
}

void KtCompIFStream::open(const char* path, KtMessageList* errors, std::ios_base::openmode mode) {
    if (is_open()) {
        setstate(std::ios_base::failbit);
        return;
    }
    const KtStr file = ktFileOpenedForReading(path);
    KtStr kind;
    isCompressed_ = ktCompressionSuffix(file.c_str(), &kind);
    // A compressed name that does not exist is tested, and fails, as a
    // plain one does.
    const bool throughDecompressor = isCompressed_ && ktFileExists(file.c_str());
    const int fd = ktOpenReadable(throughDecompressor ? file.c_str() : path, errors);
    if (fd < 0) {
        setstate(std::ios_base::failbit);
        return;
    }
    if (throughDecompressor) {
        openCompressed(fd, file, kind, errors);
    } else {
        openPlain(fd, file, mode);
    }
}

void KtCompIFStream::openTested(int fd, const char* path, KtMessageList* errors) {
    KtScopedDescriptor tested(fd);
    if (is_open() || fd < 0) {
        setstate(std::ios_base::failbit);
        return;
    }
    KtStr kind;
    isCompressed_ = ktCompressionSuffix(path, &kind);
    const KtStr file(path);
    if (isCompressed_) {
        openCompressed(tested.release(), file, kind, errors);
    } else {
        openPlain(tested.release(), file, std::ios_base::in);
    }
}

void KtCompIFStream::openPlain(int fd, const KtStr& file, std::ios_base::openmode mode) {
    if (!isRegularFile(fd)) {
        // Read through the descriptor the test opened: a second open of a
        // named pipe or a device would not give the same data.
        pipe_.buf.attach(fd, true);
        std::basic_ios<char>::rdbuf(&pipe_.buf);  // also clears the state
        return;
    }
    ::close(fd);
    // A file buffer takes a block of its own only before its first open.
    if (!readBlock_) {
        readBlock_.reset(new (std::nothrow) char[kReadBlockSize]);
        if (readBlock_) std::ifstream::rdbuf()->pubsetbuf(readBlock_.get(), kReadBlockSize);
    }
    // open clears the state on success and sets the fail flag on failure.
    std::ifstream::open(file.c_str(), mode | std::ios_base::in);
}

void KtCompIFStream::openCompressed(int fd, const KtStr& path, const KtStr& kind, KtMessageList* errors) {
    // A regular file is handed to the decompressor by its name. Anything
    // else (a named pipe, a device, a descriptor's name) is read through
    // the descriptor that the readability test opened, by the decompressor
    // as its standard input: the writer of a named pipe goes once its first
    // reader closes. The pipe is read from its start.
    KtScopedDescriptor input(fd);
    if (isRegularFile(input.get())) {
        input.reset();
    } else if (const int moved = aboveStandardStreams(input.release()); moved >= 0) {
        input.reset(moved);
    } else {
        (void)cannotStart(errors, errno);
        setstate(std::ios_base::failbit);
        return;
    }
    if (!createPipe(errors) || !startDecompressor(path, kind, input.get(), errors)) {
        setstate(std::ios_base::failbit);
        return;
    }
    std::basic_ios<char>::rdbuf(&pipe_.buf);  // also clears the state
}

bool KtCompIFStream::createPipe(KtMessageList* errors) {
    return pipe_.create("compifstream", instance_, errors);
}

bool KtCompIFStream::startDecompressor(const KtStr& path, const KtStr& kind, int input, KtMessageList* errors) {
    KtStr file;
    const KtCompPrograms* programs = findProgram(kind, true, path, &file, errors);
    if (programs == nullptr) return false;

    // The stream's end is open before the program starts, so the program's
    // own open of the pipe never waits, and a program that cannot start
    // leaves nobody waiting on the pipe.
    KtScopedDescriptor readEnd(::open(pipe_.name().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (readEnd.get() < 0) return cannotStart(errors, errno);
    KtRedirection complaints;
    complaints.fd = pipe_.programNotices();
    KtRedirection source = {"/dev/null", O_RDONLY};
    std::vector<std::string> argv = {programs->reader, programs->readerSwitch};
    if (input >= 0) {
        source = {nullptr, 0, false, input};
    } else {
        argv.push_back(programArgument(path));
    }
    const KtRedirection redirections[3] = {
        source,
        {pipe_.name().c_str(), O_WRONLY | O_NONBLOCK, true},
        complaints,
    };
    int failure = 0;
    const pid_t pid = startProgram(file, argv, redirections, &failure);
    if (pid < 0) return cannotStart(errors, failure);
    pipe_.pid = pid;
    // The buffer owns the stream's end from now on, so that the program,
    // which is waited for at the close, meets a closed pipe on every way out.
    const int fd = readEnd.release();
    pipe_.buf.attach(fd, true);
    pipe_.program = programs->reader;
    pipe_.filePath = path;
    pipe_.errors = errors;
    pipe_.messagesBeforeReading = errors != nullptr ? errors->head() : nullptr;
    // The program holds the writing end now: a read waits for its data, and
    // the end of input comes when it closes the pipe.
    if (!ktClearNonBlocking(fd)) {
        pipe_.buf.close();
        (void)finishProgram(pipe_, true);
        return false;
    }
    return true;
}

void KtCompIFStream::removePipe() {
    pipe_.remove();
}

void KtCompIFStream::close() {
    if (!pipe_.buf.isOpen()) {
        std::ifstream::close();
        removePipe();
        return;
    }
    // A decompressor still writing meets a closed pipe and ends by SIGPIPE.
    pipe_.buf.close();
    const bool finished = finishProgram(pipe_, true);
    removePipe();
    setBuffer(*this, std::ifstream::rdbuf());
    if (!finished) setstate(std::ios_base::failbit);
}

bool KtCompIFStream::is_open() const {
    return pipe_.buf.isOpen() || std::ifstream::is_open();
}

// ---- KtCompOFStream ----

KtCompOFStream::KtCompOFStream() : instance_(instanceCount++) { imbue(std::locale::classic()); }

KtCompOFStream::~KtCompOFStream() {
    // As for the input stream: a failure that cannot be reported on a
    // failing heap goes nowhere rather than out of the destructor.
    try {
        if (pipe_.buf.isOpen()) close();
    } catch (...) {
    }
    removePipe();
}

void KtCompOFStream::open(const char* path, KtMessageList* errors, std::ios_base::openmode mode) {
    if (is_open()) {
        setstate(std::ios_base::failbit);
        return;
    }
    shownPath_ = path;
    KtStr kind;
    if (ktCompressionSuffix(path, &kind)) {
        openCompressed(KtStr(path), kind, mode, errors);
        return;
    }
    if (!ktCheckWritable(path, errors)) {
        setstate(std::ios_base::failbit);
        return;
    }
    std::ofstream::open(path, mode | std::ios_base::out);
}

void KtCompOFStream::openDescriptor(int fd, const char* shownPath, KtMessageList* errors) {
    if (is_open() || fd < 0) {
        setstate(std::ios_base::failbit);
        return;
    }
    shownPath_ = shownPath;
    outputFd_ = fd;
    KtStr kind;
    if (ktCompressionSuffix(shownPath, &kind)) {
        openCompressed(shownPath_, kind, std::ios_base::out, errors);
        return;
    }
    pipe_.filePath = shownPath_;
    pipe_.errors = errors;
    pipe_.buf.attach(fd, false, false);
    pipe_.buf.reportFailuresTo(errors);
    std::basic_ios<char>::rdbuf(&pipe_.buf);  // also clears the state
}

void KtCompOFStream::openCompressed(const KtStr& path, const KtStr& kind, std::ios_base::openmode,
                                    KtMessageList* errors) {
    // The compressor always writes the file from its start. The caller of
    // openDescriptor has checked its file already.
    if ((outputFd_ < 0 && !ktCheckWritable(path.c_str(), errors)) || !createPipe(errors) ||
        !startCompressor(path, kind, errors)) {
        setstate(std::ios_base::failbit);
        return;
    }
    std::basic_ios<char>::rdbuf(&pipe_.buf);  // also clears the state
}

bool KtCompOFStream::createPipe(KtMessageList* errors) {
    return pipe_.create("compofstream", instance_, errors);
}

bool KtCompOFStream::startCompressor(const KtStr& path, const KtStr& kind, KtMessageList* errors) {
    KtStr file;
    const KtCompPrograms* programs = findProgram(kind, false, shownPath_, &file, errors);
    if (programs == nullptr) return false;

    // Both ends are open before the program starts: the program's open of
    // the pipe never waits, and it cannot see the end of its input before
    // the stream has written anything. The stream's reading end goes as soon
    // as the program holds its own, so that a program that dies makes the
    // stream's writes fail.
    KtScopedDescriptor readEnd(::open(pipe_.name().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (readEnd.get() < 0) return cannotStart(errors, errno);
    KtScopedDescriptor writeEnd(::open(pipe_.name().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (writeEnd.get() < 0 || !ktClearNonBlocking(writeEnd.get())) return cannotStart(errors, errno);
    KtRedirection output = {path.c_str(), O_WRONLY | O_CREAT | O_TRUNC};
    if (outputFd_ >= 0) output = {nullptr, 0, false, outputFd_};
    const KtRedirection redirections[3] = {
        {pipe_.name().c_str(), O_RDONLY | O_NONBLOCK, true},
        output,
        {},
    };
    std::vector<std::string> argv = {programs->writer};
    if (programs->writerSwitch != nullptr) argv.push_back(programs->writerSwitch);
    int failure = 0;
    // The program is listed for cleanup before an interruption can be taken.
    const KtCleanupSignalsHeld held;
    const pid_t pid = startProgram(file, argv, redirections, &failure);
    readEnd.reset();
    if (pid < 0) return cannotStart(errors, failure);
    pipe_.pid = pid;
    // The buffer owns the writing end from now on, so that the program,
    // which is waited for at the close, sees the end of its input on every
    // way out.
    pipe_.buf.attach(writeEnd.release(), false);
    pipe_.listProgram();
    pipe_.program = programs->writer;
    pipe_.filePath = shownPath_;
    pipe_.errors = errors;
    return true;
}

void KtCompOFStream::removePipe() {
    pipe_.remove();
}

void KtCompOFStream::close() {
    if (!pipe_.buf.isOpen()) {
        std::ofstream::close();
        removePipe();
        return;
    }
    // Closing the pipe tells the compressor that the data is complete; it
    // has finished the file when it ends.
    const bool written = pipe_.buf.close();
    const bool finished = finishProgram(pipe_, false);
    removePipe();
    outputFd_ = -1;
    setBuffer(*this, std::ofstream::rdbuf());
    if (!written || !finished) setstate(std::ios_base::failbit);
}

bool KtCompOFStream::is_open() const {
    return pipe_.buf.isOpen() || std::ofstream::is_open();
}
