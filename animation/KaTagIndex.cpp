// The tag index of animation/KaTagIndexPrivate.h.
#include "animation/KaTagIndexPrivate.h"

namespace {

// Lists of up to this many pairs are always walked: a walk over so few costs
// less than a table.
constexpr int kWalkedPairs = 8;

}  // namespace

// Keeps the address of the caller's pointer, so a list that set creates or deletes shows up in the
// caller's holder at once.
KaTagIndex::KaTagIndex(KaTagValueList*& holder) : holder_(&holder), deletesEmpty_(true) {}

// holder_ points at this object's own own_, which lets both forms share the same code; a
// memberwise copy would point into the old object.
KaTagIndex::KaTagIndex(KaTagValueList& list) : own_(&list), holder_(&own_) {}

KaTagIndex::KaTagIndex(const KaTagValueList* list) : read_(list) {}

KaTagIndex KaTagIndex::reading(const KaTagValueList* list) { return KaTagIndex(list); }

void KaTagIndex::buildIfWorthIt() const {
    const KaTagValueList* pairs = list();
    // The order of the tests matters: lookups_ grows only for an unindexed list that is long
    // enough. With 9 pairs the first look-up walks and the second builds the table; with 8 every
    // look-up walks.
    if (built_ || !pairs || pairs->count <= kWalkedPairs || ++lookups_ < 2) return;
    table_.reserve(static_cast<std::size_t>(pairs->count));
    for (KtDLListNode* node = pairs->head; node; node = node->next) {
        if (node->deleted) continue;
        const KtStr& tag = KaTagValueList::cellOf(node).tag;
        // A null tag equals no tag that can be looked up here.
        if (tag.isNull()) continue;
        // Nodes arrive from head to tail, so the first one with a tag holds the entry and a
        // refused insert marks the tag as repeated.
        if (!table_.insert(node)) repeated_.emplace(keyOf(tag));
    }
    built_ = true;
}

KtDLListNode* KaTagIndex::firstNode(const KtStr& tag) const {
    const KaTagValueList* pairs = list();
    if (!pairs) return nullptr;
    buildIfWorthIt();
    // Null tags are left out of the table, so a look-up for one has to walk.
    if (!built_ || tag.isNull()) {
        for (KtDLListNode* node = pairs->head; node; node = node->next)
            if (!node->deleted && KaTagValueList::cellOf(node).tag == tag) return node;
        return nullptr;
    }
    return table_.find(keyOf(tag));
}

KaTagValue* KaTagIndex::find(const KtStr& tag) const {
    KtDLListNode* node = firstNode(tag);
    return node ? &KaTagValueList::cellOf(node) : nullptr;
}

KtStr KaTagIndex::value(const KtStr& tag) const {
    const KaTagValue* pair = find(tag);
    return pair ? pair->value : KtStr();
}

void KaTagIndex::removeFirst(const KtStr& tag, KtDLListNode* node) {
    if (built_ && !tag.isNull()) {
        // The entry's key is the text of the node's own tag, so it goes
        // before the node does.
        table_.erase(keyOf(tag));
        // If the tag was repeated, the next live node with it becomes the first and must take over
        // the entry. In a, b, a, removing the first a makes the table point at the last node.
        if (repeated_.find(keyOf(tag)) != repeated_.end()) {
            for (KtDLListNode* later = node->next; later; later = later->next) {
                if (later->deleted || KaTagValueList::cellOf(later).tag != tag) continue;
                table_.insert(later);
                break;
            }
        }
    }
    // removeNode hands back the pair, which is deleted here; the search above needed node->next,
    // so this comes last.
    delete static_cast<KaTagValue*>((*holder_)->removeNode(node));
}

void KaTagIndex::set(const KtStr& tag, const KtStr& value) {
    KaTagValueList*& pairs = *holder_;
    if (!pairs) {
        if (value.isNull()) return;
        pairs = new KaTagValueList;
    }
    if (KtDLListNode* node = firstNode(tag)) {
        if (value.isNull()) {
            removeFirst(tag, node);
        } else {
            // Only the value changes, so the table's key, which is the text of the node's tag,
            // stays valid.
            KaTagValueList::cellOf(node).value = value;
        }
    } else if (!value.isNull()) {
        // Appended through the base class to get the new node back, which the table needs.
        KtDLListNode* added = static_cast<KtDoubleLinkedList&>(*pairs).append(
            new KaTagValue{KtStr(tag.c_str()), KtStr(value.c_str())});
        if (built_) table_.insert(added);
    }
    // Checked after every call, so a holder that came in with an empty list loses it even when
    // nothing was removed.
    if (deletesEmpty_ && pairs->count == 0) {
        delete pairs;
        pairs = nullptr;
        table_.clear();
        repeated_.clear();
        // A list created later through the same holder must not be answered from the old table;
        // lookups_ keeps its count.
        built_ = false;
    }
}
