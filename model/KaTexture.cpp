/*
 * Copies, compares, reads and writes the description of a texture: an image file name and a few
 * settings. For file images, write escapes the characters that would end or break the quoted name,
 * and readDelimitedName undoes this before the parameter list is skipped. Neither read nor write
 * returns a result; failures go to the global messages, which read also consults to tell why a
 * name is null.
 */
#include "model/KaTexture.h"

#include "toolkit/messages/ktMessages.h"

#include <cctype>
#include <climits>
#include <istream>
#include <ostream>
#include <string>

KaTexture::KaTexture(const KaTexture& other)
    : kind(other.kind),
      type(other.type),
      unit(other.unit),
      fileName(other.fileName),
      alphaOverrideImage(other.alphaOverrideImage) {}

KaTexture& KaTexture::operator=(const KaTexture& other) {
    kind = other.kind;
    type = other.type;
    unit = other.unit;
    fileName = other.fileName;
    alphaOverrideImage = other.alphaOverrideImage;
    return *this;
}

KaTexture::~KaTexture() {
    releaseImage();
    tag = 0;
}

bool KaTexture::operator==(const KaTexture& other) const {
    return kind == other.kind && type == other.type && unit == other.unit && fileName == other.fileName &&
           alphaOverrideImage == other.alphaOverrideImage;
}

namespace {

// Reads a name between two occurrences of a delimiter, the first character
// after any white space. A backslash takes the next character literally; an
// unescaped line end leaves the name unterminated. Returns the null string
// when the name is unterminated or the input ends inside it (the latter also
// pushes "Unable to read character.").
KtStr readDelimitedName(std::istream& in) {
    // The cast in the loop condition matters: std::isspace is undefined for a negative char, which
    // bytes above 127 can be.
    char c = 0;
    do {
        if (!in.get(c)) {
            ktReportError("Unable to read character.");
            return KtStr();
        }
    } while (std::isspace(static_cast<unsigned char>(c)));
    // The record chooses its own delimiter, so 'a b' and "a b" both give a b.
    const char delimiter = c;

    std::string name;
    for (;;) {
        if (!in.get(c)) {
            ktReportError("Unable to read character.");
            return KtStr();
        }
        if (c == delimiter) break;
        // A name too long for a string counts as unterminated.
        if (c == '\n' || name.size() >= static_cast<std::size_t>(INT_MAX - 1)) return KtStr();
        if (c == '\\') {
            // The escaped character is fetched in the same pass and stored without the tests
            // above, so an escaped delimiter or line end becomes part of the name. Between double
            // quotes, a\"b gives a"b.
            if (!in.get(c)) {
                ktReportError("Unable to read character.");
                return KtStr();
            }
        }
        name.push_back(c);
    }
    return KtStr(name.data(), static_cast<int>(name.size()));
}

// The parameter list after a file name: integers up to -1, none of which
// carries meaning.
void skipTextureParameters(std::istream& in) {
    for (;;) {
        int parameter = 0;
        if (!(in >> parameter)) {
            ktReportError("Unable to read texture parameter type.");
            return;
        }
        // The closing -1 is consumed too: for 5 7 -1 the stream is left just after the -1.
        if (parameter == -1) return;
    }
}

bool streamFailed(const std::ostream& out) { return out.fail() || out.bad(); }

}  // namespace

void KaTexture::read(std::istream& in) {
    int imageSpecification = 0;
    if (!(in >> imageSpecification)) {
        ktReportError("Unable to read texture data type.");
        return;
    }
    switch (imageSpecification) {
    case 1:
        kind = fileImage;
        fileName = readDelimitedName(in);
        // Both kinds of failure return a null name. Input that ends early has pushed an error,
        // while a missing delimiter has not, so the error state is asked first.
        if (ktErrorPending())
            ktReportError("Unable to read texture file name.");
        else if (fileName.isNull())
            ktReportError("Unterminated texture file name.");
        else
            skipTextureParameters(in);
        return;
    case 2:
        kind = explicitImage;
        ktReportError("Explicit texture images not implemented.");
        return;
    default:
        ktReportError("Unknown texture image specification.");
        return;
    }
}

// Only the kind and the file name reach the record. type, unit and alphaOverrideImage are not
// written, and read leaves them as they are.
void KaTexture::write(std::ostream& out) const {
    out << "100 ";
    if (streamFailed(out)) {
        ktReportError("Unable to write texture type id.");
        return;
    }
    if (kind == fileImage) {
        out << "1 \"";
        if (!fileName.isNull()) {
            const char* text = fileName.c_str();
            const long length = fileName.length();
            for (long i = 0; i < length; ++i) {
                const char c = text[i];
                // The name a"b\c is written as a\"b\\c. A bare line feed would make the reader
                // treat the name as unterminated, and a bare quote would end it early.
                if (c == '\\' || c == '"' || c == '\n' || c == '\r') out.put('\\');
                out.put(c);
            }
        }
        out << '"' << std::endl;
        // std::endl has flushed the stream, so this test also sees errors that buffering would
        // have hidden.
        if (streamFailed(out)) {
            ktReportError("Unable to write texture file name.");
            return;
        }
    } else if (kind == explicitImage) {
        out << "2" << std::endl
            << "[" << std::endl
            << "  EXPLICIT IMAGE OUTPUT NOT IMPLEMENTED" << std::endl
            << "]" << std::endl;
        if (streamFailed(out)) {
            ktReportError("Unable to write explicit texture image data.");
            return;
        }
    }
    // This ends an empty parameter list, and skipTextureParameters stops at it.
    out << "-1" << std::endl;
    if (streamFailed(out)) ktReportError("Unable to write texture parameters.");
}
