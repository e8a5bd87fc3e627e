// Number input of the legacy model records: values are taken with the stream's
// formatted extraction, so any white space, line breaks included, may separate
// them; floats are read as doubles and narrowed to single precision.
#pragma once

#include <iosfwd>

// The double narrowed to a float by rounding to nearest; values beyond the
// float range become infinities of their sign, as that rounding gives.
[[nodiscard]] float kaNarrowToFloat(double value);

// Reads one double and stores it narrowed. A number beyond the float range
// is refused like one that cannot be read: on failure the stream has failed
// and value is left unchanged.
bool kaReadLegacyFloat(std::istream& in, float& value);

// Reads three doubles in a row and stores them narrowed only when all three
// were read and are within the float range; on failure the stream has failed
// and nothing is stored.
bool kaReadLegacyFloat3(std::istream& in, float& a, float& b, float& c);

// Reads the body id and the material id that open an element record. A
// failure reports "Unable to read body id." or "Unable to read material id."
// on ktGlobalMessages and gives false; the id that failed is not to be used.
bool kaReadLegacyElementIds(std::istream& in, int& bodyId, int& materialId);
