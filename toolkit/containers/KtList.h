// KtList<T>: a typed list over KtDoubleLinkedList whose elements live in heap
// cells owned by the list, and KtListRange, the walk over such a list:
//     for (KaMaterial* material : KtListRange(model.materials)) ...
// A list of pointers owns only the pointers, except through deleteAll.
//
// Threads: a KtListRange walks through cursors, which write the counts of
// the nodes they stand on (KtDoubleLinkedList.h), also on a const list; so
// do operator==, indexOf and appendCopies. Two threads must not walk one
// list at once, even to read it.
#pragma once

#include <concepts>
#include <type_traits>

#include "toolkit/containers/KtDoubleLinkedList.h"

class KtStr;

template <class T>
class KtListRange;

// Every element is a T made with new from the value given; the node's data
// pointer is the address of that cell. An element removed through a
// KtDLListCursor gives back its cell, which the caller then deletes as a T.
template <class T>
class KtList : public KtDoubleLinkedList {
public:
    KtList() = default;
    // Copies every live element into cells of its own (pointers are copied,
    // not the objects they point to).
    KtList(const KtList& other) : KtDoubleLinkedList() { appendAll(other); }
    KtList& operator=(const KtList& other) {
        if (this != &other) {
            removeAll();
            appendAll(other);
        }
        return *this;
    }
    // No cursor may stand on the list.
    ~KtList() { removeAll(); }

    // Appends a new cell holding a copy of value.
    KtList& append(const T& value) {
        KtDoubleLinkedList::append(new T(value));
        return *this;
    }

    // Appends a copy of every live element of the other list, in order. The
    // other list must not be this list.
    KtList& appendAll(const KtList& other) {
        for (KtDLListNode* node = other.head; node; node = node->next)
            if (!node->deleted) append(cellOf(node));
        return *this;
    }

    // Appends, for every element of the other list, a pointer to a new copy of
    // the object it points to (its copy constructor), or null for null.
    void appendCopies(const KtList& other)
        requires std::is_pointer_v<T> && std::is_class_v<std::remove_pointer_t<T>>
    {
        for (const T& pointer : KtListRange(other))
            append(pointer ? new std::remove_pointer_t<T>(*pointer) : nullptr);
    }

    // Removes every element from the last to the first, destroying each cell.
    // A node held by a cursor stays linked and marked deleted.
    void removeAll() {
        while (count > 0) {
            KtDLListNode* node = lastNode();
            delete static_cast<T*>(removeNode(node));
        }
    }

    // Removes every element from the last to the first and deletes the object
    // each one points to (null pointers are skipped).
    void deleteAll()
        requires std::is_pointer_v<T>
    {
        while (count > 0) {
            KtDLListNode* node = lastNode();
            T* cell = static_cast<T*>(node->data);
            T pointer = *cell;
            removeNode(node);
            delete cell;
            if (pointer) delete pointer;
        }
    }

    // Removes the last live element; nothing happens on an empty list.
    KtList& removeLast() {
        if (KtDLListNode* node = lastNode()) delete static_cast<T*>(removeNode(node));
        return *this;
    }

    // The index of the first element equal to value; -1 when there is none.
    [[nodiscard]] int indexOf(const T& value) const
        requires std::same_as<T, KtStr>
    {
        int index = 0;
        for (const T& element : KtListRange(*this)) {
            if (element == value) return index;
            ++index;
        }
        return -1;
    }

    // Same count and pairwise equal elements in order.
    [[nodiscard]] bool operator==(const KtList& other) const {
        if (count != other.count) return false;
        KtListRange mine(*this);
        KtListRange theirs(other);
        auto theirElement = theirs.begin();
        for (const T& element : mine) {
            if (!(element == *theirElement)) return false;
            ++theirElement;
        }
        return true;
    }

    // The element held in a node of this list.
    [[nodiscard]] static T& cellOf(KtDLListNode* node) { return *static_cast<T*>(node->data); }
};

// The walk over a KtList from its first live element to its end: an end cursor
// and a cursor on the current element. Making one costs no walk (the end
// cursor goes past the end at once), so a loop that stops early costs only
// the elements it visits. It serves a range-based for loop once;
// elements removed during the walk are skipped. Reading an element that was
// removed while the walk stood on it aborts, so a loop that removes the
// current element moves on without reading it again.
template <class T>
class KtListRange {
public:
    using Element = T;  // const T for a walk over a constant list
    using List = std::conditional_t<std::is_const_v<T>, const KtList<std::remove_const_t<T>>, KtList<T>>;

    explicit KtListRange(List& walked) : list(walked), endCursor(walked), cursor(walked) {
        endCursor.moveTo(walked.count);
    }
    // A walk over a temporary list would outlive it.
    KtListRange(std::remove_const_t<List>&&) = delete;
    KtListRange(const KtListRange&) = delete;
    KtListRange& operator=(const KtListRange&) = delete;

    List& list;
    KtDLListReadCursor endCursor;
    KtDLListReadCursor cursor;

    [[nodiscard]] bool atEnd() const { return cursor == endCursor; }
    [[nodiscard]] T& element() const { return *static_cast<T*>(cursor.data()); }
    void next() { cursor.next(); }

    struct Sentinel {};
    class Iterator {
    public:
        explicit Iterator(KtListRange* walk) : range(walk) {}
        T& operator*() const { return range->element(); }
        T* operator->() const { return &range->element(); }
        Iterator& operator++() {
            range->next();
            return *this;
        }
        bool operator==(Sentinel) const { return range->atEnd(); }

    private:
        KtListRange* range;
    };

    [[nodiscard]] Iterator begin() { return Iterator(this); }
    [[nodiscard]] Sentinel end() const { return {}; }
};

template <class T>
KtListRange(KtList<T>&) -> KtListRange<T>;
template <class T>
KtListRange(const KtList<T>&) -> KtListRange<const T>;

// Whether two lists of pointers hold as many objects and, pair by pair in
// order, both a null pointer or both objects that same(mine, theirs) finds
// alike. Walks both lists (see Threads above).
template <class T, class Same>
[[nodiscard]] bool ktSameObjects(const KtList<T*>& mine, const KtList<T*>& theirs, Same same) {
    if (mine.count != theirs.count) return false;
    KtListRange theirWalk(theirs);
    auto their = theirWalk.begin();
    for (const T* object : KtListRange(mine)) {
        const T* theirObject = *their;
        ++their;
        if (!object != !theirObject) return false;
        if (object && !same(*object, *theirObject)) return false;
    }
    return true;
}
