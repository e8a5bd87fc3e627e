// KaBodyCoordTable: the global coordinate systems of a model's bodies, at
// rest or at one frame, gathered in one walk down the body tree so that a
// motion conversion can look each body's up by id.
//
//     KaBodyCoordTable rest(static_cast<int>(model.bodies.count));
//     rest.addRestSubtree(model.bodies.data[0]);
//     if (const KtCoordSystem* global = rest.globalOf(id)) ...
#pragma once

#include "math/KtCoordSystem.h"
#include "toolkit/containers/KtArray.h"

class KaFrame;
class KaGenericBody;
class KaUnlockedBodyMap;

class KaBodyCoordTable {
public:
    // The global coordinate systems in the order their bodies were visited.
    KtDArray<KtCoordSystem> coordSystems;
    // Entry id is the position of body id's coordinate system, -1 where the
    // table has none.
    KtArray<int> indexById;

    KaBodyCoordTable() = default;
    // indexById sized to bodyCount entries (0 for a negative count), all -1.
    explicit KaBodyCoordTable(int bodyCount);

    // The coordinate system of body id; null when the table has none.
    [[nodiscard]] const KtCoordSystem* globalOf(int bodyId) const;

    // Appends the rest globals of the body and its descendants (depth first,
    // parents before children, each body once): each body's rest coordinate
    // system times its parent's entry. A body whose id lies outside indexById
    // is appended but cannot be looked up.
    void addRestSubtree(const KaGenericBody* body);
    // The same at a frame: the entry of a body with a body map in bodyMaps
    // (indexed by body id; an id beyond it, or a null entry, has none) is
    // the map's kaCoordSystemAtFrame times the rest entry.
    void addSubtreeAtFrame(const KaGenericBody* body, const KtArray<KaUnlockedBodyMap*>& bodyMaps,
                           const KaFrame& frame);
    // Replaces every entry by those that addSubtreeAtFrame gives for the
    // body and the frame on an empty table of the same size, overwriting the
    // old entries in place: a table refilled at every frame of a motion keeps
    // its room.
    void refillAtFrame(const KaGenericBody* body, const KtArray<KaUnlockedBodyMap*>& bodyMaps, const KaFrame& frame);

private:
    // Walks the subtree, storing the entries from position on (overwriting
    // or appending); returns the position after the last one.
    int fillFrom(int position, const KaGenericBody* body, const KtArray<KaUnlockedBodyMap*>& bodyMaps,
                 const KaFrame& frame);
};

// out := the body's rest coordinate system times the table's entry for its
// parent; the rest coordinate system alone for a body without parent or
// whose parent has no entry.
void kaBodyGlobalFromTable(KtCoordSystem& out, const KaGenericBody* body, const KaBodyCoordTable& table);
