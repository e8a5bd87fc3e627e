// The top-level loop that reads the sections of a keyword text model file
// into a KaModelData (KaModelData::readSections), with the rules that bind
// the sections to each other and the queue of the sections parsed on the
// task pool.
#include "textmodel/KaModelData.h"

#include "textmodel/KaMDNameIndex.h"
#include "textmodel/kaMDFilePrivate.h"
#include "toolkit/messages/ktCancel.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/KtTaskPool.h"
#include "toolkit/platform/ktPaths.h"
#include "toolkit/streams/KtSStream.h"
#include "toolkit/syntax/ktSyntax.h"
#include "toolkit/syntax/ktValueReaders.h"

#include <atomic>
#include <deque>
#include <exception>
#include <istream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// The cancel check runs after every this many sections.
constexpr int kSectionsPerCancelCheck = 40;

// The text of the sections handed to the pool that no task has parsed yet
// may grow to this many bytes; then the loop waits for the tasks, so that a
// reader faster than the tasks does not hold the whole file's text.
constexpr long kMostTextAhead = 64L << 20;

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
std::unique_ptr<KaMDVertices> parseVertices(const Section& section, const KaMDSliderGroupLookup& groups) {
    auto vertices = std::make_unique<KaMDVertices>();
    vertices->parse(kaMDPrintable(section.value), groups, &ktGlobalMessages);
    if (!ktErrorPending()) return vertices;
    if (vertices->name.isNull()) {
        ktReportError("Unable to read VERTICES section.");
    } else {
        ktReportError("Unable to read \"%s\" VERTICES section.", vertices->name.c_str());
    }
    return nullptr;
}

// The record of a GEOMETRY section, its material names checked against
// materials where that checks names; null after an error, as above.
std::unique_ptr<KaMDGeometry> parseGeometry(const Section& section, const KaMDMaterialLookup& materials) {
    auto geometry = std::make_unique<KaMDGeometry>();
    geometry->parse(kaMDPrintable(section.value), materials, &ktGlobalMessages);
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
// all that the rules ask. So are the slider groups that BLEND effects name
// and the materials that MATERIAL entries name, in indexes that every
// VERTICES and GEOMETRY section of the file looks its names up in.
//
// The VERTICES and GEOMETRY sections, the bulk of a file, are parsed on the
// task pool while this thread reads on; this thread only finds where each
// block ends, and the task collects the block's text before parsing it.
// Each such section waits in a queue with its record and its own messages
// until every section before it has been taken; taking it then does what
// reading it in turn would have done at that point (its messages, the
// record, the cancel check, the order checks), so the data and the messages
// come out as if every section had been read in turn, and a failure drops
// what comes after it. A task reads only the section's text and the indexes
// of the slider groups and the materials, which stay unchanged while tasks
// run: every other kind of section is read on this thread once the queue
// has been taken.
class SectionLoop {
public:
    SectionLoop(KaModelData& data, const KtStr& directory)
        : data_(data),
          directory_(absoluteDirectory(directory)),
          // The pool only when reading in turn would give the same: a task's
          // messages start on a list of its own, which must then be what the
          // newest message says of the list before it. (While the host's
          // abort on error is set the pool is of one, so the errors meet it
          // in their order.)
          parallel_(ktTaskPoolSize() > 1 && !ktErrorPending()) {
        for (const KaMDBody* body : data_.bodies) {
            if (!body) continue;
            if (!body->name.isNull()) bodyNames_.insert(kaMDKeyOf(body->name));
            if (!body->idUnset) bodyIds_.insert(body->id);
        }
        for (const KaMDMaterial* material : data_.materials) {
            if (!material) continue;
            if (!material->name.isNull()) materialNames_.insert(kaMDKeyOf(material->name));
            materialIndex_.add(material, material->name);
        }
        for (const KaMDSliderGroup* group : data_.sliderGroups)
            if (group) sliderGroupIndex_.add(group, group->name);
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
    Outcome readExternal(const Section& section, bool& external, const char* message);
    Outcome readCombineVertexNormals(const Section& section);
    Outcome readUnits(const Section& section);
    Outcome readBody(const Section& section);
    Outcome readSliderGroup(const Section& section);
    Outcome readMaterial(const Section& section);
    Outcome readVertices(const Section& section);
    Outcome readGeometry(const Section& section);
    Outcome readInclude(const Section& section);
    Outcome readEnd(const Section&) { return Outcome::endOfFile; }

    // What the MATERIAL entries of a GEOMETRY section may name.
    [[nodiscard]] KaMDMaterialLookup materialLookup() const {
        return KaMDMaterialLookup(data_.materialsExternal ? nullptr : &materialIndex_);
    }

    KaModelData& data_;
    KtStr directory_;
    std::unordered_set<std::string_view> bodyNames_;
    std::unordered_set<int> bodyIds_;
    std::unordered_set<std::string_view> materialNames_;
    KaMDNameIndex<const KaMDMaterial> materialIndex_;
    KaMDNameIndex<const KaMDSliderGroup> sliderGroupIndex_;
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
                queued.vertices = parseVertices(queued.section, KaMDSliderGroupLookup(sliderGroupIndex_));
                queued.failed = !queued.vertices;
            } else {
                queued.geometry = parseGeometry(queued.section, materialLookup());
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
    return readExternal(section, data_.bodiesExternal, "Invalid value for BODIES section.");
}

Outcome SectionLoop::readMaterials(const Section& section) {
    return readExternal(section, data_.materialsExternal, "Invalid value for MATERIALS section.");
}

// BODIES and MATERIALS take only the entry "EXTERNAL", which sets the flag.
Outcome SectionLoop::readExternal(const Section& section, bool& external, const char* message) {
    if (!section.isEntry || section.value != "EXTERNAL") {
        ktReportErrorStr(message);
        return Outcome::failed;
    }
    external = true;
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
    KtISStream block(kaMDPrintable(section.value));
    data_.readUnits(block);
    if (ktErrorPending()) {
        ktReportError("Unable to read UNITS section.");
        return Outcome::failed;
    }
    return Outcome::read;
}

Outcome SectionLoop::readBody(const Section& section) {
    auto body = std::make_unique<KaMDBody>();
    KtISStream block(kaMDPrintable(section.value));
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
    if (parent.compareNoCase("GLOBAL") != 0 && bodyNames_.count(kaMDKeyOf(parent)) == 0) {
        ktReportError("Body \"%s\" specifies an undefined parent body \"%s\".", name.c_str(), parent.c_str());
        return Outcome::failed;
    }
    if (bodyNames_.count(kaMDKeyOf(name)) != 0) {
        ktReportError("Multiple bodies have name \"%s\".", name.c_str());
        return Outcome::failed;
    }
    if (!body->idUnset && bodyIds_.count(body->id) != 0) {
        ktReportError("Multiple bodies have id %d.", body->id);
        return Outcome::failed;
    }
    bodyNames_.insert(kaMDKeyOf(name));
    if (!body->idUnset) bodyIds_.insert(body->id);
    data_.bodies.append(body.release());
    return Outcome::read;
}

Outcome SectionLoop::readSliderGroup(const Section& section) {
    auto group = std::make_unique<KaMDSliderGroup>();
    group->parse(kaMDPrintable(section.value), &ktGlobalMessages);
    if (ktErrorPending()) {
        ktReportError("Unable to read SLIDER_GROUP section.");
        return Outcome::failed;
    }
    sliderGroupIndex_.add(group.get(), group->name);
    data_.sliderGroups.append(group.release());
    return Outcome::read;
}

Outcome SectionLoop::readMaterial(const Section& section) {
    auto material = std::make_unique<KaMDMaterial>();
    KtISStream block(kaMDPrintable(section.value));
    material->read(block, directory_);
    if (ktErrorPending()) {
        ktReportError("Unable to read MATERIAL section.");
        return Outcome::failed;
    }
    if (materialNames_.count(kaMDKeyOf(material->name)) != 0) {
        ktReportError("Multiple materials have name \"%s\".", material->name.c_str());
        return Outcome::failed;
    }
    materialNames_.insert(kaMDKeyOf(material->name));
    materialIndex_.add(material.get(), material->name);
    data_.materials.append(material.release());
    return Outcome::read;
}

Outcome SectionLoop::readVertices(const Section& section) {
    std::unique_ptr<KaMDVertices> vertices = parseVertices(section, KaMDSliderGroupLookup(sliderGroupIndex_));
    if (!vertices) return Outcome::failed;
    data_.vertexSets.append(vertices.release());
    return Outcome::read;
}

Outcome SectionLoop::readGeometry(const Section& section) {
    // Material names are checked against the materials read so far, unless
    // the materials live in another file.
    std::unique_ptr<KaMDGeometry> geometry = parseGeometry(section, materialLookup());
    if (!geometry) return Outcome::failed;
    data_.geometries.append(geometry.release());
    return Outcome::read;
}

Outcome SectionLoop::readInclude(const Section& section) {
    auto include = std::make_unique<KaMDInclude>();
    KtISStream block(kaMDPrintable(section.value));
    include->read(block);
    if (ktErrorPending()) {
        ktReportError("Unable to read %s section.", section.tag.c_str());
        return Outcome::failed;
    }
    data_.includes.append(include.release());
    return Outcome::read;
}

}  // namespace

void KaModelData::readSections(std::istream& in, const KtStr& directory) {
    SectionLoop(*this, directory).run(in);
}
