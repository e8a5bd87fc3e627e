// The rule that the keyword sections of a text model file hold their names
// to: a name (of a material, texture, body or parent body) holds no blank
// and no tab.
#pragma once

#include "toolkit/strings/KtStr.h"

// True when the text holds a blank or a tab; false for the null string.
[[nodiscard]] inline bool kaMDHoldsBlankOrTab(const KtStr& text) {
    int position = 0;
    return text.findChar(' ', &position) || text.findChar('\t', &position);
}
