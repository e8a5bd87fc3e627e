// The body list: copies of a model's bodies, linked among themselves.
#include "model/KaBodyList.h"

#include "toolkit/messages/ktMessages.h"

#include <vector>

KaBodyList::KaBodyList(const KtArray<KaBodyObj*>& table) {
    setBodies(table);
}

KaBodyList::~KaBodyList() {
    deleteAll();
}

void KaBodyList::setBodies(const KtArray<KaBodyObj*>& table) {
    // The copies are made before anything is deleted, so the table may be
    // this list's own.
    std::vector<KaBodyObj*> copies(static_cast<std::size_t>(table.count), nullptr);
    for (int i = 0; i < table.count; ++i)
        if (const KaBodyObj* body = table.data[i]) copies[static_cast<std::size_t>(i)] = new KaBodyObj(*body);
    deleteAll();
    bodies.resize(static_cast<int>(copies.size()));
    for (int i = 0; i < bodies.count; ++i) bodies.data[i] = copies[static_cast<std::size_t>(i)];
    countLive();
    link();
}

void KaBodyList::link() {
    for (KaBodyObj* body : bodies) {
        if (!body) continue;
        body->parentBody = nullptr;
        body->children.setSize(0);
    }
    const std::vector<bool> onRing = kaBodiesOnParentRings(bodies);
    for (int i = 1; i < bodies.count; ++i) {
        KaBodyObj* body = bodies.data[i];
        if (!body) continue;
        const int parentId = body->parentBodyId;
        if (parentId < 0) {
            ktReportError("Body %d has an invalid parent id.", body->bodyId);
            deleteAll();
            return;
        }
        if (parentId >= bodies.count || !bodies.data[parentId]) {
            ktReportError("Could not find parent body %d for child body %d.", parentId, body->bodyId);
            deleteAll();
            return;
        }
        if (onRing[static_cast<std::size_t>(i)]) continue;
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
