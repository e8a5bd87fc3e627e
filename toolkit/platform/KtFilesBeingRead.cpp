/*
 * Counts the live entries per file, keyed by the device and inode that stat reports, so links to
 * one file share a count.
 */
#include "toolkit/platform/KtFilesBeingRead.h"

#include <sys/stat.h>

#include <functional>

bool KtFilesBeingRead::identityOf(const char* path, Identity* identity) {
    struct stat status{};
    if (!path || ::stat(path, &status) != 0) return false;
    identity->device = status.st_dev;
    identity->inode = status.st_ino;
    return true;
}

std::size_t KtFilesBeingRead::IdentityHash::operator()(const Identity& identity) const {
    return std::hash<unsigned long long>()(static_cast<unsigned long long>(identity.inode)) ^
           (std::hash<unsigned long long>()(static_cast<unsigned long long>(identity.device)) << 1);
}

bool KtFilesBeingRead::holds(const char* path) const {
    Identity identity;
    return identityOf(path, &identity) && listed_.count(identity) != 0;
}

KtFilesBeingRead::Entry::Entry(KtFilesBeingRead& list, const char* path) : list_(list) {
    listed_ = identityOf(path, &identity_);
    if (listed_) ++list_.listed_[identity_];
}

KtFilesBeingRead::Entry::~Entry() {
    if (!listed_) return;
    // The identity saved at construction is looked up, so a file renamed or removed meanwhile is
    // still found.
    auto found = list_.listed_.find(identity_);
    // Two entries for one file count 2, 1, 0; holds tests only the key's presence, so zero must be
    // erased.
    if (--found->second == 0) list_.listed_.erase(found);
}
