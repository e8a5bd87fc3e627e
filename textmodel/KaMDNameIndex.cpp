// The look-ups of the section readers made from arrays of records.
#include "textmodel/KaMDNameIndex.h"

#include "model/KaMDSliderGroup.h"
#include "textmodel/KaMDMaterial.h"

// The member index_ keeps its default, the address of own_, so find searches the names entered
// here.
KaMDSliderGroupLookup::KaMDSliderGroupLookup(const KtArray<KaMDSliderGroup*>& groups) {
    own_.reserve(static_cast<std::size_t>(groups.count));
    for (const KaMDSliderGroup* group : groups)
        if (group) own_.add(group, group->name);
}

KaMDMaterialLookup::KaMDMaterialLookup(const KtArray<KaMDMaterial*>* materials) {
    if (!materials) {
        // Null switches name checking off. An empty array differs: index_ stays on the empty own_,
        // so has is false for every name.
        index_ = nullptr;
        return;
    }
    own_.reserve(static_cast<std::size_t>(materials->count));
    for (const KaMDMaterial* material : *materials)
        if (material) own_.add(material, material->name);
}
