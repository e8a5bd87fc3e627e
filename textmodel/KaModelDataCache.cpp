// The model-data cache and its file-system stamps.
#include "textmodel/KaModelDataCache.h"

#include "toolkit/messages/ktNotices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>

thread_local KaModelDataCache* KaModelDataCache::defaultCache_ = nullptr;

const KaModelData* KaModelDataCache::lookup(const char* name) {
    if (!name) return nullptr;
    const auto found = entries_.find(KtStr(name));
    if (found == entries_.end()) return nullptr;
    const KaFileStampResult current = fileStamp(name);
    if (!current.failed && current.stamp == found->second.stamp) return &found->second.data;
    entries_.erase(found);
    return nullptr;
}

void KaModelDataCache::insert(const char* name, const KaModelData& data, const KaFileStampResult& stampBeforeParse,
                              std::ostream& notices) {
    if (!name) return;
    const KaFileStampResult current = fileStamp(name);
    if (current.failed || stampBeforeParse.failed) {
        notices << "Model " << name << " is not on disk\n";
        return;
    }
    const KtStr key(name);
    if (current.stamp != stampBeforeParse.stamp) {
        // The file changed while it was parsed: neither the new data nor an
        // older entry describes it.
        entries_.erase(key);
        return;
    }
    Entry& entry = entries_[key];
    entry.data = data;
    entry.stamp = current.stamp;
    modelAdded(name);
}

void KaModelDataCache::remove(const char* name) {
    if (!name) return;
    entries_.erase(KtStr(name));
}

void KaModelDataCache::clear() {
    entries_.clear();
}

KaModelDataCache* KaModelDataCache::getDefaultCache() {
    return defaultCache_;
}

void KaModelDataCache::setDefaultCache(KaModelDataCache* cache) {
    defaultCache_ = cache;
}

KaFileStampResult KaDefaultModelDataCache::fileStamp(const char* name) {
    KaFileStampResult result;
    // The stamp is that of the file this name opens for reading; a named
    // pipe must not block the open.
    const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return result;
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
        result.stamp.device = info.st_dev;
        result.stamp.inode = info.st_ino;
        result.stamp.size = info.st_size;
        result.stamp.modTimeNs = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
        result.failed = false;
    }
    ::close(fd);
    return result;
}

void KaDefaultModelDataCache::modelAdded(const char*) {}

void kaOfferToModelDataCache(const KtStr& name, const KaModelData& data, const KaFileStampResult& stampBeforeParse) {
    KaModelDataCache* cache = KaModelDataCache::getDefaultCache();
    if (cache && !name.isNull()) cache->insert(name.c_str(), data, stampBeforeParse, ktNotices());
}

bool kaIsInitialModelData(const KaModelData& data) {
    return !data.bodiesExternal && !data.materialsExternal && data.lengthUnits == "INCHES" &&
           data.lengthScale == 1.0f && data.angleUnits == "RADIANS" && data.angleScale == 1.0f &&
           data.combineVertexNormals && data.isEmpty();
}
