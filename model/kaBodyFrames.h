// Frames of a body relative to the root, composed along its parent links
// (row vectors: a body's frame acts first, then its parent's). The root's own
// frame and the bodies' scales are never applied. Every walk ends at a body
// with id 0, at a missing parent link, or where the links come back on
// themselves, so a broken hierarchy cannot make it loop.
#pragma once

#include "math/KtCoordSystem.h"

class KaBody;
class KaGenericBody;

// out := the body's global frame at rest: the identity for the root (id 0),
// else the body's frame times each ancestor's frame below the root, as
// affine products. A null body gives the identity.
void kaGlobalCoordSystemAtRest(KtCoordSystem& out, const KaGenericBody* body);
// m := m · (body's frame) · (its parent's frame) · ... up to but not
// including the body with id 0. Started from the identity it gives the
// body's frame relative to the root.
void kaAccumulateBodyFrame(KtCoordSystem& m, const KaBody* body);
