// Dropping flex2 effects toward bodies outside a kept set.
#include "model/kaFlex2Effects.h"

bool kaDropForeignFlex2Effects(KtDArray<KaVertex>& vertices, const std::set<int>& keep) {
    return kaDropFlex2EffectsIf(vertices, [&keep](int bodyId) { return keep.count(bodyId) == 0; });
}
