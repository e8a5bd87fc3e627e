// A run of sections of one kind (the VERTICES or the GEOMETRY sections of a
// file) written into a stream in file order while tasks of the task pool
// format them side by side: each task writes a few sections into blocks of
// text of its own, and the calling thread hands the blocks to the stream
// one section after the other, so the stream takes the same bytes in the
// same order as from one writer that formats them itself. Only a window of
// sections ahead of the stream is held as text.
//
//     KaMDSectionRun run;
//     run.count = data.vertexSets.count;
//     run.size = [&](std::size_t i) { return std::size_t(3) * data.vertexSets.data[i]->coordinates.count; };
//     run.exists = [&](std::size_t i) { return data.vertexSets.data[i] != nullptr; };
//     run.write = [&](std::size_t i, std::ostream& out) { data.vertexSets.data[i]->write(out, groups); };
//     run.failureText = "Unable to write VERTICES section.";
//     if (!kaMDWriteSectionsInOrder(out, run, list)) return false;
//
// A failure shows as it would from that one writer, which tests the stream
// and the newest message after each section. A section whose writer pushed
// an error ends the run once its text is in the stream. When the stream
// takes only part of a section's text, the section's writer runs once more
// on the calling thread, into a stream that takes as many bytes and then
// fails, so that it pushes what it would have pushed had it written into the
// stream itself; what the stream pushed onto ktGlobalMessages as it failed
// is held back until then and pushed at the byte where the writer meets the
// failure, so the writer's checks before that byte find no error. That
// holds for a stream whose failure depends on the number of bytes it took,
// not on how they were split into writes: the file descriptor's buffer of
// the system's writers (KtFdStreamBuf) is one.
//
// With a pool of one thread, and while an error is pending (which a task
// could not see), the sections are written straight into the stream, one
// after the other, on the calling thread.
//
// An exception that a function of the run throws, on any thread, reaches
// the caller once every task has ended (of several, one of them); the
// stream then need not hold what the one writer would have left in it.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>

class KtMessageList;

// The sections of one run and what writing them takes; every function but
// prepare and done must be given.
struct KaMDSectionRun {
    std::size_t count = 0;
    // About how many numbers section i holds; sections are gathered into
    // tasks of some ten thousand numbers, so that a task is worth its cost.
    std::function<std::size_t(std::size_t)> size;
    // Makes what section i is written from, just before it is written, in
    // the task that writes it or on the calling thread; false ends the run
    // there without a message of the run's own. May be empty.
    std::function<bool(std::size_t)> prepare;
    // Whether section i is written at all (asked after prepare).
    std::function<bool(std::size_t)> exists;
    // Writes section i; runs in a task, and once more on the calling thread
    // after a failed write. Its messages go to ktGlobalMessages.
    std::function<void(std::size_t, std::ostream&)> write;
    // Runs on the calling thread once section i is in the stream. May be
    // empty.
    std::function<void(std::size_t)> done;
    // Pushed onto the list after a failed section.
    const char* failureText = nullptr;
};

// Writes the sections in order into out. False after a section that failed
// (the stream failed or an error was pushed; failureText on list), and after
// a prepare that returned false; the sections after it are not written, and
// of those that tasks had formatted already nothing is kept.
[[nodiscard]] bool kaMDWriteSectionsInOrder(std::ostream& out, const KaMDSectionRun& run, KtMessageList* list);
