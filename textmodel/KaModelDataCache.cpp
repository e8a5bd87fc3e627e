// The model-data cache and its file-system stamps.
#include "textmodel/KaModelDataCache.h"

#include "toolkit/messages/ktNotices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <vector>

thread_local KaModelDataCache* KaModelDataCache::defaultCache_ = nullptr;

void KaModelDataCache::erase(Entries::iterator entry) {
    const FileIdentity file{entry->second.stamp.device, entry->second.stamp.inode};
    const auto [first, last] = namesOfFile_.equal_range(file);
    for (auto name = first; name != last; ++name) {
        if (name->second == entry->first) {
            namesOfFile_.erase(name);
            break;
        }
    }
    entries_.erase(entry);
}

const KaModelData* KaModelDataCache::lookup(const char* name) {
    if (!name) return nullptr;
    const auto found = entries_.find(KtStr(name));
    if (found == entries_.end()) return nullptr;
    const KaFileStampResult current = fileStamp(name);
    if (!current.failed && current.stamp == found->second.stamp) return &found->second.data;
    erase(found);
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
    // An older entry goes in any case: the file changed while it was parsed
    // (then neither the new data nor the old describes it), or the new data
    // takes its place, perhaps for another file under the same name.
    if (const auto older = entries_.find(key); older != entries_.end()) erase(older);
    if (current.stamp != stampBeforeParse.stamp) return;
    Entry& entry = entries_[key];
    entry.data = data;
    entry.stamp = current.stamp;
    namesOfFile_.emplace(FileIdentity{current.stamp.device, current.stamp.inode}, key);
    modelAdded(name);
}

void KaModelDataCache::remove(const char* name) {
    if (!name) return;
    if (const auto found = entries_.find(KtStr(name)); found != entries_.end()) erase(found);
}

void KaModelDataCache::removeFile(const KaFileStamp& stamp) {
    const auto [first, last] = namesOfFile_.equal_range(FileIdentity{stamp.device, stamp.inode});
    std::vector<KtStr> names;
    for (auto name = first; name != last; ++name) names.push_back(name->second);
    for (const KtStr& name : names) remove(name.c_str());
}

void KaModelDataCache::clear() {
    entries_.clear();
    namesOfFile_.clear();
}

KaModelDataCache* KaModelDataCache::getDefaultCache() {
    return defaultCache_;
}

void KaModelDataCache::setDefaultCache(KaModelDataCache* cache) {
    defaultCache_ = cache;
}

KaFileStampResult KaDefaultModelDataCache::fileStamp(const char* name) {
    KaFileStampResult result;
    // Only a regular file is opened, to tell that it can be read: opening a
    // named pipe would take its writer's data (a pipe's reader that closes
    // leaves the writer without one), and what a pipe or a device gives is
    // no file's content that a stamp could stand for.
    struct stat named {};
    if (!name || ::stat(name, &named) != 0 || !S_ISREG(named.st_mode)) return result;
    const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return result;
    struct stat info {};
    // The file opened is the one examined, not one put there meanwhile.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_dev == named.st_dev &&
        info.st_ino == named.st_ino) {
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
