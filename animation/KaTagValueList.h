// KaTagValueList: an ordered list of named text values (tag, value) that a
// frame carries for free-form annotations, body-map attribute values and its
// named timecodes, with the one-line text form in which frame records store it.
// An owner holds its list through a KaTagValueList* that is null while it has
// no pairs; the static "holder" forms below create and delete the list for it:
//     KaTagValueList::set(frame.tags, "take", "2");          // creates the list
//     KtStr line = KaTagValueList::format(frame.tags, true);  // ":take \"2\""
#pragma once

#include "toolkit/containers/KtList.h"
#include "toolkit/messages/KtMessageList.h"
#include "toolkit/strings/KtStr.h"

// One pair: the tag, then the value. Inside a list neither is the null string;
// the empty value "" is a valid value.
struct KaTagValue {
    KtStr tag;
    KtStr value;

    bool operator==(const KaTagValue& other) const { return tag == other.tag && value == other.value; }
};

// The prefix of the tags that hold a frame's named timecodes ("$$tc_" and the
// timecode's name). Every tag beginning with "$$" is internal.
inline constexpr const char* kaTimecodeTagPrefix = "$$tc_";

// The pairs in insertion order; tags are compared exactly (byte by byte, with
// case). As long as pairs enter through set (the parser and the merges do),
// a tag occurs at most once.
class KaTagValueList : public KtList<KaTagValue> {
public:
    KaTagValueList() = default;
    // A list filled by copyFrom.
    KaTagValueList(const KaTagValueList& source, bool withTimecodes = true);
    // copyFrom with the timecode tags.
    KaTagValueList& operator=(const KaTagValueList& source);

    // The text form of every pair: with colonTags ":tag \"value\"", else
    // "tag \"value\"", pairs separated by two blanks. In the value every
    // backslash is doubled and every double quote gets a backslash before it;
    // the tag is written as it is. An empty list gives "".
    [[nodiscard]] KtStr format(bool colonTags) const;
    // The same for a holder; "" for a null holder.
    [[nodiscard]] static KtStr format(const KaTagValueList* holder, bool colonTags);

    // Reads pairs from the front of text (which is consumed) into the holder,
    // each stored with set, the list created when the first pair arrives and
    // deleted when left empty. With colonTags every tag must start with ':';
    // reading then ends quietly at the first text that is no such tag or that
    // has no value. Errors go onto list (which must not be null), with
    // "Unable to read tag value pair." on top when the newest message is then
    // an error; pairs stored before a failure stay. Safe on untrusted text.
    static void parse(KtStr& text, KaTagValueList*& holder, bool colonTags, KtMessageList* list);

    // A copy of the value of the first pair with the tag; null when absent.
    [[nodiscard]] KtStr value(const KtStr& tag) const;
    // The first pair with the tag gets the value; a null value removes that
    // pair instead. Without such a pair a non-null value is appended as a new
    // pair and a null value changes nothing. The tag must not be null.
    void set(const KtStr& tag, const KtStr& value);
    // set on a holder: a non-null value creates the list when the holder is
    // null, and a list that the removal leaves empty is deleted and the
    // holder nulled.
    static void set(KaTagValueList*& holder, const KtStr& tag, const KtStr& value);

    // True for the same object or two null holders; false when exactly one is
    // null; else the same pairs in the same order.
    [[nodiscard]] static bool equals(const KaTagValueList* a, const KaTagValueList* b);

    // Empties the list and appends a copy of every source pair in order;
    // without withTimecodes the "$$tc_" pairs are skipped. Copying a list onto
    // itself changes nothing.
    void copyFrom(const KaTagValueList& source, bool withTimecodes);
    // Holder assignment: nothing for the same holder; a null source deletes
    // the target's list and nulls it; otherwise the target's list is refilled
    // by copyFrom, or built by copy when the target is null (without
    // withTimecodes the result may be an empty, non-null list).
    static void assign(KaTagValueList*& target, const KaTagValueList* source, bool withTimecodes);

    // set for every source pair in order: source values overwrite, new tags
    // are appended.
    void mergeAll(const KaTagValueList& source);
    // Nothing for a null source; holder assignment (with timecodes) for a
    // null target; else mergeAll.
    static void mergeAll(KaTagValueList*& target, const KaTagValueList* source);
    // Appends every source pair whose tag the list does not have yet (values
    // already there stay); without withTimecodes "$$tc_" pairs are skipped.
    void mergeMissing(const KaTagValueList& source, bool withTimecodes);
    // Nothing for a null source; holder assignment with the same flag for a
    // null target; else mergeMissing.
    static void mergeMissing(KaTagValueList*& target, const KaTagValueList* source, bool withTimecodes);

    // The pair with the tag; null when absent.
    [[nodiscard]] KaTagValue* find(const KtStr& tag) const;
};

// Whether the tag is usable as a plain user tag: it does not begin with "$$",
// is not empty and holds no blank, tab, line feed or carriage return. The tag
// must not be null.
[[nodiscard]] bool kaIsPlainTag(const KtStr& tag);

// Whether a tag names a frame's timecode: it begins with "$$tc_".
[[nodiscard]] bool kaIsTimecodeTag(const KtStr& tag);
