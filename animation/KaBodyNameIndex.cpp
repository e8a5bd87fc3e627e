// The body name index of animation/KaBodyNameIndexPrivate.h.
#include "animation/KaBodyNameIndexPrivate.h"

#include "model/KaBody.h"
#include "model/KaModel.h"

KaBodyNameIndex::KaBodyNameIndex(const KaModel& model) {
    byName_.reserve(static_cast<std::size_t>(model.bodies.count));
    for (KaBody* body : model.bodies) {
        if (!body) continue;
        if (body->bodyName.isNull()) {
            if (!firstUnnamed_) firstUnnamed_ = body;
            continue;
        }
        byName_.try_emplace(std::string_view(body->bodyName.c_str()), body);
    }
}

KaBody* KaBodyNameIndex::find(const char* name) const {
    if (!name) return firstUnnamed_;
    const auto found = byName_.find(std::string_view(name));
    return found == byName_.end() ? nullptr : found->second;
}
