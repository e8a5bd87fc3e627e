#include "model/KaVertex.h"

#include "math/ktGeometry.h"
#include "model/kaDropMarkedPrivate.h"
#include "model/kaFlex2BodyIdsPrivate.h"
#include "model/kaLegacyNumbersPrivate.h"
#include "toolkit/messages/ktMessages.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

// Pushes a warning unless the newest message is an error (a warning must not
// hide an error from the caller's test) or is this same warning already, so
// that a model with many such vertices does not flood the list.
void warnOnce(const char* text) {
    const KtMessage* newest = ktGlobalMessages.head();
    if (newest && (newest->isError() || newest->text() == text)) return;
    ktReportWarningStr(text);
}

// Where the flex and flex2 effects of a vertex being read merge. Each merge
// goes into the vertex's first flex effect, or its first flex2 effect toward
// the same body, as addFlexEffect and addFlex2Effect find them by walking the
// effects; that walk is cheap for the few effects a vertex has, but a vertex
// of very many would cost their square. Past walkLimit effects the first of
// each kind is therefore kept in an index, built once from the effects and
// then kept up to date.
class EffectMerger {
public:
    explicit EffectMerger(KaVertex& vertex) : vertex_(vertex) {}

    // addFlexEffect and addFlex2Effect of the vertex, with their results.
    int addFlex(KaVertexFlexEffect* effect) {
        if (!indexReady()) return vertex_.addFlexEffect(effect);
        if (firstFlex_) {
            firstFlex_->weight += effect->weight;
            return 0;
        }
        firstFlex_ = effect;
        vertex_.addEffect(effect);
        return 1;
    }
    int addFlex2(KaVertexFlex2Effect* effect) {
        if (!indexReady()) return vertex_.addFlex2Effect(effect);
        auto [entry, firstTowardBody] = firstFlex2_.try_emplace(effect->bodyId, effect);
        if (!firstTowardBody) {
            entry->second->weight += effect->weight;
            return 0;
        }
        vertex_.addEffect(effect);
        return 1;
    }

private:
    static constexpr int walkLimit = 16;

    // Whether the index serves, made when the effects pass walkLimit.
    bool indexReady() {
        if (indexed_) return true;
        if (vertex_.effects.count < walkLimit) return false;
        for (Ka_VertexEffect* effect : vertex_.effects) {
            if (!effect) continue;
            if (effect->kind == Ka_VertexEffect::flexKind && !firstFlex_) {
                firstFlex_ = static_cast<KaVertexFlexEffect*>(effect);
            } else if (effect->kind == Ka_VertexEffect::flex2Kind) {
                auto* flex2 = static_cast<KaVertexFlex2Effect*>(effect);
                firstFlex2_.try_emplace(flex2->bodyId, flex2);
            }
        }
        indexed_ = true;
        return true;
    }

    KaVertex& vertex_;
    bool indexed_ = false;
    KaVertexFlexEffect* firstFlex_ = nullptr;
    std::unordered_map<int, KaVertexFlex2Effect*> firstFlex2_;  // the first toward each body
};

}  // namespace

KaVertex::KaVertex(const KaVertex& other) : KtPoint(other), effects(other.effects) {}

KaVertex& KaVertex::operator=(const KaVertex& other) {
    if (this == &other) return *this;
    setPosition(other);
    effects = other.effects;
    return *this;
}

KaVertex::~KaVertex() {
    x = y = z = 0;
    effects.deleteAll();
}

void KaVertex::setPosition(const KtPoint& p) {
    x = p.x;
    y = p.y;
    z = p.z;
}

void KaVertex::transform(const KtCoordSystem& m) {
    const float* e = m.m;
    float tx = x * e[0] + y * e[4] + z * e[8] + e[12];
    float ty = x * e[1] + y * e[5] + z * e[9] + e[13];
    float tz = x * e[2] + y * e[6] + z * e[10] + e[14];
    x = tx;
    y = ty;
    z = tz;
}

void KaVertex::addEffect(Ka_VertexEffect* e) { effects.append(e); }

void KaVertex::removeEffect(const Ka_VertexEffect* e) {
    for (int i = 0; i < effects.count; ++i) {
        if (effects.data[i] == e) {
            effects.data[i] = effects.data[effects.count - 1];
            effects.setSize(effects.count - 1);
            return;
        }
    }
}

int KaVertex::addFlexEffect(KaVertexFlexEffect* e) {
    for (Ka_VertexEffect* effect : effects) {
        if (effect && effect->kind == Ka_VertexEffect::flexKind) {
            static_cast<KaVertexFlexEffect*>(effect)->weight += e->weight;
            return 0;
        }
    }
    addEffect(e);
    return 1;
}

int KaVertex::addFlex2Effect(KaVertexFlex2Effect* e) {
    for (Ka_VertexEffect* effect : effects) {
        if (effect && effect->kind == Ka_VertexEffect::flex2Kind) {
            auto* flex2 = static_cast<KaVertexFlex2Effect*>(effect);
            if (flex2->bodyId == e->bodyId) {
                flex2->weight += e->weight;
                return 0;
            }
        }
    }
    addEffect(e);
    return 1;
}

void KaVertex::renumberFlex2Body(int from, int to) {
    for (Ka_VertexEffect* effect : effects) {
        if (effect && effect->kind == Ka_VertexEffect::flex2Kind) {
            auto* flex2 = static_cast<KaVertexFlex2Effect*>(effect);
            if (flex2->bodyId == from) flex2->bodyId = to;
        }
    }
}

void KaVertex::collectFlex2BodyIds(KtList<int>& ids) const {
    // A vertex that flexes toward no other body leaves the list unread.
    const bool flexes = std::any_of(effects.begin(), effects.end(), [](const Ka_VertexEffect* effect) {
        return effect && effect->kind == Ka_VertexEffect::flex2Kind;
    });
    if (!flexes) return;
    std::unordered_set<int> held = kaHeldIds(ids);
    kaAppendNewFlex2BodyIds(*this, held, ids);
}

void KaVertex::normalizeFlex2Weights() {
    float sum = 0;
    for (const Ka_VertexEffect* effect : effects)
        if (effect && effect->kind == Ka_VertexEffect::flex2Kind)
            sum += static_cast<const KaVertexFlex2Effect*>(effect)->weight;
    if (!(sum > 1.0f)) return;
    float scale = 1.0f / sum;
    for (Ka_VertexEffect* effect : effects)
        if (effect && effect->kind == Ka_VertexEffect::flex2Kind)
            static_cast<KaVertexFlex2Effect*>(effect)->weight *= scale;
}

bool KaVertex::hasDistinctFlex2Bodies() const {
    std::set<int> seen;
    for (const Ka_VertexEffect* effect : effects) {
        if (!effect || effect->kind != Ka_VertexEffect::flex2Kind) continue;
        if (!seen.insert(static_cast<const KaVertexFlex2Effect*>(effect)->bodyId).second) return false;
    }
    return true;
}

void KaVertex::clear() {
    x = y = z = 0;
    effects.deleteAll();
}

void KaVertex::swap(KaVertex& other) {
    std::swap(x, other.x);
    std::swap(y, other.y);
    std::swap(z, other.z);
    // The plain array assignment moves the effect pointers, not clones.
    using PointerArray = KtDArray<Ka_VertexEffect*>;
    PointerArray held;
    static_cast<PointerArray&>(held) = static_cast<const PointerArray&>(effects);
    static_cast<PointerArray&>(effects) = static_cast<const PointerArray&>(other.effects);
    static_cast<PointerArray&>(other.effects) = held;
}

bool KaVertex::read(std::istream& in, int* mergedCount) {
    float px = 0;
    float py = 0;
    float pz = 0;
    if (!kaReadLegacyFloat3(in, px, py, pz)) {
        ktReportError("Unable to read x,y and z.");
        return false;
    }
    x = px;
    y = py;
    z = pz;

    EffectMerger merger(*this);
    for (;;) {
        int id = 0;
        if (!(in >> id)) {
            ktReportError("Unable to read effect type.");
            return false;
        }
        switch (id) {
        case -1:
            return true;
        case 0:
        case 1: {
            Ka_VertexEffect* effect = nullptr;
            if (id == 0)
                effect = new KaVertexBulgeEffect();
            else
                effect = new KaVertexMorphL1V2Effect();
            effect->read(in);
            if (ktErrorPending()) {
                ktReportError(id == 0 ? "Unable to read bulge effect." : "Unable to read morph effect.");
                delete effect;
                return false;
            }
            addEffect(effect);
            break;
        }
        case 2: {
            auto* flex = new KaVertexFlexEffect();
            flex->read(in);
            if (ktErrorPending()) {
                ktReportError("Unable to read flex effect.");
                delete flex;
                return false;
            }
            if (merger.addFlex(flex) == 0) {
                delete flex;
                if (mergedCount) ++*mergedCount;
            }
            break;
        }
        case 3: {
            auto* flex2 = new KaVertexFlex2Effect();
            flex2->read(in);
            if (ktErrorPending()) {
                ktReportError("Unable to read flex2 effect.");
                delete flex2;
                return false;
            }
            if (merger.addFlex2(flex2) == 0) {
                delete flex2;
                if (mergedCount) ++*mergedCount;
            }
            break;
        }
        default:
            ktReportError("Unknown vertex effect type - %d.", id);
            return false;
        }
    }
}

void KaVertex::write(std::ostream& out) const {
    out << x << "   " << y << "   " << z << "   ";
    if (!out) {
        ktReportError("Unable to write x,y and z.");
        return;
    }
    for (const Ka_VertexEffect* effect : effects) {
        if (!effect) continue;
        int id = kaLegacyEffectId(effect->kind);
        if (id < 0) {
            // Written in place of a legacy id, -1 would end the vertex's
            // effects early and shift the rest of the record.
            warnOnce("Blend vertex effect cannot be written and is left out.");
            continue;
        }
        out << id << ' ';
        effect->write(out);
        out << ' ';
        if (ktErrorPending()) {
            ktReportError("Unable to write effect.");
            return;
        }
    }
    out << "-1" << std::endl;
}

bool KaFlexibleVertex::read(std::istream& in) {
    if (!(in >> mode)) {
        ktReportError("Unable to read mode.");
        return false;
    }
    return KaVertex::read(in, nullptr);
}

void KaFlexibleVertex::write(std::ostream& out) const {
    out << ' ' << mode << std::endl;
    if (!out) {
        ktReportError("Unable to write mode.");
        return;
    }
    KaVertex::write(out);
}

KtPoint kaVerticesNormal(const KtArray<KaVertex>& v) {
    KtArray<KtPoint> positions(v.count);
    for (int i = 0; i < v.count; ++i) positions.data[i] = v.data[i];
    return ktPolygonNormal(positions);
}

bool kaRemoveDuplicateVertices(KtArray<KaVertex>& v, KtArray<KaTextureCoords>* coords) {
    int n = v.count;
    if (n == 0) return false;

    // Without a pair of equal neighbours (the last and the first count as
    // neighbours, and a single vertex is its own) the walk below drops
    // nothing; most elements are such, and this spares them the marks.
    bool neighboursEqual = kaSamePosition(v.data[n - 1], v.data[0]);
    for (int i = 1; i < n && !neighboursEqual; ++i) neighboursEqual = kaSamePosition(v.data[i - 1], v.data[i]);
    if (!neighboursEqual) return false;

    // Mark the vertices to drop as the walk over neighbour pairs meets them.
    // When vertex k+1 goes, its successor takes its place without being
    // compared with vertex k, and starts the next pair.
    KtArray<bool> dropped(n);
    int lastKept = 0;
    for (int next = 1; next < n; ++next) {
        if (kaSamePosition(v.data[next], v.data[lastKept])) {
            dropped.data[next] = true;
            ++next;
            if (next < n) lastKept = next;
        } else {
            lastKept = next;
        }
    }
    // The closing repeat: the last kept vertex against the first.
    int last = n - 1;
    while (dropped.data[last]) --last;
    if (kaSamePosition(v.data[last], v.data[0])) dropped.data[last] = true;

    kaDropMarked(v, dropped);
    if (coords) kaDropMarked(*coords, dropped);
    return v.count < n;
}
