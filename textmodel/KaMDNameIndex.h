// Look-ups by name among the records of a text model, without a walk of
// the records: KaMDNameIndex keeps the first record of each name, and the
// readers of the VERTICES and GEOMETRY sections take what a BLEND or a
// MATERIAL entry may name through KaMDSliderGroupLookup and
// KaMDMaterialLookup; the writers and their record check find a BLEND's
// group through KaMDSliderGroupLookup as well. A reader of a whole file keeps one index for the file
// and extends it as it reads, so a file costs one look-up per reference,
// however many records it holds.
//
// Names compare as KtStr's operator== compares them: byte for byte, up to
// the first zero byte. A null name is no name: it is never entered and finds
// nothing. An index keeps views of the names' own text, so every record
// entered must stay alive and keep its name while the index is used.
//
// Threads: a look-up writes nothing, so several threads may look names up in
// one index at once while no thread adds to it.
//
//     KaMDNameIndex<const KaMDMaterial> materials;
//     for (const KaMDMaterial* material : data.materials)
//         if (material) materials.add(material, material->name);
//     const KaMDMaterial* skin = materials.find("skin");
#pragma once

#include "toolkit/containers/KtArray.h"
#include "toolkit/strings/KtStr.h"

#include <cstddef>
#include <string_view>
#include <unordered_map>

struct KaMDMaterial;
struct KaMDSliderGroup;

// The text of a name as the indexes compare it: up to its first zero byte.
// The name must not be null.
[[nodiscard]] inline std::string_view kaMDNameKey(const KtStr& name) { return std::string_view(name.c_str()); }

template <class T>
class KaMDNameIndex {
public:
    // Enters a record (not null) under the name, unless the name is null or
    // entered already: the first record entered under a name stays.
    void add(T* record, const KtStr& name) {
        if (!name.isNull()) first_.try_emplace(kaMDNameKey(name), record);
    }
    // The first record entered under the name; null when there is none.
    [[nodiscard]] T* find(const KtStr& name) const {
        if (name.isNull()) return nullptr;
        const auto found = first_.find(kaMDNameKey(name));
        return found == first_.end() ? nullptr : found->second;
    }
    // Room for that many names, entered without a rehash.
    void reserve(std::size_t count) { first_.reserve(count); }

private:
    std::unordered_map<std::string_view, T*> first_;
};

// The slider groups that the BLEND effects of a VERTICES section may name,
// for reading and for writing. A look-up is made for one whole section (or
// file), not for each BLEND.
class KaMDSliderGroupLookup {
public:
    // The groups of the array, indexed as the look-up is made; null entries
    // are passed over. Not explicit, so that a caller hands the reader the
    // array as it stands.
    KaMDSliderGroupLookup(const KtArray<KaMDSliderGroup*>& groups);
    // The groups of an index the caller keeps, which must outlive the look-up.
    explicit KaMDSliderGroupLookup(const KaMDNameIndex<const KaMDSliderGroup>& index) : index_(&index) {}
    KaMDSliderGroupLookup(const KaMDSliderGroupLookup&) = delete;
    KaMDSliderGroupLookup& operator=(const KaMDSliderGroupLookup&) = delete;

    // The first group of the name; null when none has it, and for a null name.
    [[nodiscard]] const KaMDSliderGroup* find(const KtStr& name) const { return index_->find(name); }

private:
    KaMDNameIndex<const KaMDSliderGroup> own_;
    const KaMDNameIndex<const KaMDSliderGroup>* index_ = &own_;
};

// The materials that the MATERIAL entries of a GEOMETRY section may name, or
// any name at all where the file's materials are external. A look-up is
// made for one whole section (or file), not for each entry.
class KaMDMaterialLookup {
public:
    // Any name goes.
    KaMDMaterialLookup(std::nullptr_t) : index_(nullptr) {}
    // The materials of the array, indexed as the look-up is made (null
    // entries passed over); any name goes for a null array. Not explicit, so
    // that a caller hands the reader the array as it stands.
    KaMDMaterialLookup(const KtArray<KaMDMaterial*>* materials);
    // The materials of an index the caller keeps, which must outlive the
    // look-up; any name goes for a null index.
    explicit KaMDMaterialLookup(const KaMDNameIndex<const KaMDMaterial>* index) : index_(index) {}
    KaMDMaterialLookup(const KaMDMaterialLookup&) = delete;
    KaMDMaterialLookup& operator=(const KaMDMaterialLookup&) = delete;

    // Whether a MATERIAL entry must name one of the materials.
    [[nodiscard]] bool checksNames() const { return index_ != nullptr; }
    // Whether one of the materials has the name (false for a null name).
    [[nodiscard]] bool has(const KtStr& name) const { return index_ && index_->find(name); }

private:
    KaMDNameIndex<const KaMDMaterial> own_;
    const KaMDNameIndex<const KaMDMaterial>* index_ = &own_;
};
