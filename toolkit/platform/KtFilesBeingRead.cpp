#include "toolkit/platform/KtFilesBeingRead.h"

#include <sys/stat.h>

#include <algorithm>

bool KtFilesBeingRead::identityOf(const char* path, Identity* identity) {
    struct stat status{};
    if (!path || ::stat(path, &status) != 0) return false;
    identity->device = status.st_dev;
    identity->inode = status.st_ino;
    return true;
}

bool KtFilesBeingRead::holds(const char* path) const {
    Identity identity;
    return identityOf(path, &identity) && std::find(files_.begin(), files_.end(), identity) != files_.end();
}

KtFilesBeingRead::Entry::Entry(KtFilesBeingRead& list, const char* path) : list_(list) {
    Identity identity;
    listed_ = identityOf(path, &identity);
    if (listed_) list_.files_.push_back(identity);
}

KtFilesBeingRead::Entry::~Entry() {
    if (listed_) list_.files_.pop_back();
}
