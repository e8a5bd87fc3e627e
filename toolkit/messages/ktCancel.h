// The cancel check that long reads call every few dozen items, so a host
// application can stop them. Nothing is installed by default, and then the
// check never fires.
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
