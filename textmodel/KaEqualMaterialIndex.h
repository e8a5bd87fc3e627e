// KaEqualMaterialIndex: answers the question of kaFindEqualMaterial (the
// first material of a list, in list order, that is equal to a given one)
// without a walk over the whole list. The merges of whole models and of
// included text models ask it once for every incoming material, so their
// cost stays linear in the number of materials, also where many materials
// differ in their textures alone.
#pragma once

#include "model/KaMaterial.h"

#include <cstddef>
#include <unordered_map>
#include <vector>

class KaEqualMaterialIndex {
public:
    // An index whose look-ups compare textures too, or leave them out.
    explicit KaEqualMaterialIndex(bool compareTextures) : compareTextures_(compareTextures) {}
    KaEqualMaterialIndex(const KaEqualMaterialIndex&) = delete;
    KaEqualMaterialIndex& operator=(const KaEqualMaterialIndex&) = delete;

    // Adds every material of the list, in list order.
    void addAll(const KtList<KaMaterial*>& materials);
    // Adds one material behind those added before; a null pointer is passed
    // over. The material must stay alive and unchanged while the index is used.
    void add(const KaMaterial* material);

    // The first added material that kaFindEqualMaterial would find equal to
    // material (textures compared where the index compares them); null when
    // none is.
    [[nodiscard]] const KaMaterial* findEqual(const KaMaterial& material) const;

    // The bucket key of a material. Equal materials always have the same
    // key: it covers the transparency flag and the kinds and values of the
    // attributes and, with textures, each texture's kind, type, unit and
    // names as well.
    [[nodiscard]] static std::size_t keyOf(const KaMaterial& material, bool withTextures);

private:
    bool compareTextures_;
    // By the key, with textures where they are compared.
    std::unordered_map<std::size_t, std::vector<const KaMaterial*>> buckets_;
};

// Whether other is equal to material as kaFindEqualMaterial decides it.
[[nodiscard]] bool kaMaterialsEqual(const KaMaterial& material, const KaMaterial& other, bool compareTextures);
