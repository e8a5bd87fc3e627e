#include "toolkit/platform/ktLogin.h"

#include <pwd.h>
#include <unistd.h>

bool ktLoginName(KtStr* name, KtStr* fullName) {
    const passwd* entry = getpwuid(geteuid());
    if (entry == nullptr) return false;
    if (name) *name = KtStr(entry->pw_name);
    if (fullName) *fullName = KtStr(entry->pw_gecos);
    return true;
}

KtStr ktHostName() {
    char buffer[80] = {};
    // One byte short of the buffer, so the text always ends in a zero byte;
    // a longer name is kept cut.
    (void)gethostname(buffer, sizeof buffer - 1);
    return KtStr(buffer);
}
