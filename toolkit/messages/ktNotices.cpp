#include "toolkit/messages/ktNotices.h"

#include <iostream>
#include <locale>

namespace {

// The running thread's innermost collector's stream; null while none is alive.
thread_local std::ostream* collecting = nullptr;

}  // namespace

std::ostream& ktNotices() {
    return collecting ? *collecting : std::cerr;
}

bool ktNoticesCollected() {
    return collecting != nullptr;
}

KtNoticeCollector::KtNoticeCollector() : outer_(collecting) {
    gathered_.imbue(std::locale::classic());
    collecting = &gathered_;
}

KtNoticeCollector::~KtNoticeCollector() {
    collecting = outer_;
}
