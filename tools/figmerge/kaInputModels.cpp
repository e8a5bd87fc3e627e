// Reading the input models of a merge, one ahead on a thread of its own.
#include "tools/figmerge/kaInputModelsPrivate.h"

#include "toolkit/messages/ktMessages.h"
#include "toolkit/messages/ktNotices.h"
#include "toolkit/platform/KtTaskPool.h"
#include "toolkit/platform/ktFiles.h"
#include "toolkit/platform/ktHeap.h"
#include "toolkit/platform/ktPaths.h"
#include "toolkit/platform/ktThreads.h"

#include <ostream>
#include <string>
#include <system_error>
#include <thread>

namespace {

// One input model: its path and, once it is read, the model and the
// messages and notices its reading left.
struct Input {
    std::string path;
    std::unique_ptr<KaModel> model;
    KtMessageList messages;  // of a read on another thread; empty otherwise
    std::string notices;     // likewise
    std::thread reader;
    bool readElsewhere = false;  // read on a thread of its own
};

// Whether opening the path starts a decompressor: whether the file that
// opening it reads has a compression suffix.
bool goesThroughDecompressor(const std::string& path) {
    return ktCompressionSuffix(ktFileOpenedForReading(path.c_str()).c_str());
}

// Reads the model on the running thread; its messages go onto the running
// thread's list.
void readHere(Input& input) {
    input.model = std::make_unique<KaModel>();
    input.model->readFile(input.path.c_str());
}

// Reads the model on a thread of its own, whose message list starts empty;
// the messages and the notices are kept with the model for the thread that
// takes it.
void startReading(Input& input) {
    if (input.path.empty() || goesThroughDecompressor(input.path)) return;
    try {
        input.reader = ktStartThread([&input] {
            {
                const KtNoticeCollector collector;
                readHere(input);
                input.notices = collector.text();
            }
            input.messages = ktGlobalMessages;
            ktGlobalMessages.clear();
            // The text model the thread parsed is gone; its memory lies in
            // the thread's own heap arena, which the other threads' later
            // allocations cannot reuse.
            ktGiveBackFreedMemory();
        });
        input.readElsewhere = true;
    } catch (const std::system_error&) {
        // No thread to be had: the model is read in its turn instead.
    }
}

// Shows the input's reading as a sequential run does, reading it here
// unless a thread of its own has; false when its reading failed.
bool finishReading(Input& input, std::ostream& progress) {
    if (input.path.empty()) {
        ktReportError("Invalid filename.");
        return false;
    }
    progress << "Reading '" << input.path << "'..." << std::flush;
    if (input.readElsewhere) {
        input.reader.join();
        ktNotices() << input.notices << std::flush;
        ktAppendMessages(ktGlobalMessages, input.messages);
        input.messages.clear();
    } else {
        readHere(input);
    }
    progress << "done." << "\n" << std::flush;
    return !ktErrorPending();
}

}  // namespace

void kaReadInputModels(const std::vector<KtStr>& paths, bool parallel, std::ostream& progress,
                       const std::function<bool(std::unique_ptr<KaModel>)>& take) {
    std::vector<Input> inputs(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) inputs[i].path = paths[i].isNull() ? "" : paths[i].c_str();

    std::size_t next = 0;
    for (; next < inputs.size(); ++next) {
        if (parallel && next == 0) startReading(inputs[0]);
        // The next model is read while this one is shown and taken.
        if (parallel && next + 1 < inputs.size()) startReading(inputs[next + 1]);
        if (!finishReading(inputs[next], progress)) break;
        if (!take(std::move(inputs[next].model))) break;
    }
    // A model read ahead of a failure is dropped with its messages: a
    // sequential run would never have read it.
    for (Input& input : inputs)
        if (input.reader.joinable()) input.reader.join();
}
