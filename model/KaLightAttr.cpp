/*
 * Packs each light attribute into a float buffer through kaPackAttr, type id first; diffuse and
 * specular colours both carry 101, so the packed floats alone do not tell them apart.
 */
#include "model/KaLightAttr.h"

#include "model/kaAttrPackingPrivate.h"

float* Ka_LightRGBAttr::pack(float* out) const { return kaPackAttr(out, typeId(), {r, g, b}); }

float* Ka_LightVectorAttr::pack(float* out) const { return kaPackAttr(out, typeId(), {x, y, z}); }

float* KaLightPosAttr::pack(float* out) const { return kaPackAttr(out, typeId(), {x, y, z, w}); }

float* KaLightLocalViewerAttr::pack(float* out) const { return kaPackAttr(out, typeId(), {value}); }

float* KaLightAttenuationAttr::pack(float* out) const { return kaPackAttr(out, typeId(), {factor1, factor2}); }

float* KaLightSpotLightAttr::pack(float* out) const { return kaPackAttr(out, typeId(), {exponent, cutoff}); }
