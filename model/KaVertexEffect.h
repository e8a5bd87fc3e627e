// The deformation effects a vertex carries: a bulge, a morph, a flex toward
// the vertex's own body, a flex toward another body (flex2) and a blend driven
// by a slider. Each effect reads and writes its own values in the legacy
// record text; KaVertexEffects is a vertex's list of them (the vertex owns the
// effects, the list does not).
#pragma once

#include "math/KtPoint.h"
#include "toolkit/containers/KtArray.h"
#include "toolkit/strings/KtStr.h"

#include <cstdint>
#include <iosfwd>

class Ka_VertexEffect {
public:
    // The kinds of effect, as kept in `kind`. The legacy record numbers the
    // kinds differently (see kaLegacyEffectId).
    enum Kind : int { morphKind = 0, bulgeKind = 1, flexKind = 2, flex2Kind = 3, blendKind = 4 };

    static constexpr std::int64_t aliveMarker = 0x821714;

    std::int64_t aliveTag = aliveMarker;  // cleared by the destructor; nothing compares it
    int kind;

    virtual ~Ka_VertexEffect();

    // Reads the effect's values from legacy record text. A failed group of
    // values reports an error on ktGlobalMessages and ends the read; values
    // stored before the failure do not matter, since the reader discards the
    // effect. Safe on untrusted input.
    virtual void read(std::istream& in) = 0;
    // Writes the effect's values in legacy record text.
    virtual void write(std::ostream& out) const = 0;
    // A new heap copy of the same class.
    [[nodiscard]] virtual Ka_VertexEffect* clone() const = 0;

protected:
    explicit Ka_VertexEffect(int effectKind) : kind(effectKind) {}
    // A copy takes a fresh tag and the kind of its own class.
    Ka_VertexEffect(const Ka_VertexEffect& other) : kind(other.kind) {}
    Ka_VertexEffect& operator=(const Ka_VertexEffect&) { return *this; }
};

// The number that stands for an effect kind in a legacy record: bulge 0,
// morph 1, flex 2, flex2 3; -1 for a blend, which the record cannot hold.
[[nodiscard]] int kaLegacyEffectId(int kind);

class KaVertexMorphL1V2Effect : public Ka_VertexEffect {
public:
    KtPoint op;
    int vn = 0;
    float lv = 0;
    float uv = 0;

    // All values 0.
    KaVertexMorphL1V2Effect() : Ka_VertexEffect(morphKind) {}
    KaVertexMorphL1V2Effect(const KaVertexMorphL1V2Effect&) = default;
    KaVertexMorphL1V2Effect& operator=(const KaVertexMorphL1V2Effect&) = default;

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    [[nodiscard]] Ka_VertexEffect* clone() const override { return new KaVertexMorphL1V2Effect(*this); }
};

class KaVertexBulgeEffect : public Ka_VertexEffect {
public:
    KtPoint bo;
    KtPoint bc;
    float br = 0;
    int vn = 0;
    float fv = 0;

    // All values 0.
    KaVertexBulgeEffect() : Ka_VertexEffect(bulgeKind) {}
    KaVertexBulgeEffect(const KaVertexBulgeEffect&) = default;
    KaVertexBulgeEffect& operator=(const KaVertexBulgeEffect&) = default;

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    [[nodiscard]] Ka_VertexEffect* clone() const override { return new KaVertexBulgeEffect(*this); }
};

// Pulls the vertex toward its own body by a weight.
class KaVertexFlexEffect : public Ka_VertexEffect {
public:
    float weight;

    explicit KaVertexFlexEffect(float flexWeight = 0) : Ka_VertexEffect(flexKind), weight(flexWeight) {}
    KaVertexFlexEffect(const KaVertexFlexEffect&) = default;
    KaVertexFlexEffect& operator=(const KaVertexFlexEffect&) = default;

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    [[nodiscard]] Ka_VertexEffect* clone() const override { return new KaVertexFlexEffect(*this); }
};

// Pulls the vertex toward another body by a weight.
class KaVertexFlex2Effect : public Ka_VertexEffect {
public:
    float weight;
    int bodyId;

    explicit KaVertexFlex2Effect(float flexWeight = 0, int targetBodyId = 0)
        : Ka_VertexEffect(flex2Kind), weight(flexWeight), bodyId(targetBodyId) {}
    KaVertexFlex2Effect(const KaVertexFlex2Effect&) = default;
    KaVertexFlex2Effect& operator=(const KaVertexFlex2Effect&) = default;

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    [[nodiscard]] Ka_VertexEffect* clone() const override { return new KaVertexFlex2Effect(*this); }
};

// Moves the vertex along a vector as a slider of a slider group is moved.
// The legacy record has no place for it: read and write handle nothing.
class KaVertexBlendEffect : public Ka_VertexEffect {
public:
    KtPoint vector;
    KtStr sliderGroupName;
    KtStr sliderName;

    // A zero vector and two null names.
    KaVertexBlendEffect() : Ka_VertexEffect(blendKind) {}
    KaVertexBlendEffect(const KtPoint& blendVector, const KtStr& groupName, const KtStr& slider)
        : Ka_VertexEffect(blendKind), vector(blendVector), sliderGroupName(groupName), sliderName(slider) {}
    KaVertexBlendEffect(const KaVertexBlendEffect&) = default;
    KaVertexBlendEffect& operator=(const KaVertexBlendEffect&) = default;

    void read(std::istream& in) override;
    void write(std::ostream& out) const override;
    [[nodiscard]] Ka_VertexEffect* clone() const override { return new KaVertexBlendEffect(*this); }
};

// A vertex's effects. The list holds the pointers only: the vertex that holds
// the list deletes the effects (deleteAll, inherited, deletes them all).
class KaVertexEffects : public KtDArray<Ka_VertexEffect*> {
public:
    KaVertexEffects() = default;
    // A clone of every effect of the other list, in order.
    KaVertexEffects(const KaVertexEffects& other);
    // Deletes the own effects, then takes clones of the other's.
    KaVertexEffects& operator=(const KaVertexEffects& other);
    ~KaVertexEffects() override = default;

    // Sizes the list to the other's count and stores a clone of each of its
    // effects (a null entry stays null). Effects held before are not deleted.
    void assignClones(const KaVertexEffects& other);
};
