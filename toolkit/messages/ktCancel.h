// The cancel check that long reads call every few dozen items, so a host
// application can stop them. Nothing is installed by default, and then the
// check never fires.
//
// Threads: the check runs on the thread that reads, never on a task of the
// pool: in figmerge that is a reading thread of its own for each input model
// (tools/figmerge/kaInputModelsPrivate.h), two of them at once at the start,
// so an installed callback must answer on any thread, on several at once. The
// callback and its data are plain globals: install them before the reads
// start, and change them only while none runs.
#pragma once

// Answers whether to stop the current long operation; data is the pointer
// given to ktSetCancelCheck.
using KtCancelCallback = bool (*)(void* data);

// Installs the callback and its data; a null callback removes it.
void ktSetCancelCheck(KtCancelCallback callback, void* data);

// False when no callback is installed or it answers false. When it answers
// true, pushes the error "Canceled." onto ktGlobalMessages and returns true;
// the caller then stops and returns failure.
[[nodiscard]] bool ktCheckCancel();
