// Skeleton bones: every body's bones replaced by bones that join its origin
// to its children's origins, so the body tree can be drawn.
#include "model/KaModel.h"

#include "math/ktMat4.h"
#include "model/kaVectorByBodyPrivate.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

KtPoint originOf(const KaBody& body) {
    KtCoordSystem frame;
    body.getCoordSystem(&frame);
    return ktMat4Translation(frame);
}

bool apart(const KtPoint& a, const KtPoint& b) { return a.x != b.x || a.y != b.y || a.z != b.z; }

}  // namespace

void KaModel::addSkeletonBones(int parentId, int materialId, bool leafBones, bool zeroLengthLeafBones) {
    // The table does not change its slots below, so the bodies of each
    // parent id are gathered once, in table order.
    const int n = bodies.count;
    std::unordered_map<int, std::vector<int>> slotsByParentId;
    for (int slot = 0; slot < n; ++slot)
        if (const KaBody* body = bodies.data[slot]) slotsByParentId[body->parentId()].push_back(slot);
    auto slotsBelow = [&slotsByParentId](int id) -> const std::vector<int>* {
        auto found = slotsByParentId.find(id);
        return found == slotsByParentId.end() ? nullptr : &found->second;
    };

    // A body's old bones are found through an index by body id rather than
    // by a pass over all the model's bones for every body replaced.
    KaVectorByBody<KaBone> bonesByBody(bones);
    auto dropBones = [&](int slot) {
        bodies.data[slot]->clearBones();
        std::vector<KaBone*> old;
        bonesByBody.take(slot, old);
        kaDeleteAll(old);
        bonesByBody.closeUpAtEnd();
    };
    auto addBone = [&](const KaBone& bone) {
        const std::size_t size = bonesByBody.size();
        addBoneCopy(bone);
        bonesByBody.appendedFrom(size);
    };

    // Depth first, each body before the bodies below it and those before
    // its later siblings; a body is visited once, so a ring of parent ids
    // cannot make the walk go round.
    std::unordered_set<int> visited;
    std::vector<int> stack;
    auto pushBelow = [&](int id) {
        if (const std::vector<int>* below = slotsBelow(id)) stack.insert(stack.end(), below->rbegin(), below->rend());
    };
    pushBelow(parentId);
    while (!stack.empty()) {
        const int k = stack.back();
        stack.pop_back();
        if (!visited.insert(k).second) continue;
        KaBody& body = *bodies.data[k];

        const std::vector<int>* children = slotsBelow(body.id());
        const std::size_t c = children ? children->size() : 0;
        if (c > 0) {
            KtPoint sum;
            for (int child : *children) {
                const KtPoint origin = originOf(*bodies.data[child]);
                sum.x += origin.x;
                sum.y += origin.y;
                sum.z += origin.z;
            }
            const float count = static_cast<float>(c);
            const KtPoint mean{sum.x / count, sum.y / count, sum.z / count};
            if (body.boneCount > 0) dropBones(k);
            addBone(KaBone{k, materialId, KtPoint{}, mean});
            if (c > 1) {
                for (int child : *children) {
                    const KtPoint origin = originOf(*bodies.data[child]);
                    if (apart(origin, mean)) addBone(KaBone{k, materialId, mean, origin});
                }
            }
        } else if (leafBones) {
            if (body.boneCount > 0) dropBones(k);
            addBone(KaBone{body.id(), materialId, KtPoint{}, zeroLengthLeafBones ? KtPoint{} : originOf(body)});
        }
        pushBelow(k);
    }
}

void KaModel::addSkeletonBones(int materialId, bool leafBones, bool zeroLengthLeafBones) {
    addSkeletonBones(0, materialId, leafBones, zeroLengthLeafBones);
}
