/*
 * Finds the first added material equal to a given one by hashing, so that few candidates need a
 * full comparison. keyOf folds a material's parts into one number; add files the pointer under it,
 * and findEqual computes the number the same way and runs kaMaterialsEqual on that bucket alone.
 * The key may be coarser than equality, since the comparison sorts out collisions, but must not be
 * finer: equal materials with different keys would be missed.
 */
#include "textmodel/KaEqualMaterialIndex.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <string_view>

namespace {

void mix(std::size_t& key, std::uint64_t value) {
    // Scrambles the bits so that near values spread over the buckets.
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdULL;
    value ^= value >> 33;
    key = (key ^ value) * 0x100000001b3ULL + 0x9e3779b97f4a7c15ULL;
}

// Equal values compare equal as floats, so the two zeros get one key.
void mixFloat(std::size_t& key, float value) {
    // Minus zero passes this test as well and is overwritten, so its bits 0x80000000 become 0
    // before they are mixed.
    if (value == 0.0f) value = 0.0f;
    mix(key, std::bit_cast<std::uint32_t>(value));
}

// A null name, which equals only a null name, mixes in otherwise than any text.
void mixName(std::size_t& key, const KtStr& name) {
    if (name.isNull()) {
        mix(key, 0xfffffffeULL);
        return;
    }
    mix(key, std::hash<std::string_view>()(std::string_view(name.c_str(), static_cast<std::size_t>(name.length()))));
}

}  // namespace

bool kaMaterialsEqual(const KaMaterial& material, const KaMaterial& other, bool compareTextures) {
    if (!other.attributesEqual(material)) return false;
    if (!compareTextures) return true;
    // The counts must agree before the loop, which indexes both texture lists by the count of one.
    if (other.textures.count != material.textures.count) return false;
    for (int i = 0; i < material.textures.count; ++i)
        if (!(other.textures.data[i] == material.textures.data[i])) return false;
    return true;
}

std::size_t KaEqualMaterialIndex::keyOf(const KaMaterial& material, bool withTextures) {
    std::size_t key = 0;
    mix(key, material.transparent ? 1 : 0);
    mix(key, static_cast<std::uint64_t>(material.attributes.count));
    for (const Ka_MatAttr* attribute : KtListRange(material.attributes)) {
        // A null entry gets a marker of its own and is not dereferenced, so its position in the
        // list still counts.
        if (!attribute) {
            mix(key, 0xffffffffULL);
            continue;
        }
        mix(key, static_cast<std::uint64_t>(static_cast<std::uint32_t>(attribute->kind)));
        // An attribute of neither type adds just its kind. That makes the key coarser, which costs
        // a comparison but loses no match.
        if (const auto* color = dynamic_cast<const Ka_MatRGBAttr*>(attribute)) {
            mixFloat(key, color->r);
            mixFloat(key, color->g);
            mixFloat(key, color->b);
        } else if (const auto* scalar = dynamic_cast<const Ka_MatFAttr*>(attribute)) {
            mixFloat(key, scalar->value);
        }
    }
    if (!withTextures) return key;
    mix(key, static_cast<std::uint64_t>(material.textures.count));
    for (const KaTexture& texture : material.textures) {
        mix(key, static_cast<std::uint64_t>(static_cast<std::uint32_t>(texture.kind)));
        mix(key, static_cast<std::uint64_t>(static_cast<std::uint32_t>(texture.type)));
        mix(key, static_cast<std::uint64_t>(static_cast<std::uint32_t>(texture.unit)));
        mixName(key, texture.fileName);
        mixName(key, texture.alphaOverrideImage);
    }
    return key;
}

void KaEqualMaterialIndex::addAll(const KtList<KaMaterial*>& materials) {
    for (const KaMaterial* material : KtListRange(materials)) add(material);
}

void KaEqualMaterialIndex::add(const KaMaterial* material) {
    if (!material) return;
    buckets_[keyOf(*material, compareTextures_)].push_back(material);
}

const KaMaterial* KaEqualMaterialIndex::findEqual(const KaMaterial& material) const {
    // The flag must be the one add used, or the look-up would search under a different key.
    const auto bucket = buckets_.find(keyOf(material, compareTextures_));
    if (bucket == buckets_.end()) return nullptr;
    // A bucket keeps the order of adding, so its first equal material is the
    // first equal one of the whole list.
    for (const KaMaterial* candidate : bucket->second)
        if (kaMaterialsEqual(material, *candidate, compareTextures_)) return candidate;
    return nullptr;
}
