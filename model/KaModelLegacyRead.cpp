// Reading the legacy model file: the header, then one object after another,
// each introduced by its type letter, then the finish that sizes the body
// table and the element vectors and links the body tree.
#include "model/KaClassicLocalePrivate.h"
#include "model/KaModel.h"
#include "model/kaLegacyFile.h"
#include "toolkit/messages/ktCancel.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/messages/ktNotices.h"
#include "toolkit/platform/ktFiles.h"
#include "toolkit/streams/KtCompFStream.h"
#include "toolkit/streams/KtSStream.h"

#include <cstddef>
#include <istream>
#include <ostream>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <vector>

char kaNextObjectLetter(std::istream& in) {
    char letter = 0;
    if (!(in >> letter)) return 0;
    return letter;
}

bool kaReadDataFileVersion(std::istream& in, double& number) {
    char letter = 0;
    if (!(in >> letter)) {
        ktReportError("Unable to read version identifier.");
        return false;
    }
    if (letter != 'v') {
        ktReportError("Version identifier not found.");
        return false;
    }
    double read = 0;
    if (!(in >> read)) {
        ktReportError("Unable to read datafile version number.");
        return false;
    }
    number = read;
    return true;
}

bool kaReadModelFileHeader(std::istream& in, float* version) {
    KaClassicLocale classic(in);

    // The first line: at most 79 characters, the line end consumed.
    char line[80];
    in.getline(line, sizeof line);
    if (in.fail()) {
        ktReportError("Unable to read from file.");
        return false;
    }
    std::size_t length = static_cast<std::size_t>(in.gcount());
    if (!in.eof() && length > 0) --length;  // the line end counts in gcount
    const std::string_view firstLine(line, length);
    const std::string_view identifier(kaModelFileIdentifier);
    if (firstLine.size() > identifier.size() || identifier.substr(0, firstLine.size()) != firstLine) {
        ktReportError("Invalid datafile type.");
        return false;
    }

    double number = 0;
    if (!kaReadDataFileVersion(in, number)) return false;
    if (number > kaHighestModelFileVersion || number < kaLowestModelFileVersion) {
        ktReportError("Unsupported datafile version %.2f. Application supports versions %.2f through %.2f.", number,
                      kaLowestModelFileVersion, kaHighestModelFileVersion);
        return false;
    }
    if (version) *version = static_cast<float>(number);
    return true;
}

bool kaReadModelFileVersion(const char* path, float* version) {
    // A look at a named pipe's or a terminal's header would take the data
    // that the model's reader opens it for.
    if (!ktCheckPeekable(ktFileOpenedForReading(path).c_str(), &ktGlobalMessages)) {
        ktReportError("Unable to open '%s'.", path);
        return false;
    }
    KtCompIFStream in;
    in.open(path, &ktGlobalMessages);
    if (in.fail()) {
        ktReportError("Unable to open '%s'.", path);
        return false;
    }
    const bool read = kaReadModelFileHeader(in, version);
    if (in.isCompressed()) {
        // The decompressor ends only once its output has been taken.
        in.clear();
        in.ignore(std::numeric_limits<std::streamsize>::max());
    }
    in.close();
    return read;
}

bool KaModel::readHeader(std::istream& in, float* version) { return kaReadModelFileHeader(in, version); }

bool KaModel::readFileVersion(const char* path, float* version) { return kaReadModelFileVersion(path, version); }

namespace {

// How many elements of each kind the read has stored: the next free index of
// each model vector, which grows in steps and is cut to these at the finish.
struct StoredCounts {
    std::size_t bones = 0;
    std::size_t polygons = 0;
    std::size_t texturedPolygons = 0;
    std::size_t flexiblePolygons = 0;
    std::size_t triangleMeshes = 0;
    std::size_t texturedTriangleMeshes = 0;
};

// What the reader needs to know of each element kind: how to make one, where
// it goes, how far its model vector grows when full, and its messages.
struct BoneKind {
    using Element = KaBone;
    static constexpr std::size_t step = 50;
    static constexpr std::size_t StoredCounts::*count = &StoredCounts::bones;
    static std::vector<Element*>& vector(KaModel& model) { return model.bones; }
    static Element* make(bool) { return new KaBone; }
    static void addTo(KaBody& body, Element* element) { body.addBone(element); }
    static bool versionSupported(double) { return true; }
    static void versionError(double) {}
    static void readError() { ktReportError("Unable to read bone data."); }
    static void bodyError(const Element& e) { ktReportError("Bone has an unspecified body id (%d).", e.bodyId); }
    static void materialError(const Element& e) {
        ktReportError("Bone of body id (%d) uses an unspecified material id (%d).", e.bodyId, e.materialId);
    }
};

struct PolygonKind {
    using Element = KaPolygon;
    static constexpr std::size_t step = 1000;
    static constexpr std::size_t StoredCounts::*count = &StoredCounts::polygons;
    static std::vector<Element*>& vector(KaModel& model) { return model.polygons; }
    static Element* make(bool sPrefix) { return new KaPolygon(-1, 0, sPrefix ? 1 : 0); }
    static void addTo(KaBody& body, Element* element) { body.addPolygon(element); }
    static bool versionSupported(double) { return true; }
    static void versionError(double) {}
    static void readError() { ktReportError("Unable to read polygon data."); }
    static void bodyError(const Element& e) { ktReportError("Polygon has an undefined body id (%d).", e.bodyId); }
    static void materialError(const Element& e) {
        ktReportError("Polygon has an undefined material id (%d).", e.materialId);
    }
};

struct TexturedPolygonKind {
    using Element = KaTexturedPolygon;
    static constexpr std::size_t step = 500;
    static constexpr std::size_t StoredCounts::*count = &StoredCounts::texturedPolygons;
    static std::vector<Element*>& vector(KaModel& model) { return model.texturedPolygons; }
    static Element* make(bool sPrefix) { return new KaTexturedPolygon(-1, 0, sPrefix ? 1 : 0); }
    static void addTo(KaBody& body, Element* element) { body.addTexturedPolygon(element); }
    static bool versionSupported(double version) { return version >= 1.1; }
    static void versionError(double version) {
        ktReportError(
            "The datafile version (%.2f) does not supporttextured polygons.  Support for textured polygons "
            "beganwith version 1.10.",
            version);
    }
    static void readError() { ktReportError("Unable to read textured polygon data."); }
    static void bodyError(const Element& e) {
        ktReportError("Textured Polygon has an undefined body id (%d).", e.bodyId);
    }
    static void materialError(const Element& e) {
        ktReportError("Textured Polygon has an undefined material id (%d).", e.materialId);
    }
};

struct TriangleMeshKind {
    using Element = KaTriangleMesh;
    static constexpr std::size_t step = 100;
    static constexpr std::size_t StoredCounts::*count = &StoredCounts::triangleMeshes;
    static std::vector<Element*>& vector(KaModel& model) { return model.triangleMeshes; }
    static Element* make(bool) { return new KaTriangleMesh; }
    static void addTo(KaBody& body, Element* element) { body.addTriangleMesh(element); }
    static bool versionSupported(double version) { return version >= 1.2; }
    static void versionError(double version) {
        ktReportError(
            "The datafile version (%.2f) does not supporttriangle meshes.  Support for triangle meshes "
            "beganwith version 1.20.",
            version);
    }
    static void readError() { ktReportError("Unable to read triangle mesh data."); }
    static void bodyError(const Element& e) {
        ktReportError("Triangle mesh has an undefined body id (%d).", e.bodyId);
    }
    static void materialError(const Element& e) {
        ktReportError("Triangle mesh has an undefined material id (%d).", e.materialId);
    }
};

struct TexturedTriangleMeshKind {
    using Element = KaTexturedTriangleMesh;
    static constexpr std::size_t step = 100;
    static constexpr std::size_t StoredCounts::*count = &StoredCounts::texturedTriangleMeshes;
    static std::vector<Element*>& vector(KaModel& model) { return model.texturedTriangleMeshes; }
    static Element* make(bool) { return new KaTexturedTriangleMesh; }
    static void addTo(KaBody& body, Element* element) { body.addTexturedTriangleMesh(element); }
    static bool versionSupported(double version) { return version >= 1.2; }
    static void versionError(double version) {
        ktReportError(
            "The datafile version (%.2f) does not supporttextured triangle meshes.  Support for triangle meshes "
            "beganwith version 1.20.",
            version);
    }
    static void readError() { ktReportError("Unable to read textured triangle mesh data."); }
    static void bodyError(const Element& e) {
        ktReportError("Textured triangle mesh has an undefined body id (%d).", e.bodyId);
    }
    static void materialError(const Element& e) {
        ktReportError("Textured triangle mesh has an undefined material id (%d).", e.materialId);
    }
};

struct FlexiblePolygonKind {
    using Element = KaFlexiblePolygon;
    static constexpr std::size_t step = 500;
    static constexpr std::size_t StoredCounts::*count = &StoredCounts::flexiblePolygons;
    static std::vector<Element*>& vector(KaModel& model) { return model.flexiblePolygons; }
    static Element* make(bool) { return new KaFlexiblePolygon; }
    static void addTo(KaBody& body, Element* element) { body.addFlexiblePolygon(element); }
    static bool versionSupported(double) { return true; }
    static void versionError(double) {}
    static void readError() { ktReportError("Unable to read flexible polygon data."); }
    static void bodyError(const Element& e) {
        ktReportError("Flexible Polygon has an undefined body id (%d).", e.bodyId);
    }
    static void materialError(const Element& e) {
        ktReportError("Flexible Polygon has an undefined material id (%d).", e.materialId);
    }
};

// One read of the objects after the header into a model.
class LegacyReader {
public:
    LegacyReader(KaModel& model, std::istream& in) : model_(model), in_(in) {}

    void run();

private:
    // The body in slot id of the table; null for an id outside the table or
    // an empty slot.
    [[nodiscard]] KaBody* bodyAt(int id) const {
        if (id < 0 || id >= model_.bodies.count) return nullptr;
        return model_.bodies.data[id];
    }

    void handle(char letter);
    void readBody();
    void readMaterial();
    void readLightingModel();
    void readLight();
    void readMuscle();
    template <class Kind>
    void readElement();
    // True when every flex2 effect of the polygon's vertices names a body;
    // otherwise reports the first that does not.
    bool checkFlex2Targets(const KaPolygon& polygon);
    template <class Kind>
    [[nodiscard]] typename Kind::Element* lastStored() const {
        return Kind::vector(model_)[counts_.*Kind::count - 1];
    }
    void writeLastObject(std::ostream& out) const;
    void reportLastObject() const;
    void finish();
    void warnAboutDetachedBodies() const;

    KaModel& model_;
    std::istream& in_;
    StoredCounts counts_;
    // The ids of the materials read so far, which are all the model's (the
    // read starts from a cleared model): each material and element read
    // looks its id up here rather than walking the material list, which
    // would make a model of many materials cost their square.
    std::unordered_set<int> materialIds_;
    KaBody* highestBody_ = nullptr;  // the body with the highest id so far
    long objectsHandled_ = 0;
    char lastLetter_ = 0;  // of the last object handled without error; 0: none yet
    bool sPrefix_ = false;  // an "S" stood right before the current letter
    bool clearAtFinish_ = false;
};

void LegacyReader::run() {
    auto* root = new KaBody;
    root->setId(0);
    root->bodyName = "ReferenceSystemZero";
    root->parentBodyId = -1;
    model_.bodies.resize(50);
    model_.bodies.data[0] = root;
    highestBody_ = root;

    for (;;) {
        sPrefix_ = false;
        char letter = kaNextObjectLetter(in_);
        if (letter == 'S' && in_) {
            sPrefix_ = true;
            letter = kaNextObjectLetter(in_);
        }
        if (!in_) {
            if (in_.eof()) break;
            ktReportError("Error reading file.");
            return;
        }
        handle(letter);
        if (ktErrorPending()) {
            if (lastLetter_ == 0) {
                ktReportError("Unable to read first object from file.");
            } else {
                reportLastObject();
            }
            break;
        }
        if (++objectsHandled_ % 40 == 0 && ktCheckCancel()) {
            clearAtFinish_ = true;
            break;
        }
        lastLetter_ = letter;
    }
    finish();
}

void LegacyReader::handle(char letter) {
    switch (letter) {
    case '#':
        in_.ignore(80, '\n');
        break;
    case 'X':
        readBody();
        break;
    case 'M':
        readMaterial();
        break;
    case 'G':
        readLightingModel();
        break;
    case 'I':
        readLight();
        break;
    case 'B':
        readElement<BoneKind>();
        break;
    case 'F':
        readElement<PolygonKind>();
        break;
    case 'P':
        readElement<TexturedPolygonKind>();
        break;
    case 'T':
        readElement<TriangleMeshKind>();
        break;
    case 't':
        readElement<TexturedTriangleMeshKind>();
        break;
    case 'f':
        readElement<FlexiblePolygonKind>();
        break;
    case 'm':
        readMuscle();
        break;
    case 'S':
        // A second "S": an object that does nothing.
        break;
    case 'V':
        // Not supported: only noted, and what follows is read as objects.
        ktNotices() << "Unsupported Obj type 'V'" << std::endl;
        break;
    default:
        ktReportError("Unknown object type '%c'.", letter);
        break;
    }
}

void LegacyReader::readBody() {
    in_.ignore(80, '\n');  // the rest of the letter's line
    auto* body = new KaBody;
    body->read(in_);
    if (ktErrorPending()) {
        ktReportError("Unable to read body data.");
        delete body;
        return;
    }
    const int id = body->bodyId;
    // Slot 0 is the root's, and ids beyond the largest would make the table
    // absurdly large: such an id is as unreadable as a missing one.
    if (id < 1 || id > kaMaxBodyId) {
        ktReportError("Unable to read id.");
        ktReportError("Unable to read body data.");
        delete body;
        return;
    }
    KtDArray<KaBody*>& table = model_.bodies;
    if (id >= table.count) {
        const int oldSize = table.count;
        table.resize(id >= oldSize + 50 ? id + 50 : oldSize + 50);
    }
    if (table.data[id]) {
        ktReportError("Duplicate body id %d.", id);
        delete body;
        return;
    }
    if (id > highestBody_->bodyId) highestBody_ = body;
    body->bodyName.replaceAll(" ", "_");
    table.data[id] = body;
}

void LegacyReader::readMaterial() {
    auto* material = new KaMaterial;
    material->dataFileVersion = model_.dataFileVersion;
    material->read(in_);
    if (ktErrorPending()) {
        ktReportError("Unable to read material data.");
        delete material;
        return;
    }
    if (!materialIds_.insert(material->id).second) {
        ktReportError("Duplicate material id %d.", material->id);
        delete material;
        return;
    }
    model_.materials.append(material);
}

void LegacyReader::readLightingModel() {
    auto* lightingModel = new KaLightingModel;
    lightingModel->read(in_);
    if (ktErrorPending()) {
        ktReportError("Unable to read lighting model data.");
        delete lightingModel;
        return;
    }
    model_.lightingModels.append(lightingModel);
}

void LegacyReader::readLight() {
    auto* light = new KaLight;
    light->read(in_);
    if (ktErrorPending()) {
        ktReportError("Unable to read light data.");
        delete light;
        return;
    }
    model_.lights.append(light);
}

void LegacyReader::readMuscle() {
    auto* muscle = new KaMuscle;
    const bool read = muscle->read(in_);
    if (!read || ktErrorPending()) {
        ktReportError("Unable to read muscle data.");
        delete muscle;
        return;
    }
    model_.muscles.push_back(muscle);
}

template <class Kind>
void LegacyReader::readElement() {
    const double version = model_.dataFileVersion;
    if (!Kind::versionSupported(version)) {
        Kind::versionError(version);
        return;
    }
    typename Kind::Element* element = Kind::make(sPrefix_);
    const bool read = element->read(in_);
    if (!read || ktErrorPending()) {
        Kind::readError();
        delete element;
        return;
    }
    KaBody* body = bodyAt(element->bodyId);
    if (!body) {
        Kind::bodyError(*element);
        delete element;
        return;
    }
    if (materialIds_.count(element->materialId) == 0) {
        Kind::materialError(*element);
        delete element;
        return;
    }
    // Only the plain polygons' flex2 targets are tested.
    if constexpr (std::is_same_v<typename Kind::Element, KaPolygon>) {
        if (!checkFlex2Targets(*element)) {
            delete element;
            clearAtFinish_ = true;
            return;
        }
    }
    std::vector<typename Kind::Element*>& elements = Kind::vector(model_);
    std::size_t& stored = counts_.*Kind::count;
    if (stored >= elements.size()) elements.resize(stored + Kind::step, nullptr);
    elements[stored++] = element;
    Kind::addTo(*body, element);
}

bool LegacyReader::checkFlex2Targets(const KaPolygon& polygon) {
    for (const KaVertex& vertex : polygon.vertices) {
        for (const Ka_VertexEffect* effect : vertex.effects) {
            if (!effect || effect->kind != Ka_VertexEffect::flex2Kind) continue;
            const int target = static_cast<const KaVertexFlex2Effect*>(effect)->bodyId;
            if (!bodyAt(target)) {
                ktReportError("Polygon has a flex2 vertex effect that references an undefined body. (%d)", target);
                return false;
            }
        }
    }
    return true;
}

void LegacyReader::writeLastObject(std::ostream& out) const {
    switch (lastLetter_) {
    case 'B':
        lastStored<BoneKind>()->write(out);
        break;
    case 'F':
        lastStored<PolygonKind>()->write(out);
        break;
    case 'P':
        lastStored<TexturedPolygonKind>()->write(out);
        break;
    case 'T':
        lastStored<TriangleMeshKind>()->write(out);
        break;
    case 't':
        lastStored<TexturedTriangleMeshKind>()->write(out);
        break;
    case 'f':
        lastStored<FlexiblePolygonKind>()->write(out);
        break;
    case 'm':
        model_.muscles.back()->write(out);
        break;
    case 'G':
        KtList<KaLightingModel*>::cellOf(model_.lightingModels.lastNode())->write(out);
        break;
    case 'I':
        KtList<KaLight*>::cellOf(model_.lights.lastNode())->write(out);
        break;
    case 'M':
        KtList<KaMaterial*>::cellOf(model_.materials.lastNode())->write(out);
        break;
    case 'X':
        highestBody_->write(out);
        break;
    default:
        // "#", "S" and "V" leave nothing to show.
        break;
    }
}

void LegacyReader::reportLastObject() const {
    KtOSStream record;
    // Whatever the record writer reports has nothing to do with the failed
    // read: it is dropped, and the messages as they were come back.
    const KtMessageList saved(ktGlobalMessages);
    ktGlobalMessages.clear();
    writeLastObject(record);
    ktGlobalMessages = saved;

    std::string text = record.text();
    int lineEnds = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' || ++lineEnds < 5) continue;
        if (i + 1 < text.size()) {
            text.resize(i + 1);
            text += "(subsequent lines omitted)\n";
        }
        break;
    }
    ktGlobalMessages.appendLinef("\nThe last successfully read object was:\n%s", text.c_str());
}

void LegacyReader::finish() {
    model_.bodies.resize(highestBody_->bodyId + 1);
    model_.bones.resize(counts_.bones);
    model_.polygons.resize(counts_.polygons);
    model_.texturedPolygons.resize(counts_.texturedPolygons);
    model_.flexiblePolygons.resize(counts_.flexiblePolygons);
    model_.triangleMeshes.resize(counts_.triangleMeshes);
    model_.texturedTriangleMeshes.resize(counts_.texturedTriangleMeshes);
    model_.relink();
    warnAboutDetachedBodies();
    if (clearAtFinish_) model_.clear();
}

void LegacyReader::warnAboutDetachedBodies() const {
    const KtDArray<KaBody*>& table = model_.bodies;
    for (int j = 1; j < table.count; ++j) {
        const KaBody* body = table.data[j];
        if (!body || body->parentBody) continue;
        // A warning never covers a failed read.
        if (ktErrorPending()) return;
        const int parentId = body->parentBodyId;
        if (parentId == body->bodyId) {
            ktReportWarning("Body %d is its own parent.", body->bodyId);
        } else if (bodyAt(parentId)) {
            // Linking leaves a body unlinked only when its parent is missing
            // or when it stands on a ring of parent ids.
            ktReportWarning("Body %d is part of a parent id cycle (%d).", body->bodyId, parentId);
        } else {
            ktReportWarning("Body %d has an undefined parent id (%d).", body->bodyId, parentId);
        }
    }
}

}  // namespace

void KaModel::readLegacy(std::istream& in) {
    // Whatever the model held would otherwise be overwritten and lost.
    clear();
    KaClassicLocale classic(in);
    LegacyReader(*this, in).run();
}
