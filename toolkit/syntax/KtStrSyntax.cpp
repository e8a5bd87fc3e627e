// The KtStr operations that the keyword reader uses to pass over blank and
// comment text.
#include "toolkit/strings/KtStr.h"

#include <cstring>

KtStr& KtStr::dropLine() {
    const char* lineEnd = std::strchr(c_str(), '\n');
    // A pointer into the own text that runs to its end only moves the offset.
    if (lineEnd)
        *this = lineEnd + 1;
    else
        *this = "";
    return *this;
}

KtStr& KtStr::skipBlanksAndComments(bool skipComments, bool keepLineBreaks) {
    trimLeft(keepLineBreaks);
    if (skipComments) {
        while (length() > 0 && c_str()[0] == '#') {
            dropLine();
            trimLeft(keepLineBreaks);
        }
    }
    return *this;
}
