// The model-data cache: parsed text models kept in memory by file name, so a
// program that reads the same model file several times parses it once. An
// entry serves only while the file under its name keeps the stamp it had
// before it was parsed (device, inode, size and modification time in
// nanoseconds), so a file that was replaced or rewritten, also within the same
// second, is parsed again. Only regular files have stamps: what a named pipe
// or a device gives is read each time, never cached. Names are compared as
// text, but a write drops the entries of the file it wrote under every name
// (removeFile), since a rewrite within one tick of the file system's clock
// may leave the stamp as it was.
//
// Nothing is cached unless a program installs a default cache:
//     KaDefaultModelDataCache cache;
//     KaModelDataCache::setDefaultCache(&cache);
//     ... KaModelData::readFile serves repeated reads from the cache ...
//     KaModelDataCache::setDefaultCache(nullptr);
// The program owns the installed cache; installing another one or null
// leaves the old one alone. A cache is installed for the thread that installs
// it: reads on other threads neither see nor fill it, because the cached
// data's strings share their text with every copy taken from them, and such
// copies must not be made on two threads at once (KtStr.h).
#pragma once

#include "textmodel/KaModelData.h"
#include "toolkit/strings/KtStr.h"

#include <map>
#include <utility>
#include <ostream>

// The identity of a file's content as far as the file system tells it.
struct KaFileStamp {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long modTimeNs = 0;  // modification time in nanoseconds since the epoch

    [[nodiscard]] bool operator==(const KaFileStamp& other) const = default;
};

// A stamp, or failed when the file has none (it does not exist under exactly
// that name, is no regular file, links followed, or cannot be opened for
// reading).
struct KaFileStampResult {
    KaFileStamp stamp;
    bool failed = true;
};

class KaModelDataCache {
public:
    KaModelDataCache() = default;
    KaModelDataCache(const KaModelDataCache&) = delete;
    KaModelDataCache& operator=(const KaModelDataCache&) = delete;
    virtual ~KaModelDataCache() = default;

    // The file's current stamp under exactly that name.
    [[nodiscard]] virtual KaFileStampResult fileStamp(const char* name) = 0;
    // Told the name after an entry was stored.
    virtual void modelAdded(const char* name) = 0;

    // The data of the entry for exactly that name when its file still has the
    // entry's stamp; otherwise null, and a stale entry is removed. The data
    // belongs to the cache and stays valid until the entry is replaced or
    // removed.
    [[nodiscard]] const KaModelData* lookup(const char* name);
    // Stores a copy of data for the name, with stampBeforeParse as its stamp,
    // when the file still has that stamp: data parsed from a file that changed
    // meanwhile is not stored (and an older entry for the name goes). A file
    // without a stamp is noted on notices as "Model <name> is not on disk".
    void insert(const char* name, const KaModelData& data, const KaFileStampResult& stampBeforeParse,
                std::ostream& notices);
    // Removes the entry for the name, if there is one.
    void remove(const char* name);
    // Removes every entry whose stamp names the file of stamp (the same
    // device and inode), whatever name it was stored under: for a writer,
    // which takes the stamp of its target before it writes.
    void removeFile(const KaFileStamp& stamp);
    // Removes every entry.
    void clear();

    // The cache installed on the running thread, null when there is none.
    [[nodiscard]] static KaModelDataCache* getDefaultCache();
    // Installs a cache on the running thread; null uninstalls. The cache is
    // not owned.
    static void setDefaultCache(KaModelDataCache* cache);

private:
    struct Entry {
        KaModelData data;
        KaFileStamp stamp;
    };

    struct NameOrder {
        bool operator()(const KtStr& a, const KtStr& b) const { return a < b; }
    };

    using Entries = std::map<KtStr, Entry, NameOrder>;
    // A file as the stamps tell it apart from others: device and inode.
    using FileIdentity = std::pair<unsigned long long, unsigned long long>;

    // Takes the entry out of entries_ and namesOfFile_.
    void erase(Entries::iterator entry);

    Entries entries_;
    // The names of the entries by the file their stamps name.
    std::multimap<FileIdentity, KtStr> namesOfFile_;

    static thread_local KaModelDataCache* defaultCache_;
};

// The cache that stamps files through the file system. A name that leads,
// links followed, to anything but a regular file gets no stamp and is never
// opened for one: opening a named pipe would take its writer's data.
class KaDefaultModelDataCache : public KaModelDataCache {
public:
    [[nodiscard]] KaFileStampResult fileStamp(const char* name) override;
    void modelAdded(const char* name) override;
};

// Whether data is exactly as a newly constructed KaModelData: the only state
// in which reading it from a file and taking it from the cache agree.
[[nodiscard]] bool kaIsInitialModelData(const KaModelData& data);

// When a cache is installed, inserts the data under the name with the stamp
// the file had before it was parsed, noting on the running thread's notice
// stream (ktNotices.h); otherwise nothing.
void kaOfferToModelDataCache(const KtStr& name, const KaModelData& data, const KaFileStampResult& stampBeforeParse);
