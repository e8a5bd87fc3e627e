// KaTagIndex: the pairs of one tag/value list found by tag for the length of
// one operation, so that an operation that looks up or sets many tags of a
// list (a tag line being read, a merge, the copy of another frame's tags)
// does not walk the list for each of them. It answers as the list's own
// find, value and set do: the first pair with the tag, compared exactly.
//
//     KaTagIndex index(frame.tags);              // the frame's holder
//     for (...) index.set(tag, value);           // KaTagValueList::set(frame.tags, tag, value)
//
// While the index lives, every change to the list goes through it; it holds
// pointers to the list's nodes and must not outlive the list. Until an
// operation looks up a second tag in a list longer than a few pairs, the
// index walks the list as the list itself would; from then on it keeps a
// table of the tags, so an index made for a single look-up costs no more
// than that look-up.
#pragma once

#include "animation/KaTagValueList.h"
#include "animation/KaTextKeyIndexPrivate.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

class KaTagIndex {
public:
    // The list the holder points at, null while there is none; set creates
    // the list when the first pair arrives and deletes a list it leaves
    // empty, as KaTagValueList::set(holder, ...) does.
    explicit KaTagIndex(KaTagValueList*& holder);
    // The list itself: set never deletes it, as KaTagValueList::set does not.
    explicit KaTagIndex(KaTagValueList& list);
    // A list (or null) that is only read: find and value, never set.
    [[nodiscard]] static KaTagIndex reading(const KaTagValueList* list);
    KaTagIndex(const KaTagIndex&) = delete;
    KaTagIndex& operator=(const KaTagIndex&) = delete;

    // The first pair with the tag; null when absent.
    [[nodiscard]] KaTagValue* find(const KtStr& tag) const;
    // A copy of that pair's value; null when absent.
    [[nodiscard]] KtStr value(const KtStr& tag) const;
    // KaTagValueList::set on the list, in the holder form when the index
    // was made on a holder. Not for a read-only index.
    void set(const KtStr& tag, const KtStr& value);

private:
    struct TagOfNode {
        std::string_view operator()(const KtDLListNode& node) const {
            return keyOf(KaTagValueList::cellOf(const_cast<KtDLListNode*>(&node)).tag);
        }
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view tag) const { return std::hash<std::string_view>{}(tag); }
    };

    explicit KaTagIndex(const KaTagValueList* list);
    // The list as it now stands; null while a holder has none.
    [[nodiscard]] const KaTagValueList* list() const { return holder_ ? *holder_ : read_; }
    // Tags compare as their texts up to the first zero byte, as KtStr's ==
    // compares them.
    static std::string_view keyOf(const KtStr& tag) { return std::string_view(tag.c_str()); }
    [[nodiscard]] KtDLListNode* firstNode(const KtStr& tag) const;
    // Builds the table at the second look-up in a list longer than a walk
    // should be.
    void buildIfWorthIt() const;
    void removeFirst(const KtStr& tag, KtDLListNode* node);

    KaTagValueList* own_ = nullptr;
    // Null for a read-only index, which reads read_ instead.
    KaTagValueList** holder_ = nullptr;
    const KaTagValueList* read_ = nullptr;
    bool deletesEmpty_ = false;
    mutable int lookups_ = 0;
    mutable bool built_ = false;
    // The first live node of each tag, keyed by the text of that node's own
    // tag (which lives as long as the node).
    mutable KaTextKeyIndex<KtDLListNode, TagOfNode> table_;
    // The tags that the list held more than once when the table was built;
    // set adds no tag twice, so only these can have a live node after the
    // first.
    mutable std::unordered_set<std::string, Hash, std::equal_to<>> repeated_;
};
