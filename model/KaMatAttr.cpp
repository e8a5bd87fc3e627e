/*
 * Packs material attributes and copies values between them; the casts in copyValues let a colour
 * take only from a colour and a scalar only from a scalar, whatever their kinds.
 */
#include "model/KaMatAttr.h"

#include "model/kaAttrPackingPrivate.h"

float* Ka_MatRGBAttr::pack(float* out) const { return kaPackAttr(out, typeId(), {r, g, b}); }

void Ka_MatRGBAttr::copyValues(const Ka_MatAttr& other) {
    if (const auto* color = dynamic_cast<const Ka_MatRGBAttr*>(&other)) {
        r = color->r;
        g = color->g;
        b = color->b;
    }
}

float* Ka_MatFAttr::pack(float* out) const { return kaPackAttr(out, typeId(), {value}); }

void Ka_MatFAttr::copyValues(const Ka_MatAttr& other) {
    if (const auto* scalar = dynamic_cast<const Ka_MatFAttr*>(&other)) value = scalar->value;
}
