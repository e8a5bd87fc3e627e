// An untyped doubly linked list of data pointers and the cursors that walk it.
// Nodes count the cursors standing on them, so an element can be removed under
// a cursor: the node is only marked deleted and is unlinked and freed when the
// last cursor leaves it. KtList<T> (KtList.h) gives the list a type.
//
// Threads: a cursor writes the count of each node it stands on (a plain
// int), a read cursor on a const list too, and frees removed nodes as it
// leaves them. A list is walked by one thread at a time, even to read it.
#pragma once

#include <ostream>

// One node of a KtDoubleLinkedList.
struct KtDLListNode {
    void* data;                  // the element; for a KtList<T> the address of its heap cell
    bool deleted = false;        // removed; still linked only for the cursors on it
    int refCount = 0;            // cursors and walks currently holding the node
    KtDLListNode* next = nullptr;
    KtDLListNode* prev = nullptr;

    explicit KtDLListNode(void* nodeData = nullptr) : data(nodeData) {}
};

// The list never touches what the data pointers point to.
class KtDoubleLinkedList {
public:
    KtDLListNode* head = nullptr;  // first node, live or deleted
    KtDLListNode* tail = nullptr;  // last node, live or deleted
    int count = 0;                 // live (not deleted) nodes

    KtDoubleLinkedList() = default;
    // Frees every node, live or deleted. No cursor may stand on the list.
    ~KtDoubleLinkedList();
    KtDoubleLinkedList(const KtDoubleLinkedList&) = delete;
    KtDoubleLinkedList& operator=(const KtDoubleLinkedList&) = delete;

    // A new live node at the head or the tail. Deleted nodes still linked for
    // a cursor stay in the chain: the new node goes before or after them.
    KtDLListNode* prepend(void* data);
    KtDLListNode* append(void* data);

    // The last live node; null when there is none.
    [[nodiscard]] KtDLListNode* lastNode() const;
    // The live node with index i among the live nodes; null when there is none.
    // Costs i steps; an index outside 0 to count - 1 costs none.
    [[nodiscard]] KtDLListNode* nodeAt(int i) const;

    // Removes the element of a live node of this list and returns its data.
    // A node held by a cursor is only marked deleted; otherwise it is freed.
    void* removeNode(KtDLListNode* node);
    // Removes the live element at index i (0 to count - 1); returns its data.
    void* removeAt(int i);

    // The data of the live element at index i. When there is none, prints a
    // notice on standard output and returns null.
    void* operator[](int i) const;

    // Appends the data pointer of every live node of the other list, in order.
    // The other list must not be this list.
    void appendAll(const KtDoubleLinkedList& other);

private:
    friend class KtDLListCursor;
    // Unlinks a node from the chain and frees it, mending head and tail.
    void unlinkAndFree(KtDLListNode* node);
};

// Writes "[", one line per live element with its data pointer, and "]".
std::ostream& ktPrintList(std::ostream& stream, const KtDoubleLinkedList& list);

// The base of the list cursors. A cursor stands on an element (node set), past
// the end (no node, atEnd) or before the start (no node, not atEnd). The node a
// cursor stands on is held: removing its element only marks it deleted.
// Cursors must not outlive their list.
class Kt_DLListCursor {
public:
    KtDLListNode* node = nullptr;  // the current node, held; null on no element
    bool atEnd = false;            // past the last element

    Kt_DLListCursor() = default;
    // Same list, same node (held once more), same position.
    Kt_DLListCursor(const Kt_DLListCursor& other);
    Kt_DLListCursor& operator=(const Kt_DLListCursor&) = delete;
    // The concrete cursors release their node in their own destructors, where
    // freeNode still reaches them.
    virtual ~Kt_DLListCursor();

    [[nodiscard]] virtual const KtDoubleLinkedList* list() const = 0;
    // Unlinks and frees a deleted node whose last reference has gone.
    virtual void freeNode(KtDLListNode* node) = 0;

    static void holdNode(KtDLListNode* node) { ++node->refCount; }
    // Drops one reference; frees a deleted node when it was the last one.
    void releaseNode(KtDLListNode* node);

    // Moves to the following live element, or past the end. From before the
    // start it moves to the first live element; past the end it stays there.
    void next();
    // The live node before the cursor, without moving: from past the end the
    // last live node. Null when there is none.
    [[nodiscard]] KtDLListNode* previousNode() const;
    // Moves to previousNode(); before the start when there is none.
    void previous();
    // Moves to the first or last live element, or past the end when there is none.
    void first();
    void last();
    // Moves to the live element at index i; i equal to the list's count (or
    // outside 0 to count) goes past the end, at once.
    void moveTo(int i);
    // The index of the current element among the live elements: for a removed
    // element, the number of live elements before it. Past the end: the
    // list's count; before the start: -1.
    [[nodiscard]] int index() const;
    // The current element's data pointer; null with no current element.
    // Reading a removed element prints a notice and aborts.
    [[nodiscard]] void* data() const;
    // Exchanges the data pointers of the elements two cursors stand on.
    static void swapData(Kt_DLListCursor& a, Kt_DLListCursor& b);

    // Both past the end, or both on the same node.
    friend bool operator==(const Kt_DLListCursor& a, const Kt_DLListCursor& b) {
        if (a.atEnd || b.atEnd) return a.atEnd == b.atEnd;
        return a.node == b.node;
    }

protected:
    // Stands on the first live element of the list, or past the end.
    void start(const KtDoubleLinkedList* walked);
    // Lets go of the current node, if any.
    void leave();
    // After leave(): stands on target and holds it, or goes past the end
    // when target is null.
    void standOn(KtDLListNode* target);
};

// A cursor that reads a list. Leaving a removed element it frees the node,
// except at the list's head or tail, which it leaves in place (marked
// deleted) so that it never changes the list itself.
class KtDLListReadCursor : public Kt_DLListCursor {
public:
    explicit KtDLListReadCursor(const KtDoubleLinkedList& walked);
    KtDLListReadCursor(const KtDLListReadCursor& other);
    ~KtDLListReadCursor() override;

    [[nodiscard]] const KtDoubleLinkedList* list() const override { return walkedList; }
    void freeNode(KtDLListNode* node) override;

private:
    const KtDoubleLinkedList* walkedList;
};

// A cursor that may also insert, remove and replace elements.
class KtDLListCursor : public Kt_DLListCursor {
public:
    explicit KtDLListCursor(KtDoubleLinkedList& walked);
    KtDLListCursor(const KtDLListCursor& other);
    ~KtDLListCursor() override;

    [[nodiscard]] KtDoubleLinkedList* list() const override { return walkedList; }
    void freeNode(KtDLListNode* node) override;

    // A new live node before the current one (past the end: at the tail; on
    // the head or before the start: at the head). The cursor does not move.
    void insertBefore(void* data);
    // A new live node after the current one (no current node: at the head; on
    // the tail: at the tail). The cursor does not move.
    void insertAfter(void* data);
    // Marks the current element deleted and returns its data; the node is
    // freed when the cursor leaves it. Removing a removed element prints a
    // notice and aborts; with no current element nothing happens (null).
    void* remove();
    // Replaces the current element's data pointer.
    void setData(void* data);

private:
    KtDoubleLinkedList* walkedList;
};
