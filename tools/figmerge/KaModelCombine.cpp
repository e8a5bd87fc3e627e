// Combining models: KaModel::combine merges another model into this one,
// reusing or adding its materials, adding every body below its root with the
// id raised by an offset and the name extended by a suffix, copying each
// body's bones, polygons and meshes, and merging its slider groups.
#include "model/KaModel.h"

#include "textmodel/KaEqualMaterialIndex.h"
#include "textmodel/kaMDSliderGroupMerge.h"
#include "textmodel/kaMergeNames.h"
#include "toolkit/messages/ktMessages.h"

#include <climits>
#include <cstdint>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// A model id the other model's material id stands for. An id outside the
// table is treated like an id that no material bears.
int remappedMaterialId(const KtArray<int>& materialRemap, int materialId) {
    if (materialId < 0 || materialId >= materialRemap.count) return 0;
    return materialRemap.data[materialId];
}

// Every flex2 target of the vertices is raised by the offset, each reference
// once. The sum is formed in 64 bits, so no target can overflow.
void raiseFlex2Targets(KtDArray<KaVertex>& vertices, int bodyIdOffset) {
    for (KaVertex& vertex : vertices) {
        for (Ka_VertexEffect* effect : vertex.effects) {
            if (!effect || effect->kind != Ka_VertexEffect::flex2Kind) continue;
            auto* flex2 = static_cast<KaVertexFlex2Effect*>(effect);
            flex2->bodyId = static_cast<int>(static_cast<std::int64_t>(flex2->bodyId) + bodyIdOffset);
        }
    }
}

// The elements of one kind that a moving combine may take from the other
// model. While the combine runs, each element of the other model's vector
// carries a mark in its body id (combine sets the body id of what it adds
// and never reads the old one): an element its bodies' lists name once may
// move; one they name more than once is copied each time, as the copying
// form would copy it, since moving it would change the source of the later
// copies. release then gives the elements that stayed their body ids back.
template <class Element>
class MovableElements {
public:
    MovableElements(std::vector<Element*>& owned, const KtDArray<KaBody*>& bodies,
                    std::vector<Element*> KaBody::*list, std::uint64_t KaBody::*count)
        : owned_(owned) {
        savedIds_.reserve(owned.size());
        for (Element* element : owned) {
            savedIds_.push_back(element ? element->bodyId : 0);
            if (element) element->bodyId = ownedMark;
        }
        for (const KaBody* body : bodies) {
            if (!body) continue;
            const std::vector<Element*>& entries = body->*list;
            for (std::uint64_t i = 0; i < body->*count; ++i) {
                Element* element = entries[i];
                if (!element) continue;
                if (element->bodyId == ownedMark) {
                    element->bodyId = listedOnceMark;
                } else if (element->bodyId == listedOnceMark) {
                    element->bodyId = listedMoreMark;
                }
            }
        }
    }

    [[nodiscard]] static bool movable(const Element& element) { return element.bodyId == listedOnceMark; }

    // Takes the moved elements (body ids no longer marked) out of the
    // vector and gives the others back their body ids.
    void release() {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < owned_.size(); ++i) {
            Element* element = owned_[i];
            if (element && !isMarked(element->bodyId)) continue;
            if (element) element->bodyId = savedIds_[i];
            owned_[kept++] = element;
        }
        owned_.resize(kept);
    }

private:
    static constexpr int ownedMark = INT_MIN;
    static constexpr int listedOnceMark = INT_MIN + 1;
    static constexpr int listedMoreMark = INT_MIN + 2;

    static bool isMarked(int bodyId) { return bodyId >= ownedMark && bodyId <= listedMoreMark; }

    std::vector<Element*>& owned_;
    std::vector<int> savedIds_;
};

// The four kinds a moving combine takes over; bones, lines and flexible
// polygons are copied or stay behind as in the copying form.
struct MovableModelElements {
    explicit MovableModelElements(KaModel& other)
        : polygons(other.polygons, other.bodies, &KaBody::polygonList, &KaBody::polygonCount),
          texturedPolygons(other.texturedPolygons, other.bodies, &KaBody::texturedPolygonList,
                           &KaBody::texturedPolygonCount),
          triangleMeshes(other.triangleMeshes, other.bodies, &KaBody::triangleMeshList, &KaBody::triangleMeshCount),
          texturedTriangleMeshes(other.texturedTriangleMeshes, other.bodies, &KaBody::texturedTriangleMeshList,
                                 &KaBody::texturedTriangleMeshCount) {}

    void release() {
        polygons.release();
        texturedPolygons.release();
        triangleMeshes.release();
        texturedTriangleMeshes.release();
    }

    MovableElements<KaPolygon> polygons;
    MovableElements<KaTexturedPolygon> texturedPolygons;
    MovableElements<KaTriangleMesh> triangleMeshes;
    MovableElements<KaTexturedTriangleMesh> texturedTriangleMeshes;
};

// One combine run over bodies of another model: it knows which body names
// this model holds, so that each name test is a lookup instead of a walk over
// the body table. With movable elements it moves those instead of copying
// them; the other model must then be one that may be changed.
class BodyCombiner {
public:
    BodyCombiner(KaModel& model, int bodyIdOffset, const char* suffix, const KtArray<int>& materialRemap,
                 MovableModelElements* movable = nullptr)
        : model_(model),
          bodyIdOffset_(bodyIdOffset),
          suffix_(suffix ? suffix : ""),
          materialRemap_(materialRemap),
          movable_(movable) {
        for (const KaBody* body : model_.bodies)
            if (body && !body->bodyName.isNull()) names_.insert(kaMergeNameKey(body->bodyName));
    }

    // The body and everything below it, parents before children, depth first
    // in child order. Every body added is trimmed once at the end, whether
    // the walk ran through or stopped at an error.
    void combineSubtree(const KaBody* top) {
        walkSubtree(top);
        for (KaBody* body : added_) body->trim();
    }

private:
    // The walk of combineSubtree. It keeps its own stack, so a deep hierarchy
    // cannot exhaust the call stack; it stops where a recursive walk would:
    // after the body or subtree whose step left an error as the newest
    // message.
    void walkSubtree(const KaBody* top) {
        if (!combineOne(top)) return;
        struct Frame {
            const KaBody* body;
            int nextChild;
        };
        std::vector<Frame> stack{{top, 0}};
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.nextChild >= frame.body->numChildren()) {
                stack.pop_back();
                if (!stack.empty() && ktErrorPending()) return;
                continue;
            }
            const auto* child = static_cast<const KaBody*>(frame.body->child(frame.nextChild++));
            if (!child) continue;
            if (!combineOne(child)) return;
            stack.push_back({child, 0});
        }
    }

    // The body itself, without its children: the checks, the new body and the
    // copies of its elements. False when an error stops the walk here.
    bool combineOne(const KaBody* body) {
        if (body->id() == 0) return true;  // the root: only its children join

        const std::int64_t newId = static_cast<std::int64_t>(body->id()) + bodyIdOffset_;
        const std::int64_t parentId = body->parentId();
        const std::int64_t newParentId = parentId > 0 ? parentId + bodyIdOffset_ : 0;
        const KtStr name = body->bodyName.isNull() ? KtStr("") : body->bodyName;

        if (newId >= 0 && newId < model_.bodies.count && model_.bodies.data[newId]) {
            ktReportError("Using the specified body id offset (%d) would result in a duplicate body id for body %d (%s).",
                          bodyIdOffset_, static_cast<int>(newId), name.c_str());
            return false;
        }
        if (newId < 1 || newId > kaMaxBodyId) {
            ktReportError("Using the specified body id offset (%d) would result in an invalid body id for body %d (%s).",
                          bodyIdOffset_, body->id(), name.c_str());
            return false;
        }
        const KtStr newName = name + suffix_.c_str();
        if (names_.count(kaMergeNameKey(newName)) != 0) {
            ktReportErrorStr("Using the specified body suffix (" + suffix_ + ")  would result in a duplicate body name (" +
                             newName + ").");
            return false;
        }

        // The parent was added before this body, so its new id is valid; a
        // parent id that names no body added leaves the body unlinked.
        const int linkedParentId = newParentId >= 0 && newParentId <= kaMaxBodyId ? static_cast<int>(newParentId) : -1;
        KtCoordSystem frame;
        body->getCoordSystem(&frame);
        KaBody* added = model_.addBody(static_cast<int>(newId), linkedParentId, newName.c_str(), frame);
        if (!added) return false;
        added_.push_back(added);
        names_.insert(kaMergeNameKey(newName));
        return copyElements(*body, *added);
    }

    // Bones, polygons, textured polygons, triangle meshes and textured
    // triangle meshes, each kind in list order; lines and flexible polygons
    // are not copied. Each copy gets the new body id and its material in this
    // model; its flex2 targets are raised by the offset. The copies enter the
    // added body's lists untrimmed, as the single-element copies would enter
    // them before their trim: combineSubtree trims each added body once.
    bool copyElements(const KaBody& body, KaBody& added) {
        const int newId = added.id();
        for (std::uint64_t i = 0; i < body.boneCount; ++i) {
            const KaBone* bone = body.boneList[i];
            if (!bone) continue;
            KaBone* copy = newCopy(*bone);
            if (!copy) return false;
            copy->bodyId = newId;
            copy->materialId = remappedMaterialId(materialRemap_, bone->materialId);
            model_.bones.push_back(copy);
            added.addBone(copy);
        }
        return copyList(body.polygonList, body.polygonCount, added, &KaModel::polygons, &KaBody::addPolygon) &&
               copyList(body.texturedPolygonList, body.texturedPolygonCount, added, &KaModel::texturedPolygons,
                        &KaBody::addTexturedPolygon) &&
               copyList(body.triangleMeshList, body.triangleMeshCount, added, &KaModel::triangleMeshes,
                        &KaBody::addTriangleMesh) &&
               copyList(body.texturedTriangleMeshList, body.texturedTriangleMeshCount, added,
                        &KaModel::texturedTriangleMeshes, &KaBody::addTexturedTriangleMesh);
    }

    // Copies the first count entries of a body list that are not null, in
    // order, into the model's vector and the added body's list; false when a
    // copy could not be made. A moving run hands each movable element itself
    // over instead, where its copy would have gone, and empties its entry in
    // the other model's list.
    template <class Element>
    bool copyList(const std::vector<Element*>& list, std::uint64_t count, KaBody& added,
                  std::vector<Element*> KaModel::*elements, void (KaBody::*addToBody)(Element*)) {
        const int newId = added.id();
        for (std::uint64_t i = 0; i < count; ++i) {
            if (!list[i]) continue;
            Element* element = nullptr;
            if (movable_ && MovableElements<Element>::movable(*list[i])) {
                // The other model is not const in a moving run (see combine).
                auto& entries = const_cast<std::vector<Element*>&>(list);
                element = entries[i];
                entries[i] = nullptr;
            } else {
                element = newCopy(*list[i]);
                if (!element) return false;
            }
            (model_.*elements).push_back(element);
            (added.*addToBody)(element);
            finishCopy(*element, newId);
        }
        return true;
    }

    // A heap copy of the element, or null with the allocation error reported.
    template <class Element>
    static Element* newCopy(const Element& element) {
        auto* copy = new (std::nothrow) Element(element);
        if (!copy) ktReportError("Memory allocation error.");
        return copy;
    }

    // The body id is set as a field: a mesh's setBodyId would also move the
    // flex2 targets that name the old id, and each target is to be raised
    // exactly once.
    template <class Element>
    void finishCopy(Element& copy, int newId) {
        copy.bodyId = newId;
        copy.materialId = remappedMaterialId(materialRemap_, copy.materialId);
        raiseFlex2Targets(copy.vertices, bodyIdOffset_);
    }

    KaModel& model_;
    const int bodyIdOffset_;
    const KtStr suffix_;
    const KtArray<int>& materialRemap_;
    MovableModelElements* movable_;  // null: copy
    std::unordered_set<std::string> names_;
    std::vector<KaBody*> added_;  // the bodies added so far, to be trimmed
};

// The name a copy of an incoming material takes in a model whose material
// names are names: the suffix when the name is taken, then "_2", "_3" and so
// on after that same base until the name is free.
KtStr freeMaterialName(const std::unordered_set<std::string>& names, const KtStr& name, const char* suffix) {
    KtStr base = name.isNull() ? KtStr("") : name;
    if (suffix && names.count(kaMergeNameKey(base)) != 0) base = base + suffix;
    if (names.count(kaMergeNameKey(base)) == 0) return base;
    for (long long number = 2;; ++number) {
        KtStr candidate = kaNumberedMergeName(base, number);
        if (names.count(kaMergeNameKey(candidate)) == 0) return candidate;
    }
}

}  // namespace

namespace {

// combine in both forms: with movable elements, those move.
void combineModels(KaModel& model, const KaModel& other, int bodyIdOffset, const char* suffix,
                   MovableModelElements* movable);

}  // namespace

void KaModel::combine(const KaModel& other, int bodyIdOffset, const char* suffix) {
    combineModels(*this, other, bodyIdOffset, suffix, nullptr);
}

void KaModel::combine(KaModel&& other, int bodyIdOffset, const char* suffix) {
    MovableModelElements movable(other);
    combineModels(*this, other, bodyIdOffset, suffix, &movable);
    movable.release();
}

namespace {

void combineModels(KaModel& model, const KaModel& other, int bodyIdOffset, const char* suffix,
                   MovableModelElements* movable) {
    KtList<KaMaterial*>& materials = model.materials;
    KtList<KaMDSliderGroup*>& sliderGroups = model.sliderGroups;
    // Entry k: the id in this model that stands for the other's material k.
    KtArray<int> materialRemap;
    materialRemap.resizeFill(other.highestMaterialId() + 1, 0);

    KaEqualMaterialIndex equalMaterials;
    equalMaterials.addAll(materials);
    std::unordered_set<std::string> materialNames;
    for (const KaMaterial* material : KtListRange(materials))
        if (material && !material->name.isNull()) materialNames.insert(kaMergeNameKey(material->name));
    int highestId = model.highestMaterialId();

    for (const KaMaterial* incoming : KtListRange(other.materials)) {
        if (!incoming) continue;
        const bool inTable = incoming->id >= 0 && incoming->id < materialRemap.count;
        // Only the first equal material counts, and only under the same name.
        const KaMaterial* equal = equalMaterials.findEqual(*incoming, true);
        if (equal && equal->name == incoming->name) {
            if (inTable) materialRemap.data[incoming->id] = equal->id;
            continue;
        }
        KaMaterial copy(*incoming);
        copy.id = highestId + 1;
        copy.name = freeMaterialName(materialNames, incoming->name, suffix);
        const KaMaterial* added = model.addMaterialCopy(copy);
        if (!added) return;
        if (inTable) materialRemap.data[incoming->id] = added->id;
        highestId = added->id > highestId ? added->id : highestId;
        equalMaterials.add(added);
        materialNames.insert(kaMergeNameKey(added->name));
    }

    if (other.bodies.count > 0 && other.bodies.data[0]) {
        BodyCombiner combiner(model, bodyIdOffset, suffix, materialRemap, movable);
        combiner.combineSubtree(other.bodies.data[0]);
        if (ktErrorPending()) return;
    }

    // A group whose name this model has already gets the sliders it lacks;
    // blend effects name their group and slider by text, so they keep working.
    std::unordered_map<std::string, KaMDSliderGroup*> groupsByName;
    for (KaMDSliderGroup* group : KtListRange(sliderGroups))
        if (group) groupsByName.emplace(kaMergeNameKey(group->name), group);
    for (const KaMDSliderGroup* incoming : KtListRange(other.sliderGroups)) {
        if (!incoming) continue;
        auto found = groupsByName.find(kaMergeNameKey(incoming->name));
        if (found != groupsByName.end()) {
            kaMDMergeSliderGroup(*found->second, *incoming);
            continue;
        }
        auto* copy = new KaMDSliderGroup(*incoming);
        sliderGroups.append(copy);
        groupsByName.emplace(kaMergeNameKey(copy->name), copy);
    }
}

}  // namespace

void KaModel::combineBody(const KaBody* body, int bodyIdOffset, const char* suffix, KtArray<int>& materialRemap) {
    if (!body) return;
    BodyCombiner combiner(*this, bodyIdOffset, suffix, materialRemap);
    combiner.combineSubtree(body);
}
