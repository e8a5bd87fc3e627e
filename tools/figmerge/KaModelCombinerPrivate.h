// KaModelCombiner: merges models into one model one after the other, each
// merge the one KaModel::combine makes, while it keeps what it knows of the
// model from one merge to the next: the body names, the material names and
// the equal materials, the next free number of each numbered material name,
// the highest material id and the slider groups by name with their
// sliders. KaModel::combine builds those from the whole model at every
// call; a combiner builds them once, so that merging n models costs what
// they hold rather than n times the merged model. figmerge merges its
// further models through one.
//
//     KaModelCombiner combiner(result);
//     for (...) {
//         combiner.combine(std::move(further), bodyIdOffset, suffix);
//         if (ktErrorPending()) break;
//     }
//
// The model must outlive the combiner, and while the combiner is used the
// model changes only through it: its tables are those of the model as it
// was when the combiner was made, with what its own merges added. A merge
// that stops at an error leaves the tables true to what it added. The
// sorted index of a slider group that merges gave sliders is rebuilt once,
// when the combiner ends: until then the group's findSlider does not know
// them.
#pragma once

#include "model/KaModel.h"

#include <memory>

class KaModelCombiner {
public:
    // Takes in the model's bodies, materials and slider groups as they are.
    explicit KaModelCombiner(KaModel& model);
    // Rebuilds the sorted index of each slider group that merges added to.
    ~KaModelCombiner();
    KaModelCombiner(const KaModelCombiner&) = delete;
    KaModelCombiner& operator=(const KaModelCombiner&) = delete;

    // Merges other into the model as model.combine(other, bodyIdOffset,
    // suffix) would: the same model, the same names and ids, the same
    // messages.
    void combine(const KaModel& other, int bodyIdOffset, const char* suffix);
    // The same merge in the moving form of KaModel::combine: what can move
    // out of other moves.
    void combine(KaModel&& other, int bodyIdOffset, const char* suffix);

    // What the combiner knows of the model (defined with the merges).
    struct Tables;

private:
    KaModel& model_;
    std::unique_ptr<Tables> tables_;
};
