// The body list: copies of a model's bodies, linked among themselves.
#include "model/KaBodyList.h"

#include "toolkit/messages/ktMessages.h"

#include <unordered_set>
#include <vector>

KaBodyList::KaBodyList(const KtArray<KaBodyObj*>& table) {
    setBodies(table);
}

KaBodyList::~KaBodyList() {
    deleteAll();
}

void KaBodyList::setBodies(const KtArray<KaBodyObj*>& table) {
    // The copies are made before anything is deleted, so the table may be
    // this list's own; they are kept with their entries, one per body.
    struct Copy {
        // The index in the table, not the body's own bodyId; link looks parents up by this
        // position.
        int entry;
        KaBodyObj* body;
    };
    std::vector<Copy> copies;
    for (int i = 0; i < table.count; ++i)
        if (const KaBodyObj* body = table.data[i]) copies.push_back(Copy{i, new KaBodyObj(*body)});
    // Read before deleteAll, which sets the count to 0 when the table is this list's own.
    const int size = table.count;
    deleteAll();
    bodies.resize(size);
    for (const Copy& copy : copies) bodies.data[copy.entry] = copy.body;
    countLive();
    link();
}

void KaBodyList::link() {
    // The links are cleared in a pass of their own because a child may stand before its parent. If
    // body 1 names parent 5, clearing entry 5 in the linking loop would lose child 1 again.
    for (KaBodyObj* body : bodies) {
        if (!body) continue;
        body->parentBody = nullptr;
        body->children.setSize(0);
    }
    const std::unordered_set<int> onRing = kaBodiesOnParentRings(bodies);
    // Entry 0 is the root, so its parent id is not looked at.
    for (int i = 1; i < bodies.count; ++i) {
        KaBodyObj* body = bodies.data[i];
        if (!body) continue;
        const int parentId = body->parentBodyId;
        if (parentId < 0) {
            ktReportError("Body %d has an invalid parent id.", body->bodyId);
            // The message above reads the body's id, so it must come before this. Nothing may
            // touch the body or the table entries afterwards, hence the return.
            deleteAll();
            return;
        }
        if (parentId >= bodies.count || !bodies.data[parentId]) {
            ktReportError("Could not find parent body %d for child body %d.", parentId, body->bodyId);
            deleteAll();
            return;
        }
        // If bodies 2 and 3 name each other, linking them would make each an ancestor of the
        // other, and a walk along the links would not end.
        if (onRing.count(i)) continue;
        KaBodyObj* parent = bodies.data[parentId];
        body->parentBody = parent;
        parent->children.append(body);
    }
}

void KaBodyList::countLive() {
    liveCount = 0;
    for (const KaBodyObj* body : bodies)
        if (body) ++liveCount;
}

void KaBodyList::print(std::ostream& out) const {
    for (const KaBodyObj* body : bodies)
        if (body) body->print(out);
}

void KaBodyList::deleteAll() {
    for (KaBodyObj* body : bodies) delete body;
    bodies.setSize(0);
    liveCount = 0;
}
