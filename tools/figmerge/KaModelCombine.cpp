// Combining models (the combine members of model/KaModel.h and the
// combiner of KaModelCombinerPrivate.h): a merge of another model into one
// reuses or adds its materials, adds every body below its root with the id
// raised by an offset and the name extended by a suffix, copies each body's
// bones, polygons and meshes, and merges its slider groups.
#include "tools/figmerge/KaModelCombinerPrivate.h"

#include "model/KaModel.h"

#include "model/kaBodyWalks.h"
#include "model/kaElementKinds.h"
#include "textmodel/KaEqualMaterialIndex.h"
#include "textmodel/kaMDSliderGroupMerge.h"
#include "textmodel/kaMergeNames.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/KtTaskPool.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

namespace {

// The id in this model that each material id of the other model stands
// for; 0 for an id that no material bears, and for one outside the ids the
// table was made for. A table of the combine keeps a slot per id where the
// ids are about as many as the materials, and the ids the materials bear
// where a few materials bear large ids, so that its memory follows the
// materials there are (one legacy material of id 2,000,000,000 would
// otherwise take 8 GB). Reading it from several threads at once is safe.
class MaterialRemap {
public:
    // A table for the ids 0 to highestId of materials materials, all 0.
    MaterialRemap(int highestId, std::size_t materials) : highestId_(highestId) {
        if (static_cast<std::uint64_t>(highestId) <= 4 * static_cast<std::uint64_t>(materials) + 1024) {
            owned_.resizeFill(highestId + 1, 0);
            dense_ = &owned_;
        }
    }
    // combineBody's table of the caller, by id.
    explicit MaterialRemap(KtArray<int>& byId) : highestId_(byId.count - 1), dense_(&byId) {}
    // dense_ may point to owned_: a copy would point to the original's.
    MaterialRemap(const MaterialRemap&) = delete;
    MaterialRemap& operator=(const MaterialRemap&) = delete;

    void set(int materialId, int modelId) {
        if (materialId < 0 || materialId > highestId_) return;
        if (dense_) {
            dense_->data[materialId] = modelId;
        } else {
            sparse_[materialId] = modelId;
        }
    }
    [[nodiscard]] int operator()(int materialId) const {
        if (materialId < 0 || materialId > highestId_) return 0;
        if (dense_) return dense_->data[materialId];
        const auto found = sparse_.find(materialId);
        return found == sparse_.end() ? 0 : found->second;
    }

private:
    int highestId_;
    KtArray<int> owned_;
    KtArray<int>* dense_ = nullptr;  // owned_ or the caller's table; null where sparse_ holds the ids
    std::unordered_map<int, int> sparse_;
};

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

// How many entries of a list or a vector one task of the pool takes at a
// time.
constexpr std::uint64_t pieceEntries = 4096;

// The elements of one kind that a moving combine may take from the other
// model. While the combine runs, each element of the other model's vector
// carries a mark in its body id (combine sets the body id of what it adds
// and never reads the old one): an element its bodies' lists name once may
// move; one they name more than once is copied each time, as the copying
// form would copy it, since moving it would change the source of the later
// copies. release then gives the elements that stayed their body ids back.
//
// On a pool of several threads the lists are read side by side: each entry
// of an element of the other model writes its own claim into the element,
// and an entry that finds another entry's claim there afterwards shares its
// element. An element two bodies list is claimed by two tasks at once, so
// the claims are atomic (and plain stores: the last one stays).
template <class Element>
class MovableElements {
public:
    MovableElements(std::vector<Element*>& owned, const KtDArray<KaBody*>& bodies,
                    std::vector<Element*> KaBody::*list, std::uint64_t KaBody::*count)
        : owned_(owned), savedIds_(new int[owned.size()]) {
        std::uint64_t listed = 0;
        for (const KaBody* body : bodies)
            if (body) listed += body->*count;
        if (ktTaskPoolSize() > 1 && listed <= maxClaims) {
            markOnTasks(bodies, list, count);
        } else {
            markInOrder(bodies, list, count);
        }
    }

    // The entries of the body's list, in order, whose elements are copied
    // rather than moved: those that are not the other model's or that its
    // lists name more than once. Null when there are none.
    [[nodiscard]] const std::vector<std::uint64_t>* copiedEntries(const KaBody& body) const {
        auto found = copiedEntries_.find(&body);
        return found == copiedEntries_.end() ? nullptr : &found->second;
    }

    // Takes the moved elements (body ids no longer marked) out of the
    // vector and gives the others back their body ids. Each piece of the
    // vector keeps its own at its front first; the pieces then close up.
    void release() {
        const std::size_t size = owned_.size();
        const std::size_t pieces = (size + pieceEntries - 1) / pieceEntries;
        std::vector<std::size_t> kept(pieces, 0);
        ktParallelFor(pieces, [&](std::size_t p) {
            const std::size_t begin = p * pieceEntries;
            const std::size_t end = std::min<std::size_t>(size, begin + pieceEntries);
            std::size_t next = begin;
            for (std::size_t i = begin; i < end; ++i) {
                Element* element = owned_[i];
                if (element && !isMarked(element->bodyId)) continue;
                if (element) element->bodyId = savedIds_[i];
                owned_[next++] = element;
            }
            kept[p] = next - begin;
        });
        std::size_t next = 0;
        for (std::size_t p = 0; p < pieces; ++p) {
            const auto begin = owned_.begin() + static_cast<std::ptrdiff_t>(p * pieceEntries);
            if (next != p * pieceEntries)
                std::copy(begin, begin + static_cast<std::ptrdiff_t>(kept[p]),
                          owned_.begin() + static_cast<std::ptrdiff_t>(next));
            next += kept[p];
        }
        owned_.resize(next);
    }

private:
    static constexpr int ownedMark = INT_MIN;
    static constexpr int listedOnceMark = INT_MIN + 1;
    static constexpr int listedMoreMark = INT_MIN + 2;
    // Claims follow the marks and stay below 0, below every body id.
    static constexpr int firstClaim = INT_MIN + 3;
    static constexpr std::uint64_t maxClaims = static_cast<std::uint64_t>(-1LL - firstClaim) + 1;

    [[nodiscard]] bool isMarked(int bodyId) const { return bodyId >= ownedMark && bodyId < markEnd_; }
    [[nodiscard]] bool isClaim(int bodyId) const { return bodyId >= firstClaim && bodyId < markEnd_; }

    // The marks one entry after the other. The entries that are copied are
    // noted on the way, so that the combine need not look at the elements
    // again to tell them; an entry seen first cannot know that a later one
    // names its element too, so when one does, the notes are taken again
    // from the final marks.
    void markInOrder(const KtDArray<KaBody*>& bodies, std::vector<Element*> KaBody::*list,
                     std::uint64_t KaBody::*count) {
        for (std::size_t i = 0; i < owned_.size(); ++i) {
            Element* element = owned_[i];
            savedIds_[i] = element ? element->bodyId : 0;
            if (element) element->bodyId = ownedMark;
        }
        bool listedMore = false;
        for (const KaBody* body : bodies) {
            if (!body) continue;
            const std::vector<Element*>& entries = body->*list;
            for (std::uint64_t i = 0; i < body->*count; ++i) {
                Element* element = entries[i];
                if (!element) continue;
                if (element->bodyId == ownedMark) {
                    element->bodyId = listedOnceMark;
                    continue;
                }
                if (element->bodyId == listedOnceMark) {
                    element->bodyId = listedMoreMark;
                    listedMore = true;
                }
                copiedEntries_[body].push_back(i);
            }
        }
        if (!listedMore) return;
        copiedEntries_.clear();
        for (const KaBody* body : bodies) {
            if (!body) continue;
            const std::vector<Element*>& entries = body->*list;
            for (std::uint64_t i = 0; i < body->*count; ++i)
                if (entries[i] && entries[i]->bodyId != listedOnceMark) copiedEntries_[body].push_back(i);
        }
    }

    // The same marks on the pool: the owned mark, the claims, then the
    // entries whose claim did not stay. An element that one of those names
    // is listed more than once, so every entry of it is copied.
    void markOnTasks(const KtDArray<KaBody*>& bodies, std::vector<Element*> KaBody::*list,
                     std::uint64_t KaBody::*count) {
        const std::size_t size = owned_.size();
        ktParallelFor((size + pieceEntries - 1) / pieceEntries, [&](std::size_t p) {
            const std::size_t end = std::min<std::size_t>(size, (p + 1) * pieceEntries);
            for (std::size_t i = p * pieceEntries; i < end; ++i) {
                Element* element = owned_[i];
                savedIds_[i] = element ? element->bodyId : 0;
                if (element) element->bodyId = ownedMark;
            }
        });

        struct Piece {
            const KaBody* body;
            std::uint64_t begin;
            std::uint64_t end;
            int claim;  // the claim of entry begin; entry i claims claim + (i - begin)
            std::vector<std::uint64_t> copied;
            std::vector<const Element*> shared;
        };
        std::vector<Piece> pieces;
        std::int64_t claim = firstClaim;
        for (const KaBody* body : bodies) {
            if (!body) continue;
            for (std::uint64_t begin = 0; begin < body->*count; begin += pieceEntries) {
                const std::uint64_t end = std::min(body->*count, begin + pieceEntries);
                pieces.push_back({body, begin, end, static_cast<int>(claim), {}, {}});
                claim += static_cast<std::int64_t>(end - begin);
            }
        }
        markEnd_ = static_cast<int>(claim);

        ktParallelFor(pieces.size(), [&](std::size_t p) {
            const Piece& piece = pieces[p];
            const std::vector<Element*>& entries = piece.body->*list;
            for (std::uint64_t i = piece.begin; i < piece.end; ++i) {
                if (!entries[i]) continue;
                std::atomic_ref<int> mark(entries[i]->bodyId);
                const int seen = mark.load(std::memory_order_relaxed);
                if (seen == ownedMark || isClaim(seen))
                    mark.store(piece.claim + static_cast<int>(i - piece.begin), std::memory_order_relaxed);
            }
        });
        ktParallelFor(pieces.size(), [&](std::size_t p) {
            Piece& piece = pieces[p];
            const std::vector<Element*>& entries = piece.body->*list;
            for (std::uint64_t i = piece.begin; i < piece.end; ++i) {
                if (!entries[i]) continue;
                const int seen = std::atomic_ref<int>(entries[i]->bodyId).load(std::memory_order_relaxed);
                if (seen == piece.claim + static_cast<int>(i - piece.begin)) continue;
                piece.copied.push_back(i);
                if (isClaim(seen)) piece.shared.push_back(entries[i]);
            }
        });

        std::unordered_set<const Element*> shared;
        for (const Piece& piece : pieces) shared.insert(piece.shared.begin(), piece.shared.end());
        if (!shared.empty()) {
            ktParallelFor(pieces.size(), [&](std::size_t p) {
                Piece& piece = pieces[p];
                const std::vector<Element*>& entries = piece.body->*list;
                piece.copied.clear();
                for (std::uint64_t i = piece.begin; i < piece.end; ++i) {
                    if (!entries[i]) continue;
                    const int seen = std::atomic_ref<int>(entries[i]->bodyId).load(std::memory_order_relaxed);
                    if (seen != piece.claim + static_cast<int>(i - piece.begin) || shared.count(entries[i]) != 0)
                        piece.copied.push_back(i);
                }
            });
        }
        for (const Piece& piece : pieces) {
            if (piece.copied.empty()) continue;
            std::vector<std::uint64_t>& copied = copiedEntries_[piece.body];
            copied.insert(copied.end(), piece.copied.begin(), piece.copied.end());
        }
    }

    std::vector<Element*>& owned_;
    std::unique_ptr<int[]> savedIds_;  // by position in owned_
    int markEnd_ = firstClaim;         // the marks are the body ids from ownedMark up to here
    std::unordered_map<const KaBody*, std::vector<std::uint64_t>> copiedEntries_;
};

// The four kinds a moving combine takes over; bones, lines and flexible
// polygons are copied or stay behind as in the copying form.
struct MovableModelElements {
    explicit MovableModelElements(KaModel& other)
        : polygons(movableOf(other, kaPolygonKind)),
          texturedPolygons(movableOf(other, kaTexturedPolygonKind)),
          triangleMeshes(movableOf(other, kaTriangleMeshKind)),
          texturedTriangleMeshes(movableOf(other, kaTexturedTriangleMeshKind)) {}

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

private:
    template <class Element>
    static MovableElements<Element> movableOf(KaModel& other, const KaElementKind<Element>& kind) {
        return MovableElements<Element>(other.*kind.elements, other.bodies, kind.list, kind.count);
    }
};

// What joins an added body of one kind, as the walk leaves it for the
// element work: the first limit entries of the other body's list, each one
// either the copy the walk made of it or, in a moving run, the element
// itself.
template <class Element>
struct JoiningList {
    const std::vector<Element*>* entries = nullptr;
    std::vector<Element*>* movedFrom = nullptr;  // a moving run: the same list, whose moved entries become null
    std::uint64_t limit = 0;
    std::vector<std::pair<std::uint64_t, Element*>> copies;  // by entry, in entry order
    std::size_t firstSlot = 0;                              // in the model's vector
    std::size_t endSlot = 0;
};

// A body the walk added, with what joins it.
struct JoiningBody {
    KaBody* added = nullptr;
    JoiningList<KaPolygon> polygons;
    JoiningList<KaTexturedPolygon> texturedPolygons;
    JoiningList<KaTriangleMesh> triangleMeshes;
    JoiningList<KaTexturedTriangleMesh> texturedTriangleMeshes;
};

// One kind of element in a combine run: the model's kind (the body's list
// and its count, the model's vector, the body's append), and the kind's
// marks and joins.
template <class Element>
struct ElementKind : KaElementKind<Element> {
    MovableElements<Element> MovableModelElements::*movable;
    JoiningList<Element> JoiningBody::*joins;
};

// The kinds a combine run joins, in the order it joins them.
constexpr std::tuple combinedKinds{
    ElementKind<KaPolygon>{kaPolygonKind, &MovableModelElements::polygons, &JoiningBody::polygons},
    ElementKind<KaTexturedPolygon>{kaTexturedPolygonKind, &MovableModelElements::texturedPolygons,
                                   &JoiningBody::texturedPolygons},
    ElementKind<KaTriangleMesh>{kaTriangleMeshKind, &MovableModelElements::triangleMeshes,
                                &JoiningBody::triangleMeshes},
    ElementKind<KaTexturedTriangleMesh>{kaTexturedTriangleMeshKind, &MovableModelElements::texturedTriangleMeshes,
                                        &JoiningBody::texturedTriangleMeshes}};

// One combine run over bodies of another model: it is given which body names
// this model holds, so that each name test is a lookup instead of a walk over
// the body table. With movable elements it moves those instead of copying
// them, out of a subtree handed as bodies that may change.
//
// The run is in two steps. The walk, on the calling thread, decides what a
// run one element at a time would give: which bodies are added, in which
// order, where an error stops it, and which elements are copied (it makes
// the copies, since a copy shares its strings with the original). The
// element work then puts the elements into the model's vectors and the
// bodies' lists in that order and finishes each one (body id, material,
// flex2 targets) on the task pool: each element belongs to one task, and no
// task copies a string.
class BodyCombiner {
public:
    // names holds the key of every body name of the model (bodyNameKeys)
    // and takes those of the bodies added.
    BodyCombiner(KaModel& model, std::unordered_set<std::string>& names, int bodyIdOffset, const char* suffix,
                 const MaterialRemap& materialRemap, MovableModelElements* movable = nullptr)
        : model_(model),
          bodyIdOffset_(bodyIdOffset),
          suffix_(suffix ? suffix : ""),
          materialRemap_(materialRemap),
          movable_(movable),
          names_(names) {}

    // The body and everything below it, parents before children, depth first
    // in child order. Every body added is trimmed once at the end, whether
    // the walk ran through or stopped at an error. Elements move only out of
    // bodies handed as ones that may change (Body not const).
    template <class Body>
    void combineSubtree(Body* top) {
        walkSubtree(top);
        if (ktTaskPoolSize() == 1) {
            for (JoiningBody& body : joining_) {
                kaForEachKind(combinedKinds, [&](const auto& kind) { joinInOrder(body, kind); });
                body.added->trim();
            }
            return;
        }
        kaForEachKind(combinedKinds, [this](const auto& kind) { this->joinElements(kind); });
        ktParallelFor(joining_.size(), [this](std::size_t i) {
            JoiningBody& body = joining_[i];
            kaForEachKind(combinedKinds, [&](const auto& kind) { appendToBody(body, kind); });
            body.added->trim();
        });
    }

private:
    // The walk of combineSubtree. It stops where a recursive walk would:
    // after the body or subtree whose step left an error as the newest
    // message. A body reached a second time would be added again, which
    // fails on its taken id; the root adds nothing, so there it is the
    // root's first child that fails.
    template <class Body>
    void walkSubtree(Body* top) {
        kaWalkSubtreeInTurn(
            top, std::monostate(),
            [this](Body& body, std::monostate) -> std::optional<std::monostate> {
                if (!combineOne(&body, changeable(body))) return std::nullopt;
                return std::monostate();
            },
            [] { return ktErrorPending(); }, [this](Body& again) { return !combineAgain(again); });
    }

    static KaBody* changeable(KaBody& body) { return &body; }
    static KaBody* changeable(const KaBody&) { return nullptr; }

    // The step for a body that the walk reached before: false, with the
    // error that adding it again gives.
    template <class Body>
    bool combineAgain(Body& body) {
        if (body.id() != 0) return combineOne(&body, changeable(body));
        for (int i = 0; i < body.numChildren(); ++i)
            if (auto* child = static_cast<Body*>(body.child(i))) return combineOne(child, changeable(*child));
        return true;
    }

    // The body itself, without its children: the checks, the new body and the
    // copies of its elements. False when an error stops the walk here.
    // movingFrom is the body itself where its elements may move, else null.
    bool combineOne(const KaBody* body, KaBody* movingFrom) {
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
        if (suffix_.length() != 0 && kaIsReservedBodyName(newName)) {
            ktReportErrorStr("Using the specified body suffix (" + suffix_ + ") would result in the reserved body name (" +
                             newName + ").");
            return false;
        }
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
        names_.insert(kaMergeNameKey(newName));
        joining_.emplace_back();
        joining_.back().added = added;
        return copyElements(*body, movingFrom, joining_.back());
    }

    // Bones, polygons, textured polygons, triangle meshes and textured
    // triangle meshes, each kind in list order; lines and flexible polygons
    // are not copied. Each copy gets the new body id and its material in this
    // model; its flex2 targets are raised by the offset. The bones are copied
    // and added at once; of the other kinds the walk makes the copies and
    // notes what joins, and the element work adds them. The added body's
    // lists stay untrimmed, as the single-element copies would leave them
    // before their trim: combineSubtree trims each added body once.
    bool copyElements(const KaBody& body, KaBody* movingFrom, JoiningBody& joining) {
        KaBody& added = *joining.added;
        const int newId = added.id();
        for (std::uint64_t i = 0; i < body.boneCount; ++i) {
            const KaBone* bone = body.boneList[i];
            if (!bone) continue;
            KaBone* copy = newCopy(*bone);
            if (!copy) return false;
            copy->bodyId = newId;
            copy->materialId = materialRemap_(bone->materialId);
            model_.bones.push_back(copy);
            added.addBone(copy);
        }
        return !kaAnyKind(combinedKinds,
                          [&](const auto& kind) { return !copyList(body, movingFrom, kind, joining); });
    }

    // Notes the first count entries of a body list to join the added body and
    // copies those that are not null, in order; false when a copy could not
    // be made, and then only the entries before it join. A moving run copies
    // only the entries that cannot move.
    template <class Element>
    bool copyList(const KaBody& body, KaBody* movingFrom, const ElementKind<Element>& kind, JoiningBody& joining) {
        const std::vector<Element*>& list = body.*kind.list;
        const std::uint64_t count = body.*kind.count;
        JoiningList<Element>& joins = joining.*kind.joins;
        joins.entries = &list;
        joins.limit = count;
        auto copyEntry = [&](std::uint64_t i) {
            Element* copy = newCopy(*list[i]);
            if (!copy) {
                joins.limit = i;
                return false;
            }
            joins.copies.emplace_back(i, copy);
            return true;
        };
        if (!movable_ || !movingFrom) {
            for (std::uint64_t i = 0; i < count; ++i)
                if (list[i] && !copyEntry(i)) return false;
            return true;
        }
        joins.movedFrom = &(movingFrom->*kind.list);
        const std::vector<std::uint64_t>* copied = (movable_->*kind.movable).copiedEntries(body);
        if (!copied) return true;
        for (std::uint64_t i : *copied)
            if (!copyEntry(i)) return false;
        return true;
    }

    // A heap copy of the element, or null with the allocation error reported.
    template <class Element>
    static Element* newCopy(const Element& element) {
        auto* copy = new (std::nothrow) Element(element);
        if (!copy) ktReportError("Memory allocation error.");
        return copy;
    }

    // The element work of one kind for one body on a single thread: each
    // joining element takes its place at the end of the model's vector and
    // of the body's list and is finished, in one pass.
    template <class Element>
    void joinInOrder(JoiningBody& body, const ElementKind<Element>& kind) {
        JoiningList<Element>& joins = body.*kind.joins;
        if (joins.limit == 0) return;
        std::vector<Element*>& elements = model_.*kind.elements;
        const int newId = body.added->id();
        forEachJoining(joins, 0, joins.limit, [&](std::uint64_t i, Element& element, bool moves) {
            elements.push_back(&element);
            (body.added->*kind.addToBody)(&element);
            if (moves) (*joins.movedFrom)[i] = nullptr;
            finishCopy(element, newId);
        });
    }

    // The element work of one kind on the pool: the joining entries of every
    // added body, in the walk's order, fill the new end of the model's
    // vector, each one finished. The entries are cut into pieces that the
    // pool's tasks take; the pieces are counted first, so that each knows
    // its slots.
    template <class Element>
    void joinElements(const ElementKind<Element>& kind) {
        struct Piece {
            JoiningList<Element>* joins;
            int newId;
            std::uint64_t begin;
            std::uint64_t end;
            std::size_t firstSlot;
        };
        std::vector<Piece> pieces;
        for (JoiningBody& body : joining_) {
            JoiningList<Element>& joins = body.*kind.joins;
            for (std::uint64_t begin = 0; begin < joins.limit; begin += pieceEntries)
                pieces.push_back({&joins, body.added->id(), begin, std::min(joins.limit, begin + pieceEntries), 0});
        }
        std::vector<std::size_t> joined(pieces.size(), 0);
        ktParallelFor(pieces.size(), [&](std::size_t p) {
            const std::vector<Element*>& entries = *pieces[p].joins->entries;
            std::size_t n = 0;
            for (std::uint64_t i = pieces[p].begin; i < pieces[p].end; ++i)
                if (entries[i]) ++n;
            joined[p] = n;
        });

        std::vector<Element*>& elements = model_.*kind.elements;
        std::size_t slot = elements.size();
        std::size_t p = 0;
        for (JoiningBody& body : joining_) {
            JoiningList<Element>& joins = body.*kind.joins;
            joins.firstSlot = slot;
            for (; p < pieces.size() && pieces[p].joins == &joins; ++p) {
                pieces[p].firstSlot = slot;
                slot += joined[p];
            }
            joins.endSlot = slot;
        }
        // The vector grows on one thread while the others finish the
        // elements (the growth touches each of its new pages, the finishing
        // each element); the slots are filled after.
        KtTaskGroup growing;
        growing.run([&elements, slot] { elements.resize(slot, nullptr); });
        try {
            ktParallelFor(pieces.size(), [&](std::size_t p) {
                const Piece& piece = pieces[p];
                forEachJoining(*piece.joins, piece.begin, piece.end,
                               [&](std::uint64_t, Element& element, bool) { finishCopy(element, piece.newId); });
            });
        } catch (...) {
            // The growth is waited for before the group goes: its destructor
            // could not pass on what the growth threw, which the wait throws
            // in place of this.
            growing.wait();
            throw;
        }
        growing.wait();
        ktParallelFor(pieces.size(), [&](std::size_t p) {
            const Piece& piece = pieces[p];
            // No other entry names a moved element.
            std::vector<Element*>* movedFrom = piece.joins->movedFrom;
            std::size_t next = piece.firstSlot;
            forEachJoining(*piece.joins, piece.begin, piece.end, [&](std::uint64_t i, Element& element, bool moves) {
                elements[next++] = &element;
                if (moves) (*movedFrom)[i] = nullptr;
            });
        });
    }

    // Calls visit(i, element, moves) for each entry i from begin to end that
    // is not null, with the copy the walk made of it or, when it has none,
    // the element itself (moves true).
    template <class Element, class Visit>
    static void forEachJoining(const JoiningList<Element>& joins, std::uint64_t begin, std::uint64_t end,
                               Visit visit) {
        auto copy = std::lower_bound(joins.copies.begin(), joins.copies.end(), begin,
                                     [](const auto& entry, std::uint64_t i) { return entry.first < i; });
        for (std::uint64_t i = begin; i < end; ++i) {
            Element* source = (*joins.entries)[i];
            if (!source) continue;
            if (copy != joins.copies.end() && copy->first == i) {
                visit(i, *(copy++)->second, false);
            } else {
                visit(i, *source, true);
            }
        }
    }

    // The body's joining elements of one kind, from its slots of the
    // model's vector, enter its list in order.
    template <class Element>
    void appendToBody(JoiningBody& body, const ElementKind<Element>& kind) {
        const JoiningList<Element>& joins = body.*kind.joins;
        const std::vector<Element*>& elements = model_.*kind.elements;
        for (std::size_t slot = joins.firstSlot; slot < joins.endSlot; ++slot)
            (body.added->*kind.addToBody)(elements[slot]);
    }

    // The body id is set as a field: a mesh's setBodyId would also move the
    // flex2 targets that name the old id, and each target is to be raised
    // exactly once.
    template <class Element>
    void finishCopy(Element& copy, int newId) const {
        copy.bodyId = newId;
        copy.materialId = materialRemap_(copy.materialId);
        raiseFlex2Targets(copy.vertices, bodyIdOffset_);
    }

    KaModel& model_;
    const int bodyIdOffset_;
    const KtStr suffix_;
    const MaterialRemap& materialRemap_;
    MovableModelElements* movable_;  // null: copy
    std::unordered_set<std::string>& names_;
    std::vector<JoiningBody> joining_;  // the bodies added so far, in order, to be joined and trimmed
};

// The key of every body name of the model.
std::unordered_set<std::string> bodyNameKeys(const KaModel& model) {
    std::unordered_set<std::string> names;
    for (const KaBody* body : model.bodies)
        if (body && !body->bodyName.isNull()) names.insert(kaMergeNameKey(body->bodyName));
    return names;
}

// The names of a model's materials while copies of incoming materials are
// added, and the name each copy takes.
class MaterialNames {
public:
    explicit MaterialNames(const KtList<KaMaterial*>& materials) {
        for (const KaMaterial* material : KtListRange(materials))
            if (material && !material->name.isNull()) add(material->name);
    }

    void add(const KtStr& name) { names_.insert(kaMergeNameKey(name)); }

    // The name a copy of an incoming material takes: the suffix when the
    // name is taken, then "_2", "_3" and so on after that same base until
    // the name is free. The copy takes the name at once.
    KtStr freeName(const KtStr& name, const char* suffix) {
        KtStr base = name.isNull() ? KtStr("") : name;
        if (suffix && taken(base)) base = base + suffix;
        if (!taken(base)) return base;
        return numbers_.next(base, [this](const KtStr& candidate) { return taken(candidate); });
    }

private:
    [[nodiscard]] bool taken(const KtStr& name) const { return names_.count(kaMergeNameKey(name)) != 0; }

    std::unordered_set<std::string> names_;
    KaNumberedMergeNames numbers_;
};

}  // namespace

// What a merge needs to know of the model, kept true by the merges.
struct KaModelCombiner::Tables {
    explicit Tables(const KaModel& model)
        : bodyNames(bodyNameKeys(model)),
          equalMaterials(true),
          materialNames(model.materials),
          highestMaterialId(model.highestMaterialId()) {
        equalMaterials.addAll(model.materials);
        for (KaMDSliderGroup* group : KtListRange(model.sliderGroups))
            if (group) groupsByName.try_emplace(kaMergeNameKey(group->name), *group);
    }

    std::unordered_set<std::string> bodyNames;
    KaEqualMaterialIndex equalMaterials;
    MaterialNames materialNames;
    int highestMaterialId;
    // The first group of each name, which groups of that name merge into.
    std::unordered_map<std::string, KaMDSliderGroupMerge> groupsByName;
};

namespace {

// A merge in both forms: with movable elements, those of a changeable other
// model (Model not const) move.
template <class Model>
void combineModels(KaModel& model, KaModelCombiner::Tables& tables, Model& other, int bodyIdOffset,
                   const char* suffix, MovableModelElements* movable) {
    std::size_t materials = 0;
    for (const KaMaterial* incoming : KtListRange(other.materials))
        if (incoming) ++materials;
    // The id in this model that stands for each of the other's material ids.
    MaterialRemap materialRemap(other.highestMaterialId(), materials);

    for (const KaMaterial* incoming : KtListRange(other.materials)) {
        if (!incoming) continue;
        // Only the first equal material counts, and only under the same name.
        const KaMaterial* equal = tables.equalMaterials.findEqual(*incoming);
        if (equal && equal->name == incoming->name) {
            materialRemap.set(incoming->id, equal->id);
            continue;
        }
        KaMaterial copy(*incoming);
        copy.id = tables.highestMaterialId + 1;
        copy.name = tables.materialNames.freeName(incoming->name, suffix);
        const KaMaterial* added = model.addMaterialCopy(copy);
        if (!added) return;
        materialRemap.set(incoming->id, added->id);
        tables.highestMaterialId = std::max(tables.highestMaterialId, added->id);
        tables.equalMaterials.add(added);
        tables.materialNames.add(added->name);
    }

    if (other.bodies.count > 0 && other.bodies.data[0]) {
        BodyCombiner combiner(model, tables.bodyNames, bodyIdOffset, suffix, materialRemap, movable);
        using Body = std::conditional_t<std::is_const_v<Model>, const KaBody, KaBody>;
        Body* root = other.bodies.data[0];
        combiner.combineSubtree(root);
        if (ktErrorPending()) return;
    }

    // A group whose name this model has already gets the sliders it lacks;
    // blend effects name their group and slider by text, so they keep working.
    for (const KaMDSliderGroup* incoming : KtListRange(other.sliderGroups)) {
        if (!incoming) continue;
        auto found = tables.groupsByName.find(kaMergeNameKey(incoming->name));
        if (found != tables.groupsByName.end()) {
            found->second.merge(*incoming);
            continue;
        }
        auto* copy = new KaMDSliderGroup(*incoming);
        model.sliderGroups.append(copy);
        tables.groupsByName.try_emplace(kaMergeNameKey(copy->name), *copy);
    }
}

}  // namespace

KaModelCombiner::KaModelCombiner(KaModel& model) : model_(model), tables_(std::make_unique<Tables>(model)) {}

KaModelCombiner::~KaModelCombiner() {
    for (auto& [name, group] : tables_->groupsByName) group.finish();
}

void KaModelCombiner::combine(const KaModel& other, int bodyIdOffset, const char* suffix) {
    combineModels(model_, *tables_, other, bodyIdOffset, suffix, nullptr);
}

void KaModelCombiner::combine(KaModel&& other, int bodyIdOffset, const char* suffix) {
    MovableModelElements movable(other);
    combineModels(model_, *tables_, other, bodyIdOffset, suffix, &movable);
    movable.release();
}

void KaModel::combine(const KaModel& other, int bodyIdOffset, const char* suffix) {
    KaModelCombiner(*this).combine(other, bodyIdOffset, suffix);
}

void KaModel::combine(KaModel&& other, int bodyIdOffset, const char* suffix) {
    KaModelCombiner(*this).combine(std::move(other), bodyIdOffset, suffix);
}

void KaModel::combineBody(const KaBody* body, int bodyIdOffset, const char* suffix, KtArray<int>& materialRemap) {
    if (!body) return;
    std::unordered_set<std::string> names = bodyNameKeys(*this);
    const MaterialRemap remap(materialRemap);
    BodyCombiner combiner(*this, names, bodyIdOffset, suffix, remap);
    combiner.combineSubtree(body);
}
