// KtFColor, a colour of three floats r, g, b: the value of the colour
// attributes of materials and lights, which derive from it.
#pragma once

class KtFColor {
public:
    float r = 0;
    float g = 0;
    float b = 0;

    KtFColor() = default;
    KtFColor(float red, float green, float blue) : r(red), g(green), b(blue) {}
    KtFColor(const KtFColor&) = default;
    KtFColor& operator=(const KtFColor&) = default;
    // Virtual so that an attribute deriving from it can be deleted through
    // either base.
    virtual ~KtFColor() = default;
};
