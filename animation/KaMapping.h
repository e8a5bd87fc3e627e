// KaMapping: how the system variables of a motion drive a model. It holds
// one body map per driven body (owned, listed in the order added and indexed
// by body id), the number of system variables, the blend effect maps that
// tie the sliders of a slider group to variables, the material texture
// index maps and the include entries that name further mapping files. It is
// read and written as a mapping file ("Kel Graphic Mapping File", version
// 1.0), with its includes combined in when asked.
//
//     KaMapping mapping;
//     if (!mapping.load(path, true)) ...                  // reasons on ktGlobalMessages
//     if (KaUnlockedBodyMap* map = mapping.findBodyMap(id)) ...
//     mapping.combine(other, 100, -1);                    // bodies + 100, variables after ours
//     if (ktErrorPending()) ...
//
// Messages go to ktGlobalMessages.
#pragma once

#include "animation/KaTransformWrapper.h"
#include "animation/KaUnlockedBodyMap.h"
#include "toolkit/containers/KtArray.h"
#include "toolkit/containers/KtList.h"
#include "toolkit/strings/KtStr.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <iosfwd>
#include <vector>

class KaModel;

// The first line of every mapping file, "Kel Graphic Mapping File".
extern const KtStr kaMappingFileId;

// One slider of a slider group and the variable that drives it.
struct KaSliderEntry {
    KtStr name;
    // At least 1 when read from a file.
    int variableId = 0;
};

// The sliders of one slider group, in file order.
struct KaBlendEffectMap {
    KtStr sliderGroup;
    std::vector<KaSliderEntry> sliders;

    // Every slider id k with 1 <= k <= table size becomes table[k - 1].
    void remapVariableIds(const KtArray<int>& table);
};

// A material whose texture index a variable drives.
struct KaMaterialTextureIndexMap {
    int materialId = 0;
    int variableId = 0;

    bool operator==(const KaMaterialTextureIndexMap&) const = default;
};

// An INCLUDE entry: a further mapping file whose body maps join with their
// body ids raised by bodyIdOffset and their variable ids raised by
// variableIdOffset (-1: placed after the variables present).
struct KaMappingInclude {
    // Variable references already expanded.
    KtStr fileName;
    int bodyIdOffset = 0;
    int variableIdOffset = -1;
};

class KaMapping {
public:
    static constexpr std::uint64_t aliveMarker = 0x971823a;

    std::uint64_t marker = aliveMarker;  // 0 after destruction; nothing compares it
    // In the order added; the mapping owns and deletes them. Every listed map
    // has a body id of 0 or more and is the index entry of its id.
    KtList<KaUnlockedBodyMap*> bodyMaps;
    // Entry i is the body map of body id i, null where there is none. Owns
    // nothing and never shrinks.
    KtDArray<KaUnlockedBodyMap*> bodyMapIndex;
    // Variable ids run from 1 to variableCount.
    int variableCount = 0;
    std::vector<KaBlendEffectMap> blendEffectMaps;
    KtList<KaMaterialTextureIndexMap> materialTextureIndexMaps;
    // Owned.
    KtList<KaMappingInclude*> includes;
    // The locked-variable set that the mapping's owner keeps beside it, for
    // the views handed out with the mapping's body maps; borrowed, never
    // copied, may be null. The mapping itself never reads it.
    const KaLockedVariableSet* lockedVariables = nullptr;

    // --- Construction, copying, clearing (KaMapping.cpp) -------------------------

    KaMapping() = default;
    // Deep copies of the listed body maps, added in order; variableCount as
    // recountVariables gives it.
    explicit KaMapping(const KtList<KaUnlockedBodyMap*>& list);
    KaMapping(const KaMapping& other);
    KaMapping& operator=(const KaMapping& other) { return assign(other); }
    ~KaMapping();

    // This mapping becomes a copy of the other: variableCount, deep copies of
    // its body maps, its blend effect maps, material texture index maps and
    // include entries. Assigning a mapping to itself changes nothing.
    KaMapping& assign(const KaMapping& other);
    // assign (first) without its include entries, then combine (second,
    // bodyIdOffset, variableIdOffset). Either may be this mapping.
    void assignCombined(const KaMapping& first, const KaMapping& second, int bodyIdOffset, int variableIdOffset);
    // Deletes the body maps (nulling their index entries), the blend effect
    // maps, the material texture index maps and the include entries;
    // variableCount becomes 0. The index keeps its size.
    void clear();
    void clearIncludes();

    // --- Body maps ---------------------------------------------------------------

    // The body map of the body id; null when there is none.
    [[nodiscard]] KaUnlockedBodyMap* findBodyMap(int bodyId) const;
    // Takes ownership of map and adds it under its body id, the index
    // growing as needed. A body id outside 0 to kaMaxBodyId, or one that has
    // a body map already, cannot be added: the map is then deleted and the
    // result is false.
    bool addBodyMap(KaUnlockedBodyMap* map);
    // addBodyMap of a deep copy; map stays the caller's.
    bool addBodyMapCopy(const KaUnlockedBodyMap& map);
    // addBodyMapCopy, then recountVariables.
    bool addBodyMapCopyAndRecount(const KaUnlockedBodyMap& map);
    // Deletes every listed body map with that id; an id without one changes
    // nothing.
    void removeBodyMap(int bodyId);
    // Deletes every body map that drives neither a rotation nor a translation.
    void removeUndrivenBodyMaps();
    // Moves the body map of fromId to toId (the index growing as needed) and
    // gives it that body id; the list order stays. Nothing happens when the
    // ids are equal, when fromId has no body map, or when toId lies outside 0
    // to kaMaxBodyId or has a body map already.
    void moveBodyMap(int fromId, int toId);

    // --- Variable ids ------------------------------------------------------------

    // The largest variable id the body maps use (transforms, attributes,
    // scale variable ids); 0 when there is none.
    [[nodiscard]] int highestVariableId() const;
    // variableCount := the largest of highestVariableId, the slider ids and
    // the material texture index map ids; returns it.
    int recountVariables();
    // table[k - 1] is the new id of old id k: every id k with 1 <= k <= table
    // size of the body maps (transforms, attributes, scale variables), the
    // sliders and the material texture index maps takes it.
    void remapVariableIds(const KtArray<int>& table);
    // out := the distinct ids the transforms use, ascending.
    void usedVariableIds(KtDArray<int>& out) const;
    // Renumbers the ids in use (those of the transforms, attributes, scale
    // variables and material texture index maps) to 1, 2, ... in the order
    // of the old ids with remapVariableIds; a slider whose id is not in use
    // gets 0. Then recountVariables. Returns the old ids in use, ascending
    // (the k-th became k).
    KtDArray<int> compactVariableIds();
    // The number of distinct ids the transforms of the listed maps use.
    [[nodiscard]] static int countDistinctVariables(const KtList<KaUnlockedBodyMap*>& list);
    // Appends every id of every transform, in order, that ids does not hold yet.
    static void collectDistinctVariables(KtList<int>& ids, const KaUnlockedTransformList& transforms);

    // --- Queries (output arrays are emptied first) -------------------------------

    // The body ids of all body maps, in list order.
    void bodyIds(KtDArray<int>& out) const;
    // The body ids, in list order, of the maps whose transforms use id; none
    // for id 0.
    void bodiesUsingVariable(KtDArray<int>& out, int id) const;
    // The same, but none at all when id is locked.
    void bodiesUsingUnlockedVariable(KtDArray<int>& out, int id, const KaLockedVariableSet* locked) const;
    // The body ids, ascending and each once, of the maps that hold another
    // transform object (in the same map too) that uses one of transform's ids.
    void bodiesSharingVariables(KtDArray<int>& out, const KaUnlockedTransform& transform) const;
    // Some id of transform is used by another transform object of the mapping.
    [[nodiscard]] bool isVariableShared(const KaUnlockedTransform& transform) const;
    // Appends (out is not emptied) the transforms that use id, body map by
    // body map in list order.
    void transformsUsingVariable(KtList<const KaUnlockedTransform*>& out, int id) const;
    // The transform variable ids of the body's map (list order, duplicates
    // kept) that are locked; empty unless the set is enabled and the body has
    // a map.
    [[nodiscard]] KtDArray<int> lockedVariableIdsOfBody(int bodyId, const KaLockedVariableSet* locked) const;
    // In list order, the channel code of every transform of the body's map
    // that has at least one variable id, all of them locked; empty unless the
    // set is enabled and the body has a map.
    [[nodiscard]] KtDArray<int> lockedChannelsOfBody(int bodyId, const KaLockedVariableSet* locked) const;

    // --- Blend effect maps and includes ------------------------------------------

    // The first blend effect map of that slider group; null when none.
    [[nodiscard]] KaBlendEffectMap* findBlendEffectMap(const KtStr& name);
    [[nodiscard]] const KaBlendEffectMap* findBlendEffectMap(const KtStr& name) const;
    // The id of the first slider of that name in the maps of that group;
    // 0 when none.
    [[nodiscard]] int sliderVariableId(const KtStr& sliderName, const KtStr& groupName) const;
    // Removes every blend effect map of that slider group.
    void removeBlendEffectMaps(const KtStr& name);
    void addInclude(const KtStr& fileName, int bodyIdOffset, int variableIdOffset);

    // --- Combining and comparing -------------------------------------------------

    // Adds deep copies of the other's body maps with their body ids raised by
    // bodyIdOffset and their variable ids (transforms, attributes, scale
    // variables) by variableIdOffset (a negative offset: this mapping's
    // variableCount), then recounts. Every id up to the other's highest in
    // use is renumbered, also where the other's variableCount falls short of
    // it; no resulting id may exceed kaMaxVariableId. Stops at
    // the first of "The resulting mapping would have overlapping system
    // variable ids.", "The resulting system variable id %lld would be
    // invalid.", "The resulting body id %lld would be invalid." and "The
    // resulting mapping would contain two mappings for body id %d." on
    // ktGlobalMessages; the maps added before a stop stay. Blend effect maps,
    // material texture index maps and include entries are not taken over.
    // other may be this mapping.
    void combine(const KaMapping& other, int bodyIdOffset, int variableIdOffset);
    // Whether the source's body maps agree with the ones of this mapping that
    // have their body ids; the first mismatch, or the first of source's maps
    // that this mapping lacks, is reported (naming the model's body when a
    // model is given and has it) and gives false.
    [[nodiscard]] bool checkSameTransforms(const KaMapping& source, const KaModel* model) const;
    // The same body maps (matched by body id), blend effect maps, material
    // texture index maps and include entries; variableCount is not compared.
    [[nodiscard]] bool equals(const KaMapping& other) const;

    // --- The file (KaMappingFile.cpp) --------------------------------------------

    // Writes the mapping file text. Integers in decimal, floats as the
    // shortest text that reads back as the same float, whatever the stream's
    // format; numbers in the "C" form. Include file names under the
    // data directory are written with the data-directory variable in their
    // place. Slider entries with id 0 are left out (0 and absent drive
    // nothing alike). A mapping that the reader would not give back as it is
    // writes nothing: the reason goes onto ktGlobalMessages and the stream's
    // failbit is set. That is a body map without each of the six channels
    // once or with its channels in another order than the reader leaves
    // them in (KaUnlockedBodyMap::hasNormalChannelOrder), two body maps of
    // one body, a variable id or count outside what the reader accepts, a
    // combination that is not finite or whose coefficients do not pair with
    // its ids, a slider name that is empty, begins with '#' or holds white
    // space, '}' or a zero byte, a slider name given twice in one group, a
    // slider group name that is absent, holds white space or is no block
    // value (kaIsBlockValueText), or an include file name that
    // kaCheckIncludeFileName refuses. Null body maps are passed over.
    void write(std::ostream& os) const;
    // Writes the mapping file at path (a path with a compression suffix
    // through its compressor) by way of a temporary file that replaces the
    // old one only once it is complete: on failure the old file is as it was
    // and the reasons, "Unable to open '%s'." or "Unable to write '%s'." are
    // on ktGlobalMessages (only the reasons when the path cannot be written).
    void save(const KtStr& path) const;
    // Checks the two header lines: the identifier, then 'v' and a version
    // from 1.0 up to, not including, 2.0.
    static bool readHeader(std::istream& in);
    // Replaces the contents by the mapping file text read from in and, when
    // withIncludes is set, combines the included files in. No result: the
    // newest message of ktGlobalMessages tells. Numbers are read in the "C"
    // form. Safe on untrusted input.
    void read(std::istream& in, bool withIncludes);
    // Reads the file at path (compressed variants through their
    // decompressor); true on success.
    bool load(const KtStr& path, bool withIncludes);
    // Loads the file of every include entry (its own includes combined in),
    // combines them in order with their offsets, deletes the entries and
    // recounts. An include that cannot be loaded (also one that includes
    // itself, directly or through others) or combined gives "Unable to
    // include sub-mapping."; the include entries then stay.
    void loadIncludes();
    // The section readers of read, each over one section's value.
    void readMaterialTextureIndexMaps(std::istream& in);
    void readBlendEffectMap(std::istream& in);
    void readInclude(std::istream& in);
    // Writes one body-map record. A map without each of the six channels
    // exactly once, or with an id the reader refuses, writes nothing: the
    // reason goes onto ktGlobalMessages and the stream's failbit is set.
    static void writeBodyMap(std::ostream& os, const KaUnlockedBodyMap& map);

private:
    // Takes every body map that matches out of the list and the index, and
    // deletes it.
    void removeBodyMapsIf(const std::function<bool(const KaUnlockedBodyMap&)>& matches);
    // combine without its closing recount, for another mapping: true when
    // every map was added, highest then the largest variable id the added
    // maps use (0 for none).
    bool combineMaps(const KaMapping& other, int bodyIdOffset, int variableIdOffset, int& highest);
};

// KaMapping::write.
std::ostream& operator<<(std::ostream& os, const KaMapping& mapping);

// The header check of KaMapping::readHeader on a C stream: the identifier
// line is read as at most 30 characters, the version as "%*c%f" would read
// it, in the "C" form. Messages on ktGlobalMessages.
bool kaCheckMappingHeader(std::FILE* file);
// Opens the file at path and checks its header as kaCheckMappingHeader does
// (a path with a compression suffix through its decompressor); true when it
// is valid. A named pipe, a terminal or a socket is not opened, since the
// look would take the data its reader opens it for: ktCheckPeekable's
// reason and "Unable to open file '%s'.".
bool kaValidateMappingFile(const char* path);
