// The keyword text model file's entry points: a KaModelData read from a
// stream or a file, through the model-data cache, and written to a stream or
// a file (the pieces of the writer are in kaMDFileWriting.cpp).
#include "textmodel/KaModelData.h"

#include "textmodel/KaModelDataCache.h"
#include "textmodel/kaMDFileHeader.h"
#include "textmodel/kaMDFilePrivate.h"
#include "textmodel/kaMDFileWritingPrivate.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/messages/ktNotices.h"
#include "toolkit/platform/ktFiles.h"
#include "toolkit/platform/ktPaths.h"
#include "toolkit/streams/KtCompFStream.h"

#include <istream>
#include <ostream>

namespace {

// A stream through a decompressor is parsed before the decompressor has told
// whether it succeeded, so what it gave is not cached. The file named
// fileName goes through one when the file that opening it reads is stored
// compressed.
bool readsThroughDecompressor(const KtStr& fileName) {
    return ktCompressionSuffix(ktFileOpenedForReading(fileName.c_str()).c_str());
}

// Reads the sections from in, with the cache when one is installed, a file
// name is given and the data is as newly constructed: only then do a hit and
// a miss give the same data.
void readThroughCache(KaModelData& data, std::istream& in, const KtStr& directory, const KtStr& fileName,
                      const KaFileStampResult* stampBeforeOpen) {
    KaModelDataCache* cache = KaModelDataCache::getDefaultCache();
    if (!cache || fileName.isNull() || !kaIsInitialModelData(data)) {
        data.readSections(in, directory);
        return;
    }
    const bool throughDecompressor = readsThroughDecompressor(fileName);
    const KaFileStampResult stamp = stampBeforeOpen ? *stampBeforeOpen : cache->fileStamp(fileName.c_str());
    if (!throughDecompressor) {
        if (const KaModelData* cached = cache->lookup(fileName.c_str())) {
            data = *cached;
            return;
        }
    }
    data.readSections(in, directory);
    if (ktErrorPending()) return;
    // A file read through a compressed variant of its name has no stamp of
    // its own; the insert notes that it is not on disk.
    if (!throughDecompressor || stamp.failed) cache->insert(fileName.c_str(), data, stamp, ktNotices());
}

void readModel(KaModelData& data, std::istream& in, const KtStr& directory, bool resolveIncludes,
               const KtStr& fileName, const KaFileStampResult* stampBeforeOpen) {
    readThroughCache(data, in, directory, fileName, stampBeforeOpen);
    if (ktErrorPending()) return;
    if (resolveIncludes) data.resolveIncludes(&ktGlobalMessages, fileName);
}

bool readModelWithHeader(KaModelData& data, std::istream& in, const KtStr& directory, bool resolveIncludes,
                         const KtStr& fileName, const KaFileStampResult* stampBeforeOpen) {
    if (!kaCheckModelDataHeader(in, nullptr, &ktGlobalMessages)) {
        ktReportError("File is not a valid %s.", kaModelFileIdentifier);
        return false;
    }
    readModel(data, in, directory, resolveIncludes, fileName, stampBeforeOpen);
    return !ktErrorPending();
}

}  // namespace

// --- Reading -----------------------------------------------------------------

void KaModelData::read(std::istream& in, const KtStr& directory, bool resolveIncludes, const KtStr& fileName) {
    readModel(*this, in, directory, resolveIncludes, fileName, nullptr);
}

void KaModelData::read(std::istream& in, const KtStr& directory, bool resolveIncludes) {
    read(in, directory, resolveIncludes, KtStr());
}

void KaModelData::readWithHeader(std::istream& in, const KtStr& directory, bool resolveIncludes,
                                 const KtStr& fileName) {
    readModelWithHeader(*this, in, directory, resolveIncludes, fileName, nullptr);
}

void KaModelData::readWithHeader(std::istream& in, const KtStr& directory, bool resolveIncludes) {
    readWithHeader(in, directory, resolveIncludes, KtStr());
}

void KaModelData::readFile(const char* path, bool resolveIncludes) {
    // The stamp is taken before the file is opened, so that a file replaced
    // while it is read never enters the cache under the new file's stamp.
    KaFileStampResult stampBeforeOpen;
    if (KaModelDataCache* cache = KaModelDataCache::getDefaultCache()) stampBeforeOpen = cache->fileStamp(path);

    {
        KtCompIFStream in;
        if (!kaMDOpenModelFile(in, path)) return;
        readModelWithHeader(*this, in, kaMDDirectoryOf(path), false, KtStr(path), &stampBeforeOpen);
        kaMDFinishModelFile(in);
    }
    // The file is closed before its includes are read, so that a chain of
    // includes keeps one file open at a time however deep it goes.
    if (resolveIncludes && !ktErrorPending()) this->resolveIncludes(&ktGlobalMessages, KtStr(path));
    if (ktErrorPending()) ktReportError("Unable to read '%s'.", path);
}

// --- Writing -----------------------------------------------------------------

void KaModelData::writeSections(std::ostream& out, KtMessageList* list) const {
    if (!kaMDRecordsReadBack(*this, list)) return;
    kaMDWriteCheckedSections(*this, out, list, false);
}

void KaModelData::writeGeometrySections(std::ostream& out) const {
    if (!kaMDGeometryReadBack(*this, &ktGlobalMessages)) return;
    kaMDWriteGeometry(*this, out, &ktGlobalMessages);
}

void KaModelData::write(std::ostream& out) const {
    // A name that would not read back stops the writing before its first byte.
    if (!kaMDRecordsReadBack(*this, &ktGlobalMessages)) return;
    kaMDWriteChecked(*this, out, false);
}

void KaModelData::writeFile(const char* path) const {
    // A name that would not read back leaves the file as it is, untouched.
    if (!kaMDRecordsReadBack(*this, &ktGlobalMessages)) {
        ktReportError("Unable to write '%s'.", path);
        return;
    }
    kaMDWriteFileWith(path, [this](std::ostream& out) {
        // The stream is a file descriptor's, whose failures depend only on
        // the bytes it took: the geometry sections can be made ahead.
        kaMDWriteChecked(*this, out, true);
        return !out.fail() && !ktErrorPending();
    });
}
