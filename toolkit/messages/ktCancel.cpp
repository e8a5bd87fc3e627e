/*
 * Holds one callback and its data for the whole process, and turns its yes into an error on the
 * calling thread's own list.
 */
#include "toolkit/messages/ktCancel.h"

#include "toolkit/messages/KtMessageList.h"

static KtCancelCallback ktCancelCallback = nullptr;
static void* ktCancelData = nullptr;

void ktSetCancelCheck(KtCancelCallback callback, void* data) {
    ktCancelCallback = callback;
    ktCancelData = data;
}

bool ktCheckCancel() {
    if (!ktCancelCallback) return false;
    if (!ktCancelCallback(ktCancelData)) return false;
    ktGlobalMessages.addError("Canceled.");
    return true;
}
