// Model matching: whether two models, each with its mapping, have the same
// driven skeleton (the same tree of bodies carrying equal body maps, with the
// same rest orientations and, unless translations are free, the same rest
// positions), and the correspondence of body names when they do. Beside it
// are the queries on driven bodies that matching and motion conversion use.
//
//     KaBodyNameMap names;
//     if (kaMatchModels(a, mappingA, b, mappingB, &names, false)) ...   // names["Spine"] == "Spine_b"
//
// A body is driven when its mapping has a body map for its id that drives a
// rotation or a translation. Every walk down the children visits each body
// once, skips null children and keeps its own stack, so deep chains and
// child rings are safe. Nothing here reports a message.
#pragma once

#include "toolkit/containers/KtList.h"
#include "toolkit/strings/KtStr.h"

#include <map>

class KaBody;
class KaBodyObj;
class KaGenericBody;
class KaMapping;
class KaModel;
class KaUnlockedTransform;
class KaUnlockedTransformList;

// From a body name of the first model to its counterpart's in the second; a
// null name is keyed (and stored) as "".
using KaBodyNameMap = std::map<KtStr, KtStr>;

// How far two rest frames may differ, element by element, and still count as
// the same.
inline constexpr double kaRestFrameTolerance = 0.001;

// Whether the upper-left 3x3 parts of the two bodies' own coordinate systems
// differ by at most the tolerance in every element; false for a null body.
[[nodiscard]] bool kaSameRestRotation(const KaGenericBody* a, const KaGenericBody* b);
// The same for the translations (row 3).
[[nodiscard]] bool kaSameRestTranslation(const KaGenericBody* a, const KaGenericBody* b);

// Whether some body below the given one (not the body itself) is driven;
// false for a null body.
[[nodiscard]] bool kaHasDrivenDescendant(const KaBodyObj* body, const KaMapping& mapping);
// Appends the topmost driven bodies below the model's root (the body in slot
// 0), in depth-first child order; nothing when the model has no root.
void kaCollectDrivenBodies(KtList<KaBody*>& out, const KaModel& model, const KaMapping& mapping);
// The same below a given body of a model; nothing for a null body.
void kaCollectDrivenBodiesBelow(KtList<KaBody*>& out, const KaBodyObj* body, const KaMapping& mapping);
// out[k - 1] := the list's transform of channel code k (1 tx .. 6 rz) when it
// is driven, else null; all null for a null list.
void kaDrivenChannels(KaUnlockedTransform* out[6], const KaUnlockedTransformList* list);

// Whether the subtrees below a and b match: where either has a driven body
// below it, each non-null child of a finds exactly one child of b with an
// agreeing body map (both absent, or equal with the same locked variables),
// the same rest rotation, the same rest translation (not asked when
// freeTranslations is set and the child of a drives a translation) and a
// matching subtree; several such children are told apart by the name of a's
// child. Name pairs are written as the walk goes, also for candidates that
// are not chosen in the end. A null body counts as a body without children.
[[nodiscard]] bool kaMatchBodies(const KaBodyObj* a, const KaBodyObj* b, const KaMapping& mappingA,
                                 const KaMapping& mappingB, KaBodyNameMap& names, bool freeTranslations);
// Whether the two models match: the roots have the same rest frame and
// kaMatchBodies holds for them. On a match, names (when given) is replaced by
// the correspondence, the roots' pair included; otherwise it is untouched.
// False when either model has no root.
[[nodiscard]] bool kaMatchModels(const KaModel& a, const KaMapping& mappingA, const KaModel& b,
                                 const KaMapping& mappingB, KaBodyNameMap* names, bool freeTranslations);
