// The bundle file, which carries everything one animation needs in one file
// (a text model, a mapping, a motion and, when it has content, a scaling,
// separated by "END:" lines), and the conversion that prepares a motion for
// it: re-expressing a source model's motion as a motion of a target model
// whose bodies are driven by standard body maps.
//
//     KaMapping standardMapping;
//     KaMotion standardMotion;
//     kaConvertMotionToBodyMaps(standardMapping, standardMotion, source, target, sourceMapping, motion);
//     kaWriteBundleFile(path, targetData, standardMapping, standardMotion, scaling);
//     if (ktErrorPending()) ...
//
// Messages go to ktGlobalMessages.
#pragma once

#include "toolkit/strings/KtStr.h"

class KaMapping;
class KaModel;
class KaModelData;
class KaMotion;
class KaScaling;

// Writes the bundle at path: the model as a text model file, "END:\n", the
// mapping file text, "END:\n", the motion file in the motion's format and,
// when the scaling holds a body scaling or an include entry, "END:\n" and the
// scaling file text; one stream carries all parts, its format flags passing
// from one part to the next. The file is written through a temporary file
// (a compression suffix compresses it) that replaces the old one only when
// every part is written. A path that cannot be written gives only the
// reasons; a file that cannot be made gives "Unable to create \"<path>\"."
// on top of them; the first part that fails (an error of its own, the
// motion writer's false or a failed stream) ends the writing with "Unable
// to write model.", "Unable to write mapping.", "Unable to write motion." or
// "Unable to write scaling.", and the old file stays. A null path counts as
// "". No result: the caller tests the newest message of ktGlobalMessages.
void kaWriteBundleFile(const KtStr& path, const KaModelData& model, const KaMapping& mapping, const KaMotion& motion,
                       const KaScaling& scaling);

// Fills targetMapping and targetMotion with the source motion re-expressed
// for the target model's bodies under standard body maps: for each body of
// the source model, in body-table order (root included), that the source
// mapping drives or whose rest orientation relative to its parent's differs
// between the models, a body map of tx, ty, tz, rz, ry, rx by fresh
// variables (the translations undriven unless the source drives one), whose
// values in every frame move the target body as the source body moves. The
// target mapping is cleared first; the target motion keeps the source's
// frame ids, tags and timecodes. A source body that the target model lacks
// is left out with the warning "The target model has no body with id <id>;
// its motion is left out.". The targets may be the sources themselves.
void kaConvertMotionToBodyMaps(KaMapping& targetMapping, KaMotion& targetMotion, const KaModel& sourceModel,
                               const KaModel& targetModel, const KaMapping& sourceMapping,
                               const KaMotion& sourceMotion);
