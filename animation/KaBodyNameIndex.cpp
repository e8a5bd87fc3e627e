// The body name index of animation/KaBodyNameIndexPrivate.h.
#include "animation/KaBodyNameIndexPrivate.h"

#include "model/KaModel.h"

KaBodyNameIndex::KaBodyNameIndex(const KaModel& model) {
    // Room for the bodies there are, however far apart their ids lie.
    byName_.reserve(static_cast<std::size_t>(model.bodyCount()) + 1);
    for (KaBody* body : model.bodies) {
        if (!body) continue;
        if (body->bodyName.isNull()) {
            if (!firstUnnamed_) firstUnnamed_ = body;
            continue;
        }
        byName_.insert(body);  // the first body of a name keeps it
    }
}

KaBody* KaBodyNameIndex::find(const char* name) const {
    if (!name) return firstUnnamed_;
    return byName_.find(std::string_view(name));
}
