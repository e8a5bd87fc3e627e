// Reading the input models of a merge. The models are independent until they
// are combined, so each can be read on a thread of its own while the one
// before it is combined; what the run shows stays that of reading them one
// after the other: the progress lines, the messages and the notices in
// command-line order, and nothing of a model after one whose reading or
// taking failed.
//
//     kaReadInputModels(paths, true, std::cerr, [&](std::unique_ptr<KaModel> model) {
//         ... combine the model ...
//         return !ktErrorPending();
//     });
#pragma once

#include "model/KaModel.h"
#include "toolkit/strings/KtStr.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <vector>

// Reads the model of each path, in order, and hands it to take. For each
// path, progress receives "Reading '<path>'..." and, once the model is read,
// "done." and a line end; the notices of its reading (ktNotices.h) go onto
// the calling thread's notice stream between the two, and its messages then
// stand on ktGlobalMessages after those of everything before. An empty path
// gives the error "Invalid filename." instead, without a progress line. The
// run stops after a model whose reading left an error as the newest message
// (that model is not taken) and after a take that returns false; later
// models are then neither shown nor taken, and their messages and notices
// are dropped.
//
// With parallel, each model is read on a thread of its own, the next one
// while the current one is shown and taken, so that one model at most is
// read ahead of the one being taken (the first two are read together). The
// thread collects the read's notices, among them the complaints of the
// decompressors of the files the model includes, and they are shown in the
// model's turn. A path that itself goes through a decompressor is read in
// its turn on the calling thread, so that its decompressor's complaints go
// straight onto that thread's notice stream. Without parallel, each model is
// read between its two progress pieces. Both give the same models, progress,
// messages and notices. The reading threads block the signals that end a run
// (ktThreads.h), which are left to the calling thread.
void kaReadInputModels(const std::vector<KtStr>& paths, bool parallel, std::ostream& progress,
                       const std::function<bool(std::unique_ptr<KaModel>)>& take);
