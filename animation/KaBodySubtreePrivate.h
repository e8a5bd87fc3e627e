// KaBodySubtree: the bodies below a top body laid out once, for operations
// that combine each body with its children (sums over subtrees, matching two
// trees). The children links are followed breadth first, so every body
// stands before its children and one backward pass over the nodes sees each
// body after all of its descendants.
//
//     const KaBodySubtree tree(root);
//     for (std::size_t i = tree.nodes.size(); i-- > 0;)
//         for (int child : tree.nodes[i].children) ...   // already finished
//
// Each body is laid out once: a child reached before (a ring of children
// links, or a body listed under two parents) stays where it was first
// reached, and null children are left out. The tree borrows the bodies.
#pragma once

#include <vector>

class KaBodyObj;

class KaBodySubtree {
public:
    struct Node {
        const KaBodyObj* body = nullptr;
        // Indices of the child nodes, in child order.
        std::vector<int> children;
    };

    // Node 0 is the top body; a null top gives one node without body.
    explicit KaBodySubtree(const KaBodyObj* top);

    std::vector<Node> nodes;
};
