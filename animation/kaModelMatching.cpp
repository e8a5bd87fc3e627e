#include "animation/kaModelMatching.h"

#include "animation/KaBodyMapWrapper.h"
#include "animation/KaBodySubtreePrivate.h"
#include "animation/KaMapping.h"
#include "animation/KaUnlockedBodyMap.h"
#include "math/ktMat4.h"
#include "model/KaBody.h"
#include "model/KaModel.h"
#include "model/kaBodyWalks.h"

#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

const KaUnlockedBodyMap* bodyMapOf(const KaGenericBody& body, const KaMapping& mapping) {
    return mapping.findBodyMap(body.id());
}

bool isDriven(const KaGenericBody& body, const KaMapping& mapping) {
    const KaUnlockedBodyMap* map = bodyMapOf(body, mapping);
    return map && (map->hasDrivenRotation() || map->hasDrivenTranslation());
}

// The name a body is keyed by in a body-name map.
KtStr nameKey(const KaGenericBody& body) {
    const KtStr* name = body.name();
    return (!name || name->isNull()) ? KtStr("") : *name;
}

// Whether the n floats that extract takes out of each body's own rest frame
// differ by at most the tolerance, element by element.
template <int n, class Extract>
bool sameRestPart(const KaGenericBody* a, const KaGenericBody* b, Extract extract) {
    if (!a || !b) return false;
    KtCoordSystem frameA;
    KtCoordSystem frameB;
    a->getCoordSystem(&frameA);
    b->getCoordSystem(&frameB);
    float partA[n];
    float partB[n];
    extract(frameA, partA);
    extract(frameB, partB);
    for (int i = 0; i < n; ++i) {
        const float difference = partA[i] - partB[i];
        if (std::fabs(static_cast<double>(difference)) > kaRestFrameTolerance) return false;
    }
    return true;
}

// A key that body maps which KaUnlockedBodyMap::equals finds equal share:
// it mixes everything equals compares except the floats (0 and -0 are
// equal), so equal maps always have one key and unequal ones seldom do. A
// body without a body map has the key 0, which no map has.
std::size_t mapKeyOf(const KaUnlockedBodyMap* map) {
    if (!map) return 0;
    std::size_t key = static_cast<std::size_t>(map->count);
    const auto mix = [&key](std::size_t value) { key = key * 1000003u ^ value; };
    for (const KaUnlockedTransform* t : *map) {
        if (!t) {
            mix(0x9e3779b9u);
            continue;
        }
        mix(static_cast<std::size_t>(t->type));
        mix(static_cast<std::size_t>(t->axis));
        if (t->isSimple()) {
            mix(static_cast<std::size_t>(t->simpleVariableId()));
        } else if (const KaSysVarComb* sum = t->combination()) {
            mix(static_cast<std::size_t>(sum->termCount()));
            for (int id : sum->variableIds) mix(static_cast<std::size_t>(id));
        }
    }
    mix(static_cast<std::size_t>(map->attributes.count));
    for (const KaBodyMapAttribute& attribute : map->attributes) {
        mix(static_cast<std::size_t>(attribute.variableId));
        mix(attribute.name.isNull() ? 0x85ebca6bu : std::hash<std::string_view>{}(attribute.name.c_str()));
    }
    return key * 2 + 1;
}

// One side of a match: the subtree's bodies, each with its body map and
// whether some body below it is driven, and its children grouped by the
// keys of their body maps.
struct MatchTree {
    struct Node {
        const KaBodyObj* body = nullptr;
        const KaUnlockedBodyMap* bodyMap = nullptr;
        std::vector<int> children;
        bool drivenBelow = false;
        std::size_t mapKey = 0;
        // The positions among children of the children of each map key, in
        // child order.
        std::unordered_map<std::size_t, std::vector<std::size_t>> childrenByMapKey;

        // The positions of the children whose map key is key; null for none.
        [[nodiscard]] const std::vector<std::size_t>* childrenWithMapKey(std::size_t key) const {
            const auto found = childrenByMapKey.find(key);
            return found == childrenByMapKey.end() ? nullptr : &found->second;
        }
    };
    std::vector<Node> nodes;

    MatchTree(const KaBodyObj* top, const KaMapping& mapping) {
        KaBodySubtree subtree(top);
        nodes.reserve(subtree.nodes.size());
        for (KaBodySubtree::Node& laid : subtree.nodes) {
            const KaUnlockedBodyMap* map = laid.body ? bodyMapOf(*laid.body, mapping) : nullptr;
            nodes.push_back(Node{laid.body, map, std::move(laid.children), false, mapKeyOf(map), {}});
        }
        for (Node& node : nodes)
            for (std::size_t position = 0; position < node.children.size(); ++position)
                node.childrenByMapKey[nodes[node.children[position]].mapKey].push_back(position);
        // Children stand after their parents, so one backward pass answers
        // every "is something below driven" of the match.
        for (std::size_t i = nodes.size(); i-- > 0;) {
            for (const int child : nodes[i].children) {
                const Node& node = nodes[child];
                if (node.drivenBelow || (node.bodyMap && (node.bodyMap->hasDrivenRotation() ||
                                                          node.bodyMap->hasDrivenTranslation()))) {
                    nodes[i].drivenBelow = true;
                    break;
                }
            }
        }
    }
};

// kaMatchBodies over two trees. The rule is recursive (a child is a candidate
// only when its subtree matches); it keeps its own stack of pending pairs so
// that a deep chain cannot exhaust the call stack.
class Matcher {
public:
    Matcher(const MatchTree& a, const MatchTree& b, const KaMapping& mappingA, const KaMapping& mappingB,
            KaBodyNameMap& names, bool freeTranslations)
        : a_(a), b_(b), mappingA_(mappingA), mappingB_(mappingB), names_(names), free_(freeTranslations) {}

    bool run() {
        if (const std::optional<bool> decided = enter(0, 0)) return *decided;
        while (true) {
            std::optional<bool> decided = advance();
            // A decided pair is the answer for the candidate its parent
            // pair is looking at.
            while (decided) {
                pending_.pop_back();
                if (pending_.empty()) return *decided;
                Pair& parent = pending_.back();
                if (!takeAnswer(parent, *decided)) {
                    decided = false;
                    continue;
                }
                ++parent.s;
                decided.reset();
            }
        }
    }

private:
    // A pair of bodies being matched: child p of a's body is looking for
    // its counterpart among the children of b's body. Only children whose
    // body maps may equal its own can correspond to it, so it looks at the
    // children of its map key alone, in child order: at the s-th of them,
    // which stands at position at among the children.
    struct Pair {
        int a = 0;
        int b = 0;
        std::vector<char> claimed;
        std::size_t p = 0;
        std::size_t s = 0;
        std::size_t at = 0;
        int candidates = 0;
        // Positions among the children of b's body: the last candidate and
        // the one bearing the name of a's child.
        int last = -1;
        int named = -1;
    };

    // The answer for a pair that needs no look at the children pairs, or a
    // new pending pair (and no answer).
    std::optional<bool> enter(int a, int b) {
        const MatchTree::Node& nodeA = a_.nodes[a];
        const MatchTree::Node& nodeB = b_.nodes[b];
        if (!nodeA.drivenBelow && !nodeB.drivenBelow) return true;
        if (nodeA.children.size() != nodeB.children.size()) return false;
        if (nodeA.children.empty()) return true;
        Pair pair;
        pair.a = a;
        pair.b = b;
        pair.claimed.assign(nodeB.children.size(), 0);
        pending_.push_back(std::move(pair));
        return std::nullopt;
    }

    // The tests that come before a candidate's subtree is matched.
    bool mayCorrespond(int p, int s) const {
        const MatchTree::Node& nodeP = a_.nodes[p];
        const MatchTree::Node& nodeS = b_.nodes[s];
        if (nodeP.bodyMap || nodeS.bodyMap) {
            if (!nodeP.bodyMap || !nodeS.bodyMap) return false;
            const KaReadOnlyBodyMapWrapper viewP(nodeP.bodyMap, mappingA_.lockedVariables);
            const KaReadOnlyBodyMapWrapper viewS(nodeS.bodyMap, mappingB_.lockedVariables);
            if (!viewP.sameLockedVariables(viewS) || !nodeP.bodyMap->equals(*nodeS.bodyMap)) return false;
        }
        if (!kaSameRestRotation(nodeP.body, nodeS.body)) return false;
        const bool translationFree = free_ && nodeP.bodyMap && nodeP.bodyMap->hasDrivenTranslation();
        return translationFree || kaSameRestTranslation(nodeP.body, nodeS.body);
    }

    // Counts the child at pair.s as a candidate when its subtree matched;
    // false when it is a second candidate bearing the name of a's child,
    // which ends the pair's match.
    bool takeAnswer(Pair& pair, bool matched) {
        if (!matched) return true;
        const int p = a_.nodes[pair.a].children[pair.p];
        const int s = b_.nodes[pair.b].children[pair.at];
        ++pair.candidates;
        pair.last = static_cast<int>(pair.at);
        if (nameKey(*a_.nodes[p].body) == nameKey(*b_.nodes[s].body)) {
            if (pair.named >= 0) return false;
            pair.named = static_cast<int>(pair.at);
        }
        return true;
    }

    // Chooses the counterpart of the child at pair.p and claims it; false
    // when there is none, or it is claimed already.
    bool choose(Pair& pair) {
        const int position = pair.candidates <= 1 ? pair.last : pair.named;
        if (position < 0) return false;
        const std::size_t index = static_cast<std::size_t>(position);
        if (pair.claimed[index]) return false;
        pair.claimed[index] = 1;
        const int p = a_.nodes[pair.a].children[pair.p];
        const int chosen = b_.nodes[pair.b].children[index];
        names_[nameKey(*a_.nodes[p].body)] = nameKey(*b_.nodes[chosen].body);
        return true;
    }

    // Walks the newest pending pair on until it needs the match of a pair of
    // children (pushed, no answer) or is decided (the answer).
    std::optional<bool> advance() {
        Pair& pair = pending_.back();
        const std::vector<int>& childrenA = a_.nodes[pair.a].children;
        const std::vector<int>& childrenB = b_.nodes[pair.b].children;
        while (pair.p < childrenA.size()) {
            const int p = childrenA[pair.p];
            const std::vector<std::size_t>* candidates = b_.nodes[pair.b].childrenWithMapKey(a_.nodes[p].mapKey);
            while (candidates && pair.s < candidates->size()) {
                pair.at = (*candidates)[pair.s];
                const int s = childrenB[pair.at];
                if (mayCorrespond(p, s)) {
                    const std::optional<bool> decided = enter(p, s);
                    // A pushed pair moves the stack: pair is not to be
                    // touched until it is on top again.
                    if (!decided) return std::nullopt;
                    if (!takeAnswer(pair, *decided)) return false;
                }
                ++pair.s;
            }
            if (!choose(pair)) return false;
            ++pair.p;
            pair.s = 0;
            pair.candidates = 0;
            pair.last = -1;
            pair.named = -1;
        }
        for (const char claimed : pair.claimed)
            if (!claimed) return false;
        return true;
    }

    const MatchTree& a_;
    const MatchTree& b_;
    const KaMapping& mappingA_;
    const KaMapping& mappingB_;
    KaBodyNameMap& names_;
    const bool free_;
    std::vector<Pair> pending_;
};

const KaBody* rootOf(const KaModel& model) { return model.isEmpty() ? nullptr : model.bodies.data[0]; }

}  // namespace

bool kaSameRestRotation(const KaGenericBody* a, const KaGenericBody* b) {
    return sameRestPart<9>(a, b, ktMat4GetRotation);
}

bool kaSameRestTranslation(const KaGenericBody* a, const KaGenericBody* b) {
    return sameRestPart<3>(a, b, ktMat4GetTranslation);
}

bool kaHasDrivenDescendant(const KaBodyObj* body, const KaMapping& mapping) {
    bool found = false;
    kaWalkSubtree(body, [&](const KaGenericBody& below) {
        if (&below != body && isDriven(below, mapping)) found = true;
    });
    return found;
}

void kaCollectDrivenBodiesBelow(KtList<KaBody*>& out, const KaBodyObj* body, const KaMapping& mapping) {
    kaWalkPrunedBelow(body, [&](KaBodyObj& below) {
        if (!isDriven(below, mapping)) return true;
        // Bodies of a model are model bodies.
        out.append(static_cast<KaBody*>(&below));
        return false;
    });
}

void kaCollectDrivenBodies(KtList<KaBody*>& out, const KaModel& model, const KaMapping& mapping) {
    kaCollectDrivenBodiesBelow(out, rootOf(model), mapping);
}

void kaDrivenChannels(KaUnlockedTransform* out[6], const KaUnlockedTransformList* list) {
    for (int code = 1; code <= 6; ++code) {
        KaUnlockedTransform* transform = list ? list->findByChannel(code) : nullptr;
        out[code - 1] = (transform && transform->isDriven()) ? transform : nullptr;
    }
}

bool kaMatchBodies(const KaBodyObj* a, const KaBodyObj* b, const KaMapping& mappingA, const KaMapping& mappingB,
                   KaBodyNameMap& names, bool freeTranslations) {
    const MatchTree treeA(a, mappingA);
    const MatchTree treeB(b, mappingB);
    return Matcher(treeA, treeB, mappingA, mappingB, names, freeTranslations).run();
}

bool kaMatchModels(const KaModel& a, const KaMapping& mappingA, const KaModel& b, const KaMapping& mappingB,
                   KaBodyNameMap* names, bool freeTranslations) {
    const KaBody* rootA = rootOf(a);
    const KaBody* rootB = rootOf(b);
    if (!rootA || !rootB) return false;
    if (!kaSameRestRotation(rootA, rootB) || !kaSameRestTranslation(rootA, rootB)) return false;
    KaBodyNameMap local;
    local[nameKey(*rootA)] = nameKey(*rootB);
    const bool matched = kaMatchBodies(rootA, rootB, mappingA, mappingB, local, freeTranslations);
    if (matched && names) *names = local;
    return matched;
}
