/*
 * Prints an axis code by name; a code of 7 prints ZAxis.
 */
#include "toolkit/streams/KtAxis.h"

std::ostream& operator<<(std::ostream& os, KtAxis axis) {
    switch (axis) {
    case ktXAxis:
        return os << "XAxis";
    case ktYAxis:
        return os << "YAxis";
    default:
        return os << "ZAxis";
    }
}
