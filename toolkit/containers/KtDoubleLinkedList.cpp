#include "toolkit/containers/KtDoubleLinkedList.h"

#include <cstdio>
#include <cstdlib>

// Reading a removed element is a fault of the caller that nothing can repair.
[[noreturn]] static void abortOnDeletedNode() {
    std::fputs("Kt_DLListCursor::data(): retrieving data from deleted node.\n", stdout);
    std::fflush(stdout);
    std::abort();
}

// The first live node from node along next, node included.
static KtDLListNode* liveFrom(KtDLListNode* node) {
    while (node && node->deleted) node = node->next;
    return node;
}

// The first live node from node along prev, node included.
static KtDLListNode* liveBackFrom(KtDLListNode* node) {
    while (node && node->deleted) node = node->prev;
    return node;
}

// ---------------------------------------------------------------------------
// KtDoubleLinkedList

KtDoubleLinkedList::~KtDoubleLinkedList() {
    KtDLListNode* node = head;
    while (node) {
        KtDLListNode* following = node->next;
        delete node;
        node = following;
    }
    head = nullptr;
    tail = nullptr;
}

// Emptiness is tested by the head, not by the live count: a removed node that
// a cursor still holds stays in the chain, and the new node must follow it so
// that the cursor reaches it and the old node is not lost.
KtDLListNode* KtDoubleLinkedList::prepend(void* data) {
    auto* node = new KtDLListNode(data);
    if (!head) {
        head = node;
        tail = node;
    } else {
        node->next = head;
        head->prev = node;
        head = node;
    }
    ++count;
    return node;
}

KtDLListNode* KtDoubleLinkedList::append(void* data) {
    auto* node = new KtDLListNode(data);
    if (!head) {
        head = node;
        tail = node;
    } else {
        node->prev = tail;
        tail->next = node;
        tail = node;
    }
    ++count;
    return node;
}

KtDLListNode* KtDoubleLinkedList::lastNode() const {
    return liveBackFrom(tail);
}

// An index the live count rules out is answered without a walk, so that a
// cursor sent past the end (as every KtListRange's end cursor is) costs
// nothing whatever the list's length.
KtDLListNode* KtDoubleLinkedList::nodeAt(int i) const {
    if (i < 0 || i >= count) return nullptr;
    KtDLListNode* node = liveFrom(head);
    for (int index = 0; node && index < i; ++index) node = liveFrom(node->next);
    return node;
}

void* KtDoubleLinkedList::removeNode(KtDLListNode* node) {
    void* data = node->data;
    if (node->refCount > 0) {
        node->deleted = true;
    } else {
        unlinkAndFree(node);
    }
    --count;
    return data;
}

void* KtDoubleLinkedList::removeAt(int i) {
    KtDLListCursor cursor(*this);
    cursor.moveTo(i);
    return cursor.remove();
}

void* KtDoubleLinkedList::operator[](int i) const {
    KtDLListNode* node = nodeAt(i);
    if (!node) {
        std::printf("KtDoubleLinkedList::operator [] (int) : element %d not found!\n", i);
        return nullptr;
    }
    return node->data;
}

void KtDoubleLinkedList::appendAll(const KtDoubleLinkedList& other) {
    for (KtDLListNode* node = liveFrom(other.head); node; node = liveFrom(node->next))
        append(node->data);
}

void KtDoubleLinkedList::unlinkAndFree(KtDLListNode* node) {
    if (node->prev) node->prev->next = node->next;
    if (node->next) node->next->prev = node->prev;
    if (node == head) head = node->next;
    if (node == tail) tail = node->prev;
    delete node;
}

std::ostream& ktPrintList(std::ostream& stream, const KtDoubleLinkedList& list) {
    stream << "[" << std::endl;
    if (list.count == 0) {
        stream << "Empty" << std::endl;
    } else {
        for (KtDLListNode* node = liveFrom(list.head); node; node = liveFrom(node->next))
            stream << "   " << node->data << std::endl;
    }
    stream << "]";
    return stream;
}

// ---------------------------------------------------------------------------
// Kt_DLListCursor

Kt_DLListCursor::Kt_DLListCursor(const Kt_DLListCursor& other) : node(other.node), atEnd(other.atEnd) {
    if (node) holdNode(node);
}

Kt_DLListCursor::~Kt_DLListCursor() {
    // The concrete destructors have let go of the node already; freeNode can
    // no longer be reached from here.
    if (node) --node->refCount;
}

void Kt_DLListCursor::start(const KtDoubleLinkedList* walked) {
    node = nullptr;
    atEnd = false;
    if (walked->count == 0) {
        atEnd = true;
        return;
    }
    node = liveFrom(walked->head);
    holdNode(node);
}

void Kt_DLListCursor::releaseNode(KtDLListNode* released) {
    --released->refCount;
    if (released->refCount == 0 && released->deleted) freeNode(released);
}

void Kt_DLListCursor::leave() {
    if (!node) return;
    KtDLListNode* left = node;
    node = nullptr;
    releaseNode(left);
}

void Kt_DLListCursor::next() {
    if (!node && atEnd) return;
    KtDLListNode* candidate;
    if (node) {
        candidate = node->next;  // read before the release, which may free the node
        leave();
    } else {
        candidate = list()->head;
    }
    while (candidate) {
        holdNode(candidate);
        if (!candidate->deleted) {
            node = candidate;
            atEnd = false;
            return;
        }
        KtDLListNode* following = candidate->next;
        releaseNode(candidate);
        candidate = following;
    }
    node = nullptr;
    atEnd = true;
}

KtDLListNode* Kt_DLListCursor::previousNode() const {
    if (atEnd) return list()->lastNode();
    if (!node) return nullptr;
    return liveBackFrom(node->prev);
}

void Kt_DLListCursor::previous() {
    KtDLListNode* target = previousNode();
    leave();
    node = target;
    if (node) holdNode(node);
    atEnd = false;
}

void Kt_DLListCursor::standOn(KtDLListNode* target) {
    node = target;
    if (node) holdNode(node);
    atEnd = node == nullptr;
}

// Each target is found after leave(), which may free the node left.
void Kt_DLListCursor::first() {
    leave();
    standOn(liveFrom(list()->head));
}

void Kt_DLListCursor::last() {
    leave();
    standOn(list()->lastNode());
}

void Kt_DLListCursor::moveTo(int i) {
    leave();
    standOn(list()->nodeAt(i));
}

int Kt_DLListCursor::index() const {
    if (!node) return atEnd ? list()->count : -1;
    int live = 0;
    for (KtDLListNode* walked = list()->head; walked && walked != node; walked = walked->next)
        if (!walked->deleted) ++live;
    return live;
}

void* Kt_DLListCursor::data() const {
    if (!node) return nullptr;
    if (node->deleted) abortOnDeletedNode();
    return node->data;
}

void Kt_DLListCursor::swapData(Kt_DLListCursor& a, Kt_DLListCursor& b) {
    if (!a.node || !b.node) return;
    if (a.index() == b.index()) return;
    if (a.node->deleted || b.node->deleted) abortOnDeletedNode();
    void* held = a.node->data;
    a.node->data = b.node->data;
    b.node->data = held;
}

// ---------------------------------------------------------------------------
// KtDLListReadCursor

KtDLListReadCursor::KtDLListReadCursor(const KtDoubleLinkedList& walked) : walkedList(&walked) {
    start(walkedList);
}

KtDLListReadCursor::KtDLListReadCursor(const KtDLListReadCursor& other)
    : Kt_DLListCursor(other), walkedList(other.walkedList) {}

KtDLListReadCursor::~KtDLListReadCursor() {
    leave();
}

void KtDLListReadCursor::freeNode(KtDLListNode* freed) {
    // A read cursor never changes the list's ends: a removed head or tail
    // stays linked until a modifying cursor or the list's destructor frees it.
    if (freed == walkedList->head || freed == walkedList->tail) return;
    freed->prev->next = freed->next;
    freed->next->prev = freed->prev;
    delete freed;
}

// ---------------------------------------------------------------------------
// KtDLListCursor

KtDLListCursor::KtDLListCursor(KtDoubleLinkedList& walked) : walkedList(&walked) {
    start(walkedList);
}

KtDLListCursor::KtDLListCursor(const KtDLListCursor& other)
    : Kt_DLListCursor(other), walkedList(other.walkedList) {}

KtDLListCursor::~KtDLListCursor() {
    leave();
}

void KtDLListCursor::freeNode(KtDLListNode* freed) {
    walkedList->unlinkAndFree(freed);
}

void KtDLListCursor::insertBefore(void* data) {
    if (!node) {
        if (atEnd) {
            walkedList->append(data);
        } else {
            walkedList->prepend(data);
        }
        return;
    }
    if (node == walkedList->head) {
        walkedList->prepend(data);
        return;
    }
    auto* inserted = new KtDLListNode(data);
    inserted->prev = node->prev;
    inserted->next = node;
    node->prev->next = inserted;
    node->prev = inserted;
    ++walkedList->count;
}

void KtDLListCursor::insertAfter(void* data) {
    if (!node) {
        walkedList->prepend(data);
        return;
    }
    if (node == walkedList->tail) {
        walkedList->append(data);
        return;
    }
    auto* inserted = new KtDLListNode(data);
    inserted->prev = node;
    inserted->next = node->next;
    node->next->prev = inserted;
    node->next = inserted;
    ++walkedList->count;
}

void* KtDLListCursor::remove() {
    if (!node) return nullptr;
    if (node->deleted) abortOnDeletedNode();
    node->deleted = true;
    --walkedList->count;
    return node->data;
}

void KtDLListCursor::setData(void* data) {
    if (node) node->data = data;
}
