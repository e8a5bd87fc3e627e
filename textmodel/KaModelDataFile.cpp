// The keyword text model file as a whole: the top-level loop that reads the
// sections into a KaModelData with the rules that bind them, the UNITS and
// INCLUDE sections, the end checks (bodies and vertex sets of the geometry), the file and stream entry points with the
// model-data cache, and the writer of the file's fixed layout.
#include "textmodel/KaModelData.h"

#include "model/kaBodyNames.h"
#include "textmodel/KaMDCursor.h"
#include "textmodel/KaModelDataCache.h"
#include "textmodel/kaMDFileHeader.h"
#include "textmodel/kaMDFileWriting.h"
#include "textmodel/kaMDNames.h"
#include "textmodel/kaMDSectionsInOrder.h"
#include "textmodel/kaMDWriting.h"
#include "toolkit/messages/ktCancel.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/messages/ktNotices.h"
#include "toolkit/platform/KtTaskPool.h"
#include "toolkit/platform/ktFiles.h"
#include "toolkit/platform/ktPaths.h"
#include "toolkit/streams/KtCompFStream.h"
#include "toolkit/streams/KtSStream.h"
#include "toolkit/streams/ktAtomicWrite.h"
#include "toolkit/strings/ktPathVars.h"
#include "toolkit/syntax/ktSyntax.h"
#include "toolkit/syntax/ktValueReaders.h"

#include <atomic>
#include <deque>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// The cancel check runs after every this many sections.
constexpr int kSectionsPerCancelCheck = 40;

// The text of the sections handed to the pool that no task has parsed yet
// may grow to this many bytes; then the loop waits for the tasks, so that a
// reader faster than the tasks does not hold the whole file's text.
constexpr long kMostTextAhead = 64L << 20;

// The largest body id offset an INCLUDE may give: adding it to any body id
// stays far inside the range of int.
constexpr int kMaxBodyIdOffset = 16777215;

// The text of a name as a key of the name sets: a view of the record's own
// text, which stays in place while the record keeps its name.
std::string_view keyOf(const KtStr& text) {
    return text.isNull() ? std::string_view() : std::string_view(text.c_str(), static_cast<std::size_t>(text.length()));
}

const char* printable(const KtStr& text) {
    return text.isNull() ? "" : text.c_str();
}

// The directory that relative texture names are joined to: the model file's
// directory made absolute, so the names keep pointing at the same images
// after the model is written somewhere else.
KtStr absoluteDirectory(const KtStr& directory) {
    if (directory.isNull() || ktIsAbsolutePath(directory)) return directory;
    KtMessageList unused;
    const KtStr absolute = ktAbsolutePath(directory.c_str(), &unused);
    return absolute.isNull() ? directory : absolute;
}

// One top-level entry as the keyword reader gave it; with the pool, a
// block's body as it stands in the input until it is collected into value.
struct Section {
    KtStr tag;
    KtStr value;
    bool isEntry = false;
    std::string body;
};

enum class Outcome {
    read,     // the section was read; reading goes on
    failed,   // an error stops reading, without the end checks
    endOfFile // END: the end checks follow at once
};

// The record of a VERTICES section, or null after an error, whose message is
// then the newest on ktGlobalMessages.
std::unique_ptr<KaMDVertices> parseVertices(const Section& section, const KtArray<KaMDSliderGroup*>& groups) {
    auto vertices = std::make_unique<KaMDVertices>();
    vertices->parse(printable(section.value), groups, &ktGlobalMessages);
    if (!ktErrorPending()) return vertices;
    if (vertices->name.isNull()) {
        ktReportError("Unable to read VERTICES section.");
    } else {
        ktReportError("Unable to read \"%s\" VERTICES section.", vertices->name.c_str());
    }
    return nullptr;
}

// The record of a GEOMETRY section, its material names checked against
// materials unless that is null; null after an error, as above.
std::unique_ptr<KaMDGeometry> parseGeometry(const Section& section, const KtArray<KaMDMaterial*>* materials) {
    auto geometry = std::make_unique<KaMDGeometry>();
    geometry->parse(printable(section.value), materials, &ktGlobalMessages);
    if (!ktErrorPending()) return geometry;
    if (geometry->body.isNull()) {
        ktReportError("Unable to read GEOMETRY section.");
    } else {
        ktReportError("Unable to read GEOMETRY section \"%s\".", geometry->body.c_str());
    }
    return nullptr;
}

// The top-level loop over the sections of one file. The names and ids that
// the order rules compare against are kept in hash sets, seeded with what the
// data already holds, so a file with many bodies and materials reads in
// linear time; the sets only answer whether a name or id is taken, which is
// all that the rules ask.
//
// The VERTICES and GEOMETRY sections, the bulk of a file, are parsed on the
// task pool while this thread reads on; this thread only finds where each
// block ends, and the task collects the block's text before parsing it.
// Each such section waits in a queue with its record and its own messages
// until every section before it has been taken; taking it then does what
// reading it in turn would have done at that point (its messages, the
// record, the cancel check, the order checks), so the data and the messages
// come out as if every section had been read in turn, and a failure drops
// what comes after it. A task reads only the section's text, the slider
// groups and the materials, which stay unchanged while tasks run: every
// other kind of section is read on this thread once the queue has been
// taken.
class SectionLoop {
public:
    SectionLoop(KaModelData& data, const KtStr& directory)
        : data_(data),
          directory_(absoluteDirectory(directory)),
          // The pool only when reading in turn would give the same: a task's
          // messages start on a list of its own, which must then be what the
          // newest message says of the list before it, and the host's
          // abort on error must meet the errors in their order.
          parallel_(ktTaskPoolSize() > 1 && !ktAbortOnError && !ktErrorPending()) {
        for (const KaMDBody* body : data_.bodies) {
            if (!body) continue;
            if (!body->name.isNull()) bodyNames_.insert(keyOf(body->name));
            if (!body->idUnset) bodyIds_.insert(body->id);
        }
        for (const KaMDMaterial* material : data_.materials)
            if (material && !material->name.isNull()) materialNames_.insert(keyOf(material->name));
    }

    SectionLoop(const SectionLoop&) = delete;
    SectionLoop& operator=(const SectionLoop&) = delete;
    ~SectionLoop() { abandonQueue(); }

    void run(std::istream& in);

private:
    using Reader = Outcome (SectionLoop::*)(const Section&);
    struct Kind {
        const char* tag;
        Reader read;
    };
    // The section kinds in the order in which tags are compared.
    static const Kind kinds_[];

    // A section in the queue: a VERTICES or GEOMETRY section that a task
    // parses, or a COMMENT, which has nothing to parse. The task owns
    // everything but kind and section.tag until it sets done.
    struct Queued {
        const Kind* kind = nullptr;
        Section section;
        std::unique_ptr<KaMDVertices> vertices;
        std::unique_ptr<KaMDGeometry> geometry;
        KtMessageList messages;
        bool failed = false;
        std::exception_ptr exception;  // thrown by the parse, rethrown in turn
        std::atomic<bool> done{false};
    };

    [[nodiscard]] static bool isParallelKind(const Kind& kind) {
        return kind.read == &SectionLoop::readVertices || kind.read == &SectionLoop::readGeometry ||
               kind.read == &SectionLoop::readComment;
    }
    [[nodiscard]] static bool isComment(const Kind& kind) { return kind.read == &SectionLoop::readComment; }
    // Whether a queued section of the kind is parsed by a task.
    [[nodiscard]] static bool hasTask(const Kind& kind) { return !isComment(kind); }
    // The kind of a tag, compared without case; null when none has it.
    [[nodiscard]] static const Kind* kindOf(const KtStr& tag);
    // Turns the body of a block section as ktReadTagDeferred gave it into
    // its value, and hands the body's string back; false, with the reason on
    // list, as reading the section would have failed.
    [[nodiscard]] bool collectBlock(Section& section, KtMessageList* list);
    // A string for the next section's body: one that an earlier body handed
    // back, whose memory is in use already, or a new one.
    [[nodiscard]] std::string spareBody();
    // Keeps the string of a body that is no longer needed for a later one.
    void handBack(std::string& body);

    // What follows a section that was read: the cancel check and the rule on
    // sections after an INCLUDE. False when reading stops.
    [[nodiscard]] bool finishSection(const Kind& kind, const Section& section);
    // Puts the section in the queue and starts its parse on the pool.
    void enqueue(const Kind& kind, Section section);
    // Parses a queued section, on any thread.
    void parseQueued(Queued& queued);
    // Takes the queued sections whose tasks are done, in order; with wait,
    // waits for every task first and takes the whole queue. False when
    // reading stops.
    [[nodiscard]] bool takeQueue(bool wait);
    // What reading the queued section in turn would have done.
    [[nodiscard]] bool take(Queued& queued);
    // Lets the tasks still running end and drops the queue.
    void abandonQueue();
    // The bytes of text a section holds.
    [[nodiscard]] static long textLengthOf(const Section& section);

    Outcome readComment(const Section&) { return Outcome::read; }
    Outcome readBodies(const Section& section);
    Outcome readMaterials(const Section& section);
    Outcome readCombineVertexNormals(const Section& section);
    Outcome readUnits(const Section& section);
    Outcome readBody(const Section& section);
    Outcome readSliderGroup(const Section& section);
    Outcome readMaterial(const Section& section);
    Outcome readVertices(const Section& section);
    Outcome readGeometry(const Section& section);
    Outcome readInclude(const Section& section);
    Outcome readEnd(const Section&) { return Outcome::endOfFile; }

    KaModelData& data_;
    KtStr directory_;
    std::unordered_set<std::string_view> bodyNames_;
    std::unordered_set<int> bodyIds_;
    std::unordered_set<std::string_view> materialNames_;
    int sectionCount_ = 0;
    bool afterInclude_ = false;

    const bool parallel_;
    std::deque<std::unique_ptr<Queued>> queue_;
    std::atomic<long> textAhead_{0};       // bytes of queued text not yet parsed
    std::atomic<bool> abandoned_{false};   // the queue will never be taken
    std::optional<KtTaskGroup> tasks_;     // made with the first task
    // The strings of collected bodies, for the bodies still to be read.
    std::mutex spareBodiesMutex_;
    std::vector<std::string> spareBodies_;
};

const SectionLoop::Kind SectionLoop::kinds_[] = {
    {"COMMENT", &SectionLoop::readComment},
    {"BODIES", &SectionLoop::readBodies},
    {"MATERIALS", &SectionLoop::readMaterials},
    {"COMBINE_VERTEX_NORMALS", &SectionLoop::readCombineVertexNormals},
    {"UNITS", &SectionLoop::readUnits},
    {"BODY", &SectionLoop::readBody},
    {"SLIDER_GROUP", &SectionLoop::readSliderGroup},
    {"MATERIAL", &SectionLoop::readMaterial},
    {"VERTICES", &SectionLoop::readVertices},
    {"GEOMETRY", &SectionLoop::readGeometry},
    {"INCLUDE", &SectionLoop::readInclude},
    {"END", &SectionLoop::readEnd},
};

void SectionLoop::run(std::istream& in) {
    for (;;) {
        Section section;
        // A failed read's message waits for the queue: a failure in it
        // comes first and ends reading before this one is reached.
        KtMessageList readMessages;
        // With the pool, this thread only finds where a block ends; the
        // block's text is collected by the task that parses it, or here.
        if (parallel_) section.body = spareBody();
        bool readOk = parallel_ ? ktReadTagDeferred(in, section.tag, section.value, &section.isEntry, section.body,
                                                    &readMessages)
                                : ktReadTag(in, section.tag, section.value, &section.isEntry, &readMessages);
        const Kind* kind = readOk && !section.tag.isNull() ? kindOf(section.tag) : nullptr;
        const bool onThePool = kind && parallel_ && !afterInclude_ && isParallelKind(*kind);
        const bool block = readOk && !section.tag.isNull() && !section.isEntry;
        if (parallel_ && block && !(onThePool && hasTask(*kind))) {
            readOk = collectBlock(section, &readMessages);
        } else if (parallel_ && !block) {
            handBack(section.body);
        }
        if (!readOk || section.tag.isNull()) {
            if (!takeQueue(true)) return;
            ktAppendMessages(ktGlobalMessages, readMessages);
            if (!readOk) return;
            break;
        }

        if (onThePool) {
            enqueue(*kind, std::move(section));
            if (!takeQueue(textAhead_.load(std::memory_order_relaxed) > kMostTextAhead)) return;
            continue;
        }

        if (!takeQueue(true)) return;
        if (!kind) {
            ktReportErrorStr("Unrecognized key word \"" + section.tag + "\".");
            return;
        }
        const Outcome outcome = (this->*kind->read)(section);
        if (outcome == Outcome::failed) return;
        if (outcome == Outcome::endOfFile) break;
        if (!finishSection(*kind, section)) return;
    }
    data_.checkReferences(&ktGlobalMessages);
}

const SectionLoop::Kind* SectionLoop::kindOf(const KtStr& tag) {
    for (const Kind& candidate : kinds_)
        if (tag.compareNoCase(candidate.tag) == 0) return &candidate;
    return nullptr;
}

bool SectionLoop::collectBlock(Section& section, KtMessageList* list) {
    KtStr value;
    const bool collected = ktCollectBlock(section.body, section.tag, value, list);
    if (collected) section.value = std::move(value);
    handBack(section.body);
    return collected;
}

void SectionLoop::handBack(std::string& body) {
    body.clear();
    const std::lock_guard<std::mutex> lock(spareBodiesMutex_);
    spareBodies_.push_back(std::move(body));
}

std::string SectionLoop::spareBody() {
    const std::lock_guard<std::mutex> lock(spareBodiesMutex_);
    if (spareBodies_.empty()) return std::string();
    std::string body = std::move(spareBodies_.back());
    spareBodies_.pop_back();
    return body;
}

bool SectionLoop::finishSection(const Kind& kind, const Section& section) {
    if (++sectionCount_ % kSectionsPerCancelCheck == 0 && ktCheckCancel()) return false;

    const bool isInclude = kind.read == &SectionLoop::readInclude;
    if (afterInclude_ && !isComment(kind) && !isInclude) {
        ktReportError("%s cannot occur after an INCLUDE section.", section.tag.c_str());
        return false;
    }
    if (isInclude) afterInclude_ = true;
    return true;
}

void SectionLoop::enqueue(const Kind& kind, Section section) {
    auto owned = std::make_unique<Queued>();
    Queued& queued = *owned;
    queued.kind = &kind;
    queued.section = std::move(section);
    queue_.push_back(std::move(owned));
    if (isComment(kind)) {
        queued.done.store(true, std::memory_order_release);
        return;
    }
    textAhead_.fetch_add(textLengthOf(queued.section), std::memory_order_relaxed);
    if (!tasks_) tasks_.emplace();
    tasks_->run([this, &queued] { parseQueued(queued); });
}

long SectionLoop::textLengthOf(const Section& section) {
    return static_cast<long>(section.body.size()) + (section.value.isNull() ? 0 : section.value.length());
}

void SectionLoop::parseQueued(Queued& queued) {
    const long textLength = textLengthOf(queued.section);
    if (!abandoned_.load(std::memory_order_relaxed)) {
        const KtMessagesOfTask messagesOfTask(queued.messages);
        try {
            if (!queued.section.isEntry && !collectBlock(queued.section, &ktGlobalMessages)) {
                // As a read that failed: the message alone, and reading ends.
                queued.failed = true;
            } else if (queued.kind->read == &SectionLoop::readVertices) {
                queued.vertices = parseVertices(queued.section, data_.sliderGroups);
                queued.failed = !queued.vertices;
            } else {
                queued.geometry = parseGeometry(queued.section, data_.materialsExternal ? nullptr : &data_.materials);
                queued.failed = !queued.geometry;
            }
        } catch (...) {
            queued.exception = std::current_exception();
        }
    }
    // The texts are no longer needed; the tag stays with the caller's thread.
    queued.section.value = KtStr();
    textAhead_.fetch_sub(textLength, std::memory_order_relaxed);
    queued.done.store(true, std::memory_order_release);
}

bool SectionLoop::takeQueue(bool wait) {
    if (wait && tasks_) tasks_->wait();
    while (!queue_.empty() && queue_.front()->done.load(std::memory_order_acquire)) {
        const std::unique_ptr<Queued> queued = std::move(queue_.front());
        queue_.pop_front();
        if (!take(*queued)) {
            abandonQueue();
            return false;
        }
    }
    return true;
}

bool SectionLoop::take(Queued& queued) {
    if (queued.exception) {
        abandonQueue();
        std::rethrow_exception(queued.exception);
    }
    ktAppendMessages(ktGlobalMessages, queued.messages);
    if (queued.failed) return false;
    if (queued.vertices) data_.vertexSets.append(queued.vertices.release());
    if (queued.geometry) data_.geometries.append(queued.geometry.release());
    return finishSection(*queued.kind, queued.section);
}

void SectionLoop::abandonQueue() {
    abandoned_.store(true, std::memory_order_relaxed);
    if (tasks_) tasks_->wait();
    queue_.clear();
}

Outcome SectionLoop::readBodies(const Section& section) {
    if (!section.isEntry || section.value != "EXTERNAL") {
        ktReportError("Invalid value for BODIES section.");
        return Outcome::failed;
    }
    data_.bodiesExternal = true;
    return Outcome::read;
}

Outcome SectionLoop::readMaterials(const Section& section) {
    if (!section.isEntry || section.value != "EXTERNAL") {
        ktReportError("Invalid value for MATERIALS section.");
        return Outcome::failed;
    }
    data_.materialsExternal = true;
    return Outcome::read;
}

Outcome SectionLoop::readCombineVertexNormals(const Section& section) {
    KtStr value = section.value;
    int flag = 0;
    if (!ktReadBool(value, &flag, &ktGlobalMessages)) {
        ktReportError("Invalid value for COMBINE_VERTEX_NORMALS.");
        return Outcome::failed;
    }
    data_.combineVertexNormals = flag != 0;
    return Outcome::read;
}

Outcome SectionLoop::readUnits(const Section& section) {
    KtISStream block(printable(section.value));
    data_.readUnits(block);
    if (ktErrorPending()) {
        ktReportError("Unable to read UNITS section.");
        return Outcome::failed;
    }
    return Outcome::read;
}

Outcome SectionLoop::readBody(const Section& section) {
    auto body = std::make_unique<KaMDBody>();
    KtISStream block(printable(section.value));
    body->read(block);
    if (ktErrorPending()) {
        ktReportError("Unable to read BODY section.");
        return Outcome::failed;
    }
    const KtStr& name = body->name;
    const KtStr& parent = body->parentName;
    if (parent.isNull()) {
        ktReportErrorStr("No parent specified for body " + name + ".");
        return Outcome::failed;
    }
    if (parent.compareNoCase("GLOBAL") != 0 && bodyNames_.count(keyOf(parent)) == 0) {
        ktReportError("Body \"%s\" specifies an undefined parent body \"%s\".", name.c_str(), parent.c_str());
        return Outcome::failed;
    }
    if (bodyNames_.count(keyOf(name)) != 0) {
        ktReportError("Multiple bodies have name \"%s\".", name.c_str());
        return Outcome::failed;
    }
    if (!body->idUnset && bodyIds_.count(body->id) != 0) {
        ktReportError("Multiple bodies have id %d.", body->id);
        return Outcome::failed;
    }
    bodyNames_.insert(keyOf(name));
    if (!body->idUnset) bodyIds_.insert(body->id);
    data_.bodies.append(body.release());
    return Outcome::read;
}

Outcome SectionLoop::readSliderGroup(const Section& section) {
    auto group = std::make_unique<KaMDSliderGroup>();
    group->parse(printable(section.value), &ktGlobalMessages);
    if (ktErrorPending()) {
        ktReportError("Unable to read SLIDER_GROUP section.");
        return Outcome::failed;
    }
    data_.sliderGroups.append(group.release());
    return Outcome::read;
}

Outcome SectionLoop::readMaterial(const Section& section) {
    auto material = std::make_unique<KaMDMaterial>();
    KtISStream block(printable(section.value));
    material->read(block, directory_);
    if (ktErrorPending()) {
        ktReportError("Unable to read MATERIAL section.");
        return Outcome::failed;
    }
    if (materialNames_.count(keyOf(material->name)) != 0) {
        ktReportError("Multiple materials have name \"%s\".", material->name.c_str());
        return Outcome::failed;
    }
    materialNames_.insert(keyOf(material->name));
    data_.materials.append(material.release());
    return Outcome::read;
}

Outcome SectionLoop::readVertices(const Section& section) {
    std::unique_ptr<KaMDVertices> vertices = parseVertices(section, data_.sliderGroups);
    if (!vertices) return Outcome::failed;
    data_.vertexSets.append(vertices.release());
    return Outcome::read;
}

Outcome SectionLoop::readGeometry(const Section& section) {
    // Material names are checked against the materials read so far, unless
    // the materials live in another file.
    std::unique_ptr<KaMDGeometry> geometry =
        parseGeometry(section, data_.materialsExternal ? nullptr : &data_.materials);
    if (!geometry) return Outcome::failed;
    data_.geometries.append(geometry.release());
    return Outcome::read;
}

Outcome SectionLoop::readInclude(const Section& section) {
    auto include = std::make_unique<KaMDInclude>();
    KtISStream block(printable(section.value));
    include->read(block);
    if (ktErrorPending()) {
        ktReportError("Unable to read %s section.", section.tag.c_str());
        return Outcome::failed;
    }
    data_.includes.append(include.release());
    return Outcome::read;
}

// One INCLUDE block, every line indented by indent.
void writeInclude(std::ostream& out, const KaMDInclude& include, const char* indent) {
    kaMDWriteText(out, indent);
    kaMDWriteText(out, "INCLUDE {\n");
    kaMDWriteText(out, indent);
    kaMDWriteEntry(out, "  FILE_NAME: ", kaMDStoredPath(include.fileName));
    kaMDWriteText(out, indent);
    kaMDWriteText(out, "  BODY_ID_OFFSET: ");
    kaMDWriteInt(out, include.bodyIdOffset);
    out.put('\n');
    kaMDWriteText(out, indent);
    kaMDWriteEntry(out, "  BODY_NAME_SUFFIX: ", include.bodyNameSuffix);
    kaMDWriteText(out, indent);
    kaMDWriteText(out, "}\n");
}

void writeUnitEntry(std::ostream& out, const char* prefix, float scale, const KtStr& unitName) {
    kaMDWriteText(out, prefix);
    kaMDWriteFloat(out, scale);
    out.put(' ');
    kaMDWriteText(out, unitName);
    out.put('\n');
}

// Whether the section writer that just ran has failed.
bool sectionWriteFailed(std::ostream& out) {
    return out.fail() || ktErrorPending();
}

// The test of the names the writer is about to write, each by the rules of
// the reader that takes it back (textmodel/kaMDNames.h) and the section's own
// rules for it: the first name that would not read back as it is gets
// reported. The records that the writer leaves out are not looked at.
class NameCheck {
public:
    explicit NameCheck(KtMessageList* list) : list_(list) {}

    // A keyword value; with noBlanks, one that must hold no blank or tab.
    bool value(const KtStr& name, bool noBlanks = false) const {
        if (kaMDIsWritableValue(name) && !(noBlanks && kaMDHoldsBlankOrTab(name))) return true;
        return kaMDReportUnwritableName(name, list_);
    }
    bool bodyName(const KtStr& name) const {
        return kaIsValidBodyName(name) ? value(name) : kaMDReportUnwritableName(name, list_);
    }
    bool cursorName(const KtStr& name) const {
        return kaMDIsWritableName(name) || kaMDReportUnwritableName(name, list_);
    }
    bool sliderName(const KtStr& name) const {
        return kaMDIsWritableSliderName(name) || kaMDReportUnwritableName(name, list_);
    }

    // Every section that writeSections writes.
    bool sections(const KaModelData& data) const {
        if (!data.bodiesExternal) {
            for (const KaMDBody* body : data.bodies)
                if (body && !(bodyName(body->name) && value(body->parentName, true))) return false;
        }
        if (!data.materialsExternal) {
            for (const KaMDMaterial* material : data.materials)
                if (material && !materialNames(*material)) return false;
        }
        for (const KaMDSliderGroup* group : data.sliderGroups) {
            if (!group) continue;
            if (!cursorName(group->name)) return false;
            for (const KtStr& slider : group->sliders)
                if (!sliderName(slider)) return false;
        }
        if (!geometry(data)) return false;
        for (const KaMDInclude* include : data.includes)
            if (include && !(value(kaMDStoredPath(include->fileName)) && value(include->bodyNameSuffix))) return false;
        return true;
    }

    // Every VERTICES and GEOMETRY section, as writeGeometry writes them.
    bool geometry(const KaModelData& data) const {
        for (const KaMDVertices* vertices : data.vertexSets)
            if (vertices && !vertexSetNames(*vertices, data.sliderGroups)) return false;
        for (const KaMDGeometry* geometry : data.geometries) {
            if (!geometry || (data.bodiesExternal && !geometry->hasNonBoneElements())) continue;
            if (!cursorName(geometry->body) || !cursorName(geometry->vertices)) return false;
            for (const KaMDMaterialGroup* group : KtListRange(geometry->materialGroups)) {
                if (!group || (data.bodiesExternal && !group->hasNonBoneElements())) continue;
                if (!cursorName(group->material)) return false;
            }
        }
        return true;
    }

private:
    bool materialNames(const KaMDMaterial& material) const {
        if (!value(material.name, true)) return false;
        for (const KaMDTexture& texture : material.textures)
            if (!value(kaMDStoredPath(texture.name), true) || !value(kaMDStoredPath(texture.alphaOverrideImage)))
                return false;
        return true;
    }

    bool vertexSetNames(const KaMDVertices& vertices, const KtArray<KaMDSliderGroup*>& groups) const {
        if (!cursorName(vertices.name)) return false;
        for (const KaMDBlendVEffects* blend : vertices.effects.blendEffects) {
            // A BLEND whose slider its groups lack is not written.
            if (!blend || blend->sliderGroup.isNull()) continue;
            const KaMDSliderGroup* group = kaMDFindSliderGroup(groups, blend->sliderGroup);
            if (!group || blend->sliderIndex < 0 || blend->sliderIndex >= group->sliders.count) continue;
            if (!cursorName(blend->sliderGroup) || !cursorName(group->sliders.data[blend->sliderIndex])) return false;
        }
        for (const KaMDFlexVEffects* flex : KtListRange(vertices.effects.flexEffects))
            if (flex && !value(flex->body, true)) return false;
        return true;
    }

    KtMessageList* list_;
};

// Every VERTICES section, then every GEOMETRY section. With external bodies
// the bones stay with the bodies: geometries are written without them, and
// one of bones alone not at all. False after a failed section, whose message
// is then on list.
bool writeGeometry(const KaModelData& data, std::ostream& out, KtMessageList* list) {
    for (const KaMDVertices* vertices : data.vertexSets) {
        if (!vertices) continue;
        vertices->write(out, data.sliderGroups);
        if (sectionWriteFailed(out)) {
            ktAddError(list, "Unable to write VERTICES section.");
            return false;
        }
    }
    for (const KaMDGeometry* geometry : data.geometries) {
        if (!geometry || (data.bodiesExternal && !geometry->hasNonBoneElements())) continue;
        geometry->write(out, !data.bodiesExternal);
        if (sectionWriteFailed(out)) {
            ktAddError(list, "Unable to write GEOMETRY section.");
            return false;
        }
    }
    return true;
}

// The numbers a VERTICES and a GEOMETRY record hold, roughly: what the
// sections are gathered into tasks by.
std::size_t numbersOf(const KaMDVertices& vertices) {
    std::size_t numbers = 3 * static_cast<std::size_t>(vertices.coordinates.count);
    for (const KaMDBlendVEffects* blend : vertices.effects.blendEffects)
        if (blend) numbers += 4 * static_cast<std::size_t>(blend->vectors.count);
    for (const KaMDFlexVEffects* flex : KtListRange(vertices.effects.flexEffects))
        if (flex) numbers += 2 * static_cast<std::size_t>(flex->weights.count);
    return numbers;
}

std::size_t numbersOf(const KaMDGeometry& geometry) {
    std::size_t numbers = 2 * static_cast<std::size_t>(geometry.textureCoordinates.count);
    for (const KaMDMaterialGroup* group : KtListRange(geometry.materialGroups)) {
        if (!group) continue;
        numbers += 6 * static_cast<std::size_t>(group->bones.count);
        numbers += static_cast<std::size_t>(group->polygons.indices.count + group->triangleStrips.indices.count +
                                            group->lines.indices.count);
        numbers += 2 * static_cast<std::size_t>(group->texturedPolygons.indices.count +
                                                group->texturedTriangleStrips.indices.count);
    }
    return numbers;
}

// writeGeometry with the sections formatted on the task pool ahead of the
// stream (kaMDWriteSectionsInOrder), for the file descriptor's stream of
// writeFile.
bool writeGeometryAhead(const KaModelData& data, std::ostream& out, KtMessageList* list) {
    KaMDSectionRun vertices;
    vertices.count = static_cast<std::size_t>(data.vertexSets.count);
    vertices.size = [&data](std::size_t i) { return data.vertexSets.data[i] ? numbersOf(*data.vertexSets.data[i]) : 0; };
    vertices.exists = [&data](std::size_t i) { return data.vertexSets.data[i] != nullptr; };
    vertices.write = [&data](std::size_t i, std::ostream& stream) {
        data.vertexSets.data[i]->write(stream, data.sliderGroups);
    };
    vertices.failureText = "Unable to write VERTICES section.";
    if (!kaMDWriteSectionsInOrder(out, vertices, list)) return false;

    KaMDSectionRun geometries;
    geometries.count = static_cast<std::size_t>(data.geometries.count);
    geometries.size = [&data](std::size_t i) { return data.geometries.data[i] ? numbersOf(*data.geometries.data[i]) : 0; };
    geometries.exists = [&data](std::size_t i) {
        const KaMDGeometry* geometry = data.geometries.data[i];
        return geometry && !(data.bodiesExternal && !geometry->hasNonBoneElements());
    };
    geometries.write = [&data](std::size_t i, std::ostream& stream) {
        data.geometries.data[i]->write(stream, !data.bodiesExternal);
    };
    geometries.failureText = "Unable to write GEOMETRY section.";
    return kaMDWriteSectionsInOrder(out, geometries, list);
}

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

void KaModelData::readSections(std::istream& in, const KtStr& directory) {
    SectionLoop(*this, directory).run(in);
}

void KaModelData::readUnits(std::istream& in) {
    for (;;) {
        KtStr tag;
        KtStr value;
        if (!ktReadTag(in, tag, value, nullptr, &ktGlobalMessages)) return;
        if (tag.isNull()) return;

        const bool isLength = tag.compareNoCase("LENGTH") == 0;
        const bool isAngle = tag.compareNoCase("ANGLE") == 0;
        if (!isLength && !isAngle) {
            ktReportErrorStr("Unrecognized key word \"" + tag + "\".");
            return;
        }
        const char* const kind = isLength ? "LENGTH" : "ANGLE";
        float scale = 0;
        if (!ktReadFloat(value, &scale)) {
            ktReportError("Unable to read %s scale factor.", kind);
            return;
        }
        const KtStr unitName = ktReadIdentifier(value, &ktGlobalMessages);
        if (unitName.isNull()) {
            ktReportError("Unable to read %s units.", kind);
            return;
        }
        const bool supported = isLength
                                   ? unitName.compareNoCase("INCHES") == 0 || unitName.compareNoCase("METERS") == 0
                                   : unitName.compareNoCase("DEGREES") == 0 || unitName.compareNoCase("RADIANS") == 0;
        if (!supported) {
            ktReportErrorStr(KtStr("Unsupported ") + kind + " units \"" + unitName + "\".");
            return;
        }
        if (isLength) {
            lengthUnits = unitName;
            lengthScale = scale;
        } else {
            angleUnits = unitName;
            angleScale = scale;
        }
    }
}

void KaMDInclude::read(std::istream& in) {
    fileName = KtStr();
    bodyIdOffset = 0;
    bodyNameSuffix = "";
    for (;;) {
        KtStr tag;
        KtStr value;
        if (!ktReadTag(in, tag, value, nullptr, &ktGlobalMessages)) return;
        if (tag.isNull()) break;

        if (tag.compareNoCase("FILE_NAME") == 0) {
            fileName = ktExpandPathVars(value);
        } else if (tag.compareNoCase("BODY_ID_OFFSET") == 0) {
            int offset = 0;
            if (!ktReadInt(value, &offset) || offset < -kMaxBodyIdOffset || offset > kMaxBodyIdOffset) {
                ktReportError("Invalid value for %s.", tag.c_str());
                return;
            }
            bodyIdOffset = offset;
        } else if (tag.compareNoCase("BODY_NAME_SUFFIX") == 0) {
            bodyNameSuffix = value;
        } else {
            ktReportErrorStr("Unrecognized key word \"" + tag + "\".");
            return;
        }
    }
    if (fileName.isNull()) ktReportError("No FILE_NAME specified.");
}

void KaModelData::checkReferences(KtMessageList* list) {
    std::unordered_set<std::string_view> bodyNames;
    if (!bodiesExternal && geometries.count > 0) {
        for (const KaMDBody* body : bodies)
            if (body && !body->name.isNull()) bodyNames.insert(keyOf(body->name));
    }
    // The first vertex set of each name, as a geometry finds its set.
    std::unordered_map<std::string_view, const KaMDVertices*> vertexSetsByName;
    if (geometries.count > 0) {
        for (const KaMDVertices* vertices : vertexSets)
            if (vertices && !vertices->name.isNull()) vertexSetsByName.emplace(keyOf(vertices->name), vertices);
    }
    const auto vertexSetOf = [&vertexSetsByName](const KaMDGeometry& geometry) -> const KaMDVertices* {
        if (geometry.vertices.isNull()) return nullptr;
        const auto found = vertexSetsByName.find(keyOf(geometry.vertices));
        return found == vertexSetsByName.end() ? nullptr : found->second;
    };

    // The vertex checks, the bulk of the work, run side by side, each
    // geometry's messages on a list of its own; the checks are then taken in
    // order, so the first failure is reported as checking in turn would.
    const auto count = static_cast<std::size_t>(geometries.count);
    const bool onThePool = count > 1 && ktTaskPoolSize() > 1 && !ktAbortOnError;
    std::vector<KtMessageList> vertexMessages(onThePool ? count : 0);
    std::vector<char> verticesFit(onThePool ? count : 0, 1);
    if (onThePool) {
        ktParallelFor(count, [&](std::size_t i) {
            if (const KaMDGeometry* geometry = geometries.data[i])
                verticesFit[i] = geometry->checkVertices(vertexSetOf(*geometry), &vertexMessages[i]);
        });
    }
    for (std::size_t i = 0; i < count; ++i) {
        const KaMDGeometry* geometry = geometries.data[i];
        if (!geometry) continue;
        if (!bodiesExternal && (geometry->body.isNull() || bodyNames.count(keyOf(geometry->body)) == 0)) {
            ktAddError(list, "A GEOMETRY section specifies an undefined body name (%s).", printable(geometry->body));
            return;
        }
        if (!onThePool) {
            if (!geometry->checkVertices(vertexSetOf(*geometry), list)) return;
        } else if (!verticesFit[i]) {
            if (list) ktAppendMessages(*list, vertexMessages[i]);
            return;
        }
    }
}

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

    KtCompIFStream in;
    in.open(path, &ktGlobalMessages);
    if (ktErrorPending()) return;
    if (!in.good()) {
        ktReportError("Unable to open '%s'.", path);
        return;
    }
    KtStr directory = ktDirName(path);
    if (directory.isNull()) directory = ".";

    readModelWithHeader(*this, in, directory, resolveIncludes, KtStr(path), &stampBeforeOpen);
    if (in.isCompressed()) {
        // Let the decompressor write all it has and end normally.
        in.clear();
        while (in.peek() != std::char_traits<char>::eof()) in.ignore(1024);
    }
    in.close();
    if (ktErrorPending()) ktReportError("Unable to read '%s'.", path);
}

// --- Writing -----------------------------------------------------------------

void KaModelData::writeUnits(std::ostream& out) const {
    kaMDWriteText(out, "UNITS {\n");
    writeUnitEntry(out, "  LENGTH: ", lengthScale, lengthUnits);
    writeUnitEntry(out, "  ANGLE: ", angleScale, angleUnits);
    kaMDWriteText(out, "}\n");
}

namespace {

// Everything before the VERTICES sections: the flags, UNITS, BODY, MATERIAL
// and SLIDER_GROUP sections. False after a failed section, whose message is
// then on list.
bool writeLeadingSections(const KaModelData& data, std::ostream& out, KtMessageList* list) {
    if (data.bodiesExternal) kaMDWriteText(out, "BODIES: EXTERNAL\n");
    if (data.materialsExternal) kaMDWriteText(out, "MATERIALS: EXTERNAL\n");
    if (!data.combineVertexNormals) kaMDWriteText(out, "COMBINE_VERTEX_NORMALS: false\n");

    data.writeUnits(out);
    if (out.fail()) {
        ktAddError(list, "Unable to write file.");
        return false;
    }

    if (!data.bodiesExternal) {
        for (const KaMDBody* body : data.bodies) {
            if (!body) continue;
            body->write(out);
            if (sectionWriteFailed(out)) {
                ktAddError(list, "Unable to write BODY section.");
                return false;
            }
        }
    }
    if (!data.materialsExternal) {
        for (const KaMDMaterial* material : data.materials) {
            if (!material) continue;
            material->write(out);
            if (sectionWriteFailed(out)) {
                ktAddError(list, "Unable to write MATERIAL section.");
                return false;
            }
        }
    }
    for (const KaMDSliderGroup* group : data.sliderGroups) {
        if (!group) continue;
        group->write(out);
        if (sectionWriteFailed(out)) {
            ktAddError(list, "Unable to write SLIDER_GROUP section.");
            return false;
        }
    }
    return true;
}

// The INCLUDE sections, then the flush.
void writeTrailingSections(const KaModelData& data, std::ostream& out, KtMessageList* list) {
    for (const KaMDInclude* include : data.includes) {
        if (include) writeInclude(out, *include, "");
    }
    // The stream may fail only as its last bytes go out.
    out.flush();
    if (out.fail()) ktAddError(list, "Unable to write file.");
}

// Everything after the header, once the names are checked; the geometry
// sections made ahead of the stream on the task pool when asked.
void writeCheckedSections(const KaModelData& data, std::ostream& out, KtMessageList* list, bool geometryAhead) {
    if (!writeLeadingSections(data, out, list)) return;
    if (!(geometryAhead ? writeGeometryAhead(data, out, list) : writeGeometry(data, out, list))) return;
    writeTrailingSections(data, out, list);
}

// The header lines, then every section, once the names are checked.
void writeChecked(const KaModelData& data, std::ostream& out, bool geometryAhead) {
    kaMDWriteText(out, kaModelFileIdentifier);
    kaMDWriteText(out, "\nv2.00\n");
    if (out.fail()) {
        ktReportError("Unable to write file.");
        return;
    }
    writeCheckedSections(data, out, &ktGlobalMessages, geometryAhead);
}

}  // namespace

void KaModelData::writeSections(std::ostream& out, KtMessageList* list) const {
    if (!NameCheck(list).sections(*this)) return;
    writeCheckedSections(*this, out, list, false);
}

void KaModelData::writeGeometrySections(std::ostream& out) const {
    if (!NameCheck(&ktGlobalMessages).geometry(*this)) return;
    writeGeometry(*this, out, &ktGlobalMessages);
}

void KaModelData::write(std::ostream& out) const {
    // A name that would not read back stops the writing before its first byte.
    if (!NameCheck(&ktGlobalMessages).sections(*this)) return;
    writeChecked(*this, out, false);
}

void KaMDInclude::write(std::ostream& out) const {
    writeInclude(out, *this, "  ");
}

void KaModelData::writeFile(const char* path) const {
    // A name that would not read back leaves the file as it is, untouched.
    if (!NameCheck(&ktGlobalMessages).sections(*this)) {
        ktReportError("Unable to write '%s'.", path);
        return;
    }
    kaMDWriteFileWith(path, [this](std::ostream& out) {
        // The stream is a file descriptor's, whose failures depend only on
        // the bytes it took: the geometry sections can be made ahead.
        writeChecked(*this, out, true);
        return !out.fail() && !ktErrorPending();
    });
}

bool kaMDNamesReadBack(const KaModelData& data, KtMessageList* list) {
    return NameCheck(list).sections(data);
}

bool kaMDWriteLeadingSections(const KaModelData& data, std::ostream& out) {
    kaMDWriteText(out, kaModelFileIdentifier);
    kaMDWriteText(out, "\nv2.00\n");
    if (out.fail()) {
        ktReportError("Unable to write file.");
        return false;
    }
    return writeLeadingSections(data, out, &ktGlobalMessages);
}

bool kaMDWriteTrailingSections(const KaModelData& data, std::ostream& out) {
    writeTrailingSections(data, out, &ktGlobalMessages);
    return !out.fail();
}

void kaMDWriteFileWith(const char* path, const std::function<bool(std::ostream&)>& contents) {
    // The contents go into a temporary file that replaces the old one only
    // once it is complete, so a failed write leaves the old file as it was.
    bool writing = false;
    const bool written = ktWriteFileAtomically(path, &ktGlobalMessages, contents, &writing);
    // The file on disk is no longer what an entry for the path holds.
    if (KaModelDataCache* cache = KaModelDataCache::getDefaultCache()) cache->remove(path);
    if (written) return;
    if (writing) {
        ktReportError("Unable to write '%s'.", path);
    } else {
        ktReportError("Unable to open '%s'.", path);
    }
}
