// A homogeneous coordinate (x, y, z, w): four floats that a 4x4 transform acts
// on as a row vector. The light position attribute of the model derives from
// it, so it is polymorphic (a virtual destructor and nothing more).
#pragma once

#include <iosfwd>

class KtHomogenCoord {
public:
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 0;

    KtHomogenCoord() = default;
    KtHomogenCoord(float x, float y, float z, float w);
    KtHomogenCoord(const KtHomogenCoord&) = default;
    KtHomogenCoord& operator=(const KtHomogenCoord&) = default;
    virtual ~KtHomogenCoord() = default;

    void set(float x, float y, float z, float w);
    // Copies x, y, z, w out into four floats.
    void get(float* values) const;
    // Copies four floats in as x, y, z, w.
    void setFromArray(const float* values);

    // (x y z w) := (x y z w) · R for the matrix R whose rows are rows[0..3].
    // rows may include this coordinate.
    void transform(const KtHomogenCoord* rows);
};

// Writes "[ x  y  z  w ]" with the stream's current format.
std::ostream& operator<<(std::ostream& out, const KtHomogenCoord& c);
