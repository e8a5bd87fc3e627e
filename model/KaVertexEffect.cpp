/*
 * Converts vertex effects to and from legacy text and deep-copies effect lists. KaVertex::read
 * picks the class from the id, calls read and then tests ktErrorPending, so a read that fails must
 * report an error. The write methods emit values only, in the order read takes them;
 * KaVertex::write puts the id in front and a blank behind.
 */
#include "model/KaVertexEffect.h"

#include "model/kaLegacyNumbersPrivate.h"
#include "toolkit/messages/ktMessages.h"

#include <istream>
#include <ostream>

Ka_VertexEffect::~Ka_VertexEffect() { aliveTag = 0; }

// The ids must match the switch in KaVertex::read. Bulge and morph trade places: bulgeKind is 1
// but gives 0, morphKind is 0 but gives 1. In the record -1 ends the effects, so a caller must
// test for it before writing.
int kaLegacyEffectId(int kind) {
    switch (kind) {
    case Ka_VertexEffect::bulgeKind: return 0;
    case Ka_VertexEffect::morphKind: return 1;
    case Ka_VertexEffect::flexKind: return 2;
    case Ka_VertexEffect::flex2Kind: return 3;
    default: return -1;
    }
}

void KaVertexMorphL1V2Effect::read(std::istream& in) {
    if (!kaReadLegacyFloat3(in, op.x, op.y, op.z)) {
        ktReportError("Unable to read op x,y,z coords for morph effect.");
        return;
    }
    in >> vn;
    // Testing the stream first also covers vn: if its extraction failed, lv and uv are not
    // attempted.
    if (!in || !kaReadLegacyFloat(in, lv) || !kaReadLegacyFloat(in, uv)) {
        ktReportError("Unable to read vn, lv and uv for morph effect.");
    }
}

void KaVertexMorphL1V2Effect::write(std::ostream& out) const {
    out << op.x << "   " << op.y << "   " << op.z << "   " << vn << "   " << lv << "   " << uv << std::endl;
    if (!out) ktReportError("Unable to write morph effect data.");
}

void KaVertexBulgeEffect::read(std::istream& in) {
    if (!kaReadLegacyFloat3(in, bo.x, bo.y, bo.z)) {
        ktReportError("Unable to read bo x,y,z coords for bulge effect.");
        return;
    }
    if (!kaReadLegacyFloat3(in, bc.x, bc.y, bc.z)) {
        ktReportError("Unable to read bc x,y,z coords for bulge effect.");
        return;
    }
    if (!kaReadLegacyFloat(in, br) || !(in >> vn) || !kaReadLegacyFloat(in, fv)) {
        ktReportError("Unable to read br, vn and fv for bulge effect.");
    }
}

void KaVertexBulgeEffect::write(std::ostream& out) const {
    out << bo.x << "   " << bo.y << "   " << bo.z << "   " << bc.x << "   " << bc.y << "   " << bc.z << "   " << br
        << "   " << vn << "   " << fv << std::endl;
    if (!out) ktReportError("Unable to write effect data.");
}

void KaVertexFlexEffect::read(std::istream& in) {
    if (!kaReadLegacyFloat(in, weight)) ktReportError("Unable to read weight for morph effect.");
}

void KaVertexFlexEffect::write(std::ostream& out) const { out << weight; }

void KaVertexFlex2Effect::read(std::istream& in) {
    if (!kaReadLegacyFloat(in, weight)) {
        ktReportError("Unable to read weight for flex2 effect.");
        return;
    }
    if (!(in >> bodyId)) ktReportError("Unable to read body ID for flex2 effect.");
}

void KaVertexFlex2Effect::write(std::ostream& out) const { out << weight << ' ' << bodyId; }

void KaVertexBlendEffect::read(std::istream&) {}

void KaVertexBlendEffect::write(std::ostream&) const {}

// The base starts empty because copied pointers would leave two vertices deleting the same
// effects.
KaVertexEffects::KaVertexEffects(const KaVertexEffects& other) : KtDArray<Ka_VertexEffect*>() { assignClones(other); }

KaVertexEffects& KaVertexEffects::operator=(const KaVertexEffects& other) {
    // Without this test, deleteAll would destroy the very effects about to be cloned.
    if (this == &other) return *this;
    deleteAll();
    assignClones(other);
    return *this;
}

void KaVertexEffects::assignClones(const KaVertexEffects& other) {
    setSize(other.count);
    for (int i = 0; i < count; ++i) data[i] = other.data[i] ? other.data[i]->clone() : nullptr;
}
