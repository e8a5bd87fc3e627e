// The body subtree layout of animation/KaBodySubtreePrivate.h.
#include "animation/KaBodySubtreePrivate.h"

#include "model/KaBody.h"

#include <cstddef>
#include <unordered_set>

KaBodySubtree::KaBodySubtree(const KaBodyObj* top) {
    nodes.push_back(Node{top, {}});
    if (!top) return;
    std::unordered_set<const KaBodyObj*> reached{top};
    // The node list is also the queue: it grows while the loop runs. Nodes are indexed afresh
    // because push_back may move them.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const KaBodyObj* body = nodes[i].body;
        for (int c = 0; c < body->numChildren(); ++c) {
            const KaBodyObj* child = body->child(c);
            if (!child || !reached.insert(child).second) continue;
            // The size before the push is the index the child is about to get.
            nodes[i].children.push_back(static_cast<int>(nodes.size()));
            nodes.push_back(Node{child, {}});
        }
    }
}
