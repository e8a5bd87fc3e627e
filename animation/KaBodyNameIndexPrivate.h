// KaBodyNameIndex: a model's bodies found by name for the length of one
// operation that looks up many names, answering as KaModel::findBodyByName
// does: the first body of the body table (in slot order) whose name equals
// the one asked for, a null name finding the first body without a name.
//
//     const KaBodyNameIndex targets(targetModel);
//     for (...) if (const KaBody* counterpart = targets.find(name)) ...
//
// The index borrows the model's bodies and their names: the model must not
// gain, lose or rename bodies while it is used.
#pragma once

#include "animation/KaTextKeyIndexPrivate.h"
#include "model/KaBody.h"

#include <string_view>

class KaModel;

class KaBodyNameIndex {
public:
    explicit KaBodyNameIndex(const KaModel& model);

    // The first body with the name; null when there is none.
    [[nodiscard]] KaBody* find(const char* name) const;

private:
    // Names compare as their texts up to the first zero byte, as the
    // model's own look-up compares them.
    struct NameOf {
        std::string_view operator()(const KaBody& body) const { return std::string_view(body.bodyName.c_str()); }
    };
    KaTextKeyIndex<KaBody, NameOf> byName_;
    KaBody* firstUnnamed_ = nullptr;
};
