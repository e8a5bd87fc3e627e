// The model file entry points: a whole KaModel read from a model file of any
// supported version (the legacy reader for 1.x, the text model reader and
// its conversion for 2.0) and written as a keyword text model file; and the
// opening and closing of a model file that KaModelData::readFile shares.
#include "model/KaBodyList.h"
#include "model/KaModel.h"
#include "model/kaLegacyFile.h"
#include "textmodel/KaModelData.h"
#include "textmodel/kaMDFilePrivate.h"
#include "textmodel/kaModelToModelData.h"
#include "textmodel/kaModelDataToModel.h"
#include "textmodel/kaReadBodyList.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/KtAppDirs.h"
#include "toolkit/platform/ktPaths.h"
#include "toolkit/streams/KtCompFStream.h"

#include <istream>

bool kaMDOpenModelFile(KtCompIFStream& in, const char* path) {
    in.open(path, &ktGlobalMessages);
    if (ktErrorPending()) return false;
    if (!in.good()) {
        ktReportError("Unable to open '%s'.", path);
        return false;
    }
    return true;
}

void kaMDFinishModelFile(KtCompIFStream& in) {
    if (in.isCompressed()) {
        in.clear();
        while (in.peek() != std::char_traits<char>::eof()) in.ignore(1024);
    }
    in.close();
}

KtStr kaMDDirectoryOf(const char* path) {
    KtStr directory = ktDirName(path);
    return directory.isNull() ? KtStr(".") : directory;
}

namespace {

// Reads a model file from its first byte: the header, then for a legacy file
// the whole model, for a text model file its sections into data with the
// INCLUDE sections left for finishTextModel. True when data holds such a
// text model; false when the model is read, or failed (the model is then
// empty).
bool readModelUpToIncludes(KaModel& model, std::istream& in, const KtStr& directory, const KtStr& fileName,
                           KaModelData& data) {
    model.clear();
    float version = 0;
    if (!kaReadModelFileHeader(in, &version)) {
        ktReportError("File is not a valid %s.", kaModelFileIdentifier);
        return false;
    }
    model.dataFileVersion = version;

    if (version < 2.0f) {
        model.readLegacy(in);
        if (ktErrorPending()) model.clear();
        return false;
    }

    data.read(in, directory, false, fileName);
    if (ktErrorPending()) {
        model.clear();
        return false;
    }
    return true;
}

// Resolves the INCLUDE sections of data, read from the file fileName, and
// converts it into model.
void finishTextModel(KaModel& model, KaModelData& data, const KtStr& fileName) {
    data.resolveIncludes(&ktGlobalMessages, fileName);
    if (ktErrorPending()) {
        model.clear();
        return;
    }
    // A failed conversion leaves what it converted.
    kaMDMoveIntoModel(data, model);
}

}  // namespace

void KaModel::read(std::istream& in, const KtStr& directory, const KtStr& fileName) {
    KaModelData data;
    if (readModelUpToIncludes(*this, in, directory, fileName, data)) finishTextModel(*this, data, fileName);
}

void KaModel::read(std::istream& in, const KtStr& directory) { read(in, directory, KtStr()); }

void KaModel::readFile(const char* path) {
    KaModelData data;
    bool textModel = false;
    {
        KtCompIFStream in;
        if (!kaMDOpenModelFile(in, path)) return;
        textModel = readModelUpToIncludes(*this, in, kaMDDirectoryOf(path), KtStr(path), data);
        kaMDFinishModelFile(in);
    }
    // The file is closed before its includes are read, so that a chain of
    // includes keeps one file open at a time however deep it goes.
    if (textModel && !ktErrorPending()) finishTextModel(*this, data, KtStr(path));
    if (ktErrorPending()) ktReportError("Unable to read '%s'.", path);
}

void KaModel::writeFile(const char* path) const {
    if (kaMDWriteModelWhileConverting(*this, path)) return;
    KaModelData data;
    data.fromModel(*this, true);
    if (ktErrorPending()) {
        ktReportError("Unable to convert to kel format v2.0.");
        return;
    }
    data.writeFile(path);
}

void kaReadBodyList(KaBodyList& list, std::istream& in) {
    KaModel model;
    model.read(in, KtAppDirs::modelDir());
    if (!ktErrorPending()) model.toBodyList(list);
}

void kaReadBodyList(KaBodyList& list, const char* path) {
    KaModel model;
    model.readFile(path);
    if (!ktErrorPending()) model.toBodyList(list);
}
