// Number and name output of the text model writers.
#include "textmodel/kaMDWriting.h"

#include "toolkit/platform/KtAppDirs.h"
#include "toolkit/strings/ktPathVars.h"

#include <charconv>
#include <cstring>

char* kaMDFormatFloat(char* out, float value) {
    // A stream writes a float through its double value with "%.*g" and the
    // precision 6; to_chars with that precision is specified to give exactly
    // printf's text.
    return std::to_chars(out, out + kaMDNumberTextSize, static_cast<double>(value), std::chars_format::general, 6).ptr;
}

char* kaMDFormatInt(char* out, long long value) {
    return std::to_chars(out, out + kaMDNumberTextSize, value).ptr;
}

void kaMDWriteFloat(std::ostream& out, float value) {
    char text[kaMDNumberTextSize];
    out.write(text, kaMDFormatFloat(text, value) - text);
}

void kaMDWriteInt(std::ostream& out, long long value) {
    char text[kaMDNumberTextSize];
    out.write(text, kaMDFormatInt(text, value) - text);
}

void kaMDWriteFloats(std::ostream& out, const float* values, int count) {
    char text[3 * kaMDNumberTextSize];
    for (int i = 0; i < count; i += 3) {
        // Up to three numbers go out in one write.
        char* end = text;
        for (int k = i; k < count && k < i + 3; ++k) {
            if (k > 0) *end++ = ' ';
            end = kaMDFormatFloat(end, values[k]);
        }
        out.write(text, end - text);
    }
}

void kaMDWriteText(std::ostream& out, const KtStr& text) {
    if (!text.isNull()) out.write(text.c_str(), text.length());
}

void kaMDWriteText(std::ostream& out, const char* text) {
    if (text) out.write(text, static_cast<std::streamsize>(std::strlen(text)));
}

void kaMDWriteEntry(std::ostream& out, const char* prefix, const KtStr& value) {
    kaMDWriteText(out, prefix);
    kaMDWriteText(out, value);
    out.put('\n');
}

KtStr kaMDStoredPath(const KtStr& path) {
    if (path.isNull()) return path;
    return ktMakeRelativeToVar(path, KtAppDirs::dataDirVarName(), nullptr);
}
