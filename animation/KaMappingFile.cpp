// The mapping file: its writer, the two header checks, the reader with its
// section readers, loading and saving by path, and the loading of included
// mapping files.
//
// The layout, as the writer produces it:
//     Kel Graphic Mapping File
//     v1.0
//     <number of system variables>
//     <number of body maps>
//     one body-map record per body map, in list order
//     MATERIAL_TEXTURE_INDEX_MAPS { <material id> <variable id> ... }   (only when there are any)
//     per blend effect map: BLEND_EFFECT_MAP { SLIDER_GROUP: <name>  SLIDERS { <slider> <id> ... } }
//     per include: INCLUDE { FILE_NAME: ...  BODY_ID_OFFSET: ...  [SYSTEM_VARIABLE_ID_OFFSET: ...] }
#include "animation/KaMapping.h"

#include "animation/KaVar.h"
#include "animation/kaStreamNumbersPrivate.h"
#include "animation/kaWritableTextPrivate.h"
#include "model/KaBody.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/KtAppDirs.h"
#include "toolkit/platform/KtFilesBeingRead.h"
#include "toolkit/platform/ktFiles.h"
#include "toolkit/platform/ktPaths.h"
#include "toolkit/streams/KtClassicLocale.h"
#include "toolkit/streams/KtCompFStream.h"
#include "toolkit/streams/KtSStream.h"
#include "toolkit/streams/ktAtomicWrite.h"
#include "toolkit/strings/ktPathVars.h"
#include "toolkit/syntax/ktSyntax.h"
#include "toolkit/syntax/ktValueReaders.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

const KtStr kaMappingFileId("Kel Graphic Mapping File");

namespace {

constexpr double kFileVersion = 1.0;
// The identifier's length: the header checks compare this many characters.
constexpr std::size_t kIdLength = 24;

void reportUnsupportedVersion(double version) {
    const std::string message = "Unsupported datafile version " + kaFixedText(version, 2) +
                                ".  Application uses version " + kaFixedText(kFileVersion, 2) + ".";
    ktReportErrorStr(KtStr(message.c_str()));
}

void reportPieces(const std::string& text) { ktReportErrorStr(KtStr(text.c_str())); }

std::string textOf(const KtStr& text) { return text.isNull() ? std::string() : std::string(text.c_str()); }

// --- The header check on a C stream ------------------------------------------------

// A source of characters as fgetc gives them; -1 at the end or after an error.
class CharSource {
public:
    virtual ~CharSource() = default;
    virtual int get() = 0;
    virtual void unget(int c) = 0;
    [[nodiscard]] virtual bool failed() const = 0;
};

class FileSource : public CharSource {
public:
    explicit FileSource(std::FILE* file) : file_(file) {}
    int get() override { return std::fgetc(file_); }
    void unget(int c) override { std::ungetc(c, file_); }
    [[nodiscard]] bool failed() const override { return std::ferror(file_) != 0; }

private:
    std::FILE* file_;
};

class StreamSource : public CharSource {
public:
    explicit StreamSource(std::istream& in) : in_(in) {}
    int get() override {
        const int c = in_.get();
        return c == std::char_traits<char>::eof() ? -1 : c;
    }
    void unget(int) override {
        in_.clear(in_.rdstate() & ~std::ios_base::eofbit);
        in_.unget();
    }
    [[nodiscard]] bool failed() const override { return in_.bad(); }

private:
    std::istream& in_;
};

// Reads at most n - 1 characters into line as fgets does (through the line
// end, which is kept); false when nothing could be read.
bool getLine(CharSource& source, char* line, int n) {
    int length = 0;
    while (length < n - 1) {
        const int c = source.get();
        if (c < 0) break;
        line[length++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    line[length] = '\0';
    return length > 0;
}

bool isDigit(int c) { return c >= '0' && c <= '9'; }

// Takes an optional sign, c, into text; the character after it.
int takeSign(CharSource& source, int c, std::string& text) {
    if (c != '+' && c != '-') return c;
    text += static_cast<char>(c);
    return source.get();
}

// Takes the run of digits that starts with c into text, setting digits when
// it holds one; the character after it.
int takeDigits(CharSource& source, int c, std::string& text, bool& digits) {
    for (; isDigit(c); c = source.get()) {
        text += static_cast<char>(c);
        digits = true;
    }
    return c;
}

// Reads one float as "%f" reads a decimal number: white space skipped, an
// optional sign, digits with an optional point and an optional exponent.
bool scanFloat(CharSource& source, float& value) {
    int c = source.get();
    while (c >= 0 && std::isspace(static_cast<unsigned char>(c))) c = source.get();
    std::string text;
    c = takeSign(source, c, text);
    bool digits = false;
    c = takeDigits(source, c, text, digits);
    if (c == '.') {
        text += '.';
        c = takeDigits(source, source.get(), text, digits);
    }
    if (digits && (c == 'e' || c == 'E')) {
        // An exponent mark without digits is read but not part of the number.
        std::string exponent(1, static_cast<char>(c));
        c = takeSign(source, source.get(), exponent);
        bool exponentDigits = false;
        c = takeDigits(source, c, exponent, exponentDigits);
        if (exponentDigits) text += exponent;
    }
    if (c >= 0) source.unget(c);
    if (!digits) return false;
    const char* start = text.c_str();
    if (*start == '+') ++start;
    const auto result = std::from_chars(start, text.c_str() + text.size(), value);
    return result.ec == std::errc();
}

bool checkHeader(CharSource& source) {
    char line[31];
    if (!getLine(source, line, sizeof line) || source.failed()) {
        ktReportError("Unable to read file.");
        return false;
    }
    if (std::strncmp(line, kaMappingFileId.c_str(), kIdLength) != 0) {
        ktReportError("Invalid datafile header id.");
        return false;
    }
    float version = 0;
    if (source.get() < 0 || !scanFloat(source, version) || source.failed()) {
        ktReportError("Unable to read datafile version number.");
        return false;
    }
    if (std::floor(version) != 1.0f) {
        reportUnsupportedVersion(version);
        return false;
    }
    return true;
}

// --- The files being read ----------------------------------------------------------

// The mapping files being loaded, outermost first, each listed as the file
// that loading it opens.
KtFilesBeingRead filesBeingRead;

// The file that loading path opens (ktFileOpenedForReading); "" (no file)
// for the null string.
std::string openedPath(const KtStr& path) {
    if (path.isNull()) return std::string();
    return ktFileOpenedForReading(path.c_str()).c_str();
}

// --- Writing -----------------------------------------------------------------------

// " <value> ": the shortest text that reads back as the same float. A
// stream's default six digits would round coefficients such as 0.70710677.
void writeCoefficient(std::ostream& os, float value) {
    char text[32] = {' '};
    const std::to_chars_result result = std::to_chars(text + 1, text + sizeof text - 1, value);
    *result.ptr = ' ';
    os.write(text, result.ptr + 1 - text);
}

void writeEntry(std::ostream& os, const KaUnlockedTransform* t) {
    const KaSysVarComb* sum = t ? t->combination() : nullptr;
    if (!sum) {
        kaWriteInt(os, t ? t->simpleVariableId() : 0, 0);
        return;
    }
    kaWriteInt(os, -(static_cast<long long>(sum->termCount()) + 1), 0);
    writeCoefficient(os, sum->constant);
    for (int i = 0; i < sum->termCount(); ++i) {
        kaWriteInt(os, sum->variableIds.data[i], 0);
        writeCoefficient(os, sum->coefficients.data[i]);
    }
}

bool holdsWhiteSpace(const KtStr& text) {
    if (text.isNull()) return false;
    for (const char* p = text.c_str(); *p != '\0'; ++p)
        if (std::isspace(static_cast<unsigned char>(*p))) return true;
    return false;
}

bool isFileVariableId(int id) { return id >= 1 && id <= kaMaxVariableId; }

// Whether one entry of a body-map record reads back as it is written; the
// reason is reported when not.
bool writableEntry(const KaUnlockedTransform& t, int bodyId) {
    if (const KaSysVarComb* sum = t.combination()) {
        // The entry holds one coefficient per variable id, as many as the
        // count before them says.
        if (sum->coefficients.count != sum->termCount()) {
            ktReportError("The linear combination for transform #%d, body %d (%d coefficients for %d variables) "
                          "would not read back as it is.",
                          t.channelCode(), bodyId, sum->coefficients.count, sum->termCount());
            return false;
        }
        bool finite = std::isfinite(sum->constant);
        for (int i = 0; i < sum->termCount(); ++i) {
            if (!isFileVariableId(sum->variableIds.data[i])) {
                ktReportError("Invalid system variable id %d for transform #%d, body %d.", sum->variableIds.data[i],
                              t.channelCode(), bodyId);
                return false;
            }
            finite = finite && std::isfinite(sum->coefficients.data[i]);
        }
        if (!finite) {
            ktReportError("The linear combination for transform #%d, body %d, is not finite.", t.channelCode(), bodyId);
            return false;
        }
        return true;
    }
    const int id = t.simpleVariableId();
    if (id != 0 && !isFileVariableId(id)) {
        ktReportError("Invalid system variable id %d for transform #%d, body %d.", id, t.channelCode(), bodyId);
        return false;
    }
    return true;
}

// The channel code by which the record gives a transform back: the reader
// makes a transform of the code's kind and axis; 0 for an axis that no code
// names.
int recordChannel(const KaUnlockedTransform* t) {
    if (!t || t->axis < ktXAxis || t->axis > ktZAxis) return 0;
    return t->channelCode();
}

// A record holds a body id the mapping can index and each of the six
// channels exactly once, in the order the reader leaves them
// (KaUnlockedBodyMap::read normalises the order it reads).
bool writableBodyMap(const KaUnlockedBodyMap& map) {
    if (map.bodyId < 0 || map.bodyId > kaMaxBodyId) {
        ktReportError("Invalid body id %d.", map.bodyId);
        return false;
    }
    bool seen[7] = {false, false, false, false, false, false, false};
    int channels = 0;
    for (const KaUnlockedTransform* t : map) {
        const int code = recordChannel(t);
        if (code < 1 || code > 6 || seen[code]) break;
        seen[code] = true;
        ++channels;
    }
    if (channels != 6 || map.count != 6) {
        ktReportError("The body map for body %d does not hold each of the six channels once.", map.bodyId);
        return false;
    }
    for (const KaUnlockedTransform* t : map)
        if (!writableEntry(*t, map.bodyId)) return false;
    if (!map.hasNormalChannelOrder()) {
        std::string codes;
        for (const KaUnlockedTransform* t : map) codes += (codes.empty() ? "" : " ") + std::to_string(t->channelCode());
        reportPieces("The channel order of the body map for body " + std::to_string(map.bodyId) + " (" + codes +
                     ") would not read back as it is.");
        return false;
    }
    return true;
}

// Whether a name holds a zero byte, before which a text is written and
// after which the reader would not give it back.
bool holdsZeroByte(const KtStr& text) {
    return !text.isNull() && std::strlen(text.c_str()) != static_cast<std::size_t>(text.length());
}

bool writableSliders(const KaBlendEffectMap& blend) {
    if (holdsWhiteSpace(blend.sliderGroup)) {
        ktReportError("Slider group names cannot contain spaces.");
        return false;
    }
    // The reader gives an absent group name back as "".
    if (blend.sliderGroup.isNull() || !kaIsBlockValueText(blend.sliderGroup)) {
        reportPieces("Invalid slider group name \"" + textOf(blend.sliderGroup) + "\".");
        return false;
    }
    std::set<std::string> names;
    for (const KaSliderEntry& slider : blend.sliders) {
        if (slider.variableId == 0) continue;  // left out: absent means the same
        const std::string name = textOf(slider.name);
        if (!names.insert(name).second) {
            reportPieces("Slider " + name + " appears multiple times with different mappings.");
            return false;
        }
        // Written as the line "<name> <id>", which must not open a block.
        if (name.empty() || holdsWhiteSpace(slider.name) || holdsZeroByte(slider.name) ||
            name.find('}') != std::string::npos || name.front() == '#' ||
            !kaIsBlockValueText(KtStr((name + " 1").c_str()))) {
            reportPieces("Invalid slider name \"" + name + "\" in slider group " + textOf(blend.sliderGroup) + ".");
            return false;
        }
        if (!isFileVariableId(slider.variableId)) {
            reportPieces("Invalid sysvar id '" + std::to_string(slider.variableId) + "' specified.");
            return false;
        }
    }
    return true;
}

// Whether the reader gives the mapping back as it is; the reason is reported
// when not.
bool writableMapping(const KaMapping& mapping) {
    if (mapping.variableCount < 0 || mapping.variableCount > kaMaxVariableId) {
        ktReportError("Invalid number of variables %d.", mapping.variableCount);
        return false;
    }
    // The reader refuses a second record of one body.
    std::unordered_set<int> bodyIds;
    for (const KaUnlockedBodyMap* const& map : KtListRange(mapping.bodyMaps)) {
        if (!map) continue;
        if (!writableBodyMap(*map)) return false;
        if (!bodyIds.insert(map->bodyId).second) {
            ktReportError("The mapping for body %d is specified multiple times.", map->bodyId);
            return false;
        }
    }
    for (const KaMaterialTextureIndexMap& entry : KtListRange(mapping.materialTextureIndexMaps)) {
        if (entry.materialId <= 0) {
            reportPieces("Invalid material id '" + std::to_string(entry.materialId) + "' specified.");
            return false;
        }
        if (!isFileVariableId(entry.variableId)) {
            reportPieces("Invalid sysvar id '" + std::to_string(entry.variableId) + "' specified.");
            return false;
        }
    }
    for (const KaBlendEffectMap& blend : mapping.blendEffectMaps)
        if (!writableSliders(blend)) return false;
    for (const KaMappingInclude* include : KtListRange(mapping.includes))
        if (include && !kaCheckIncludeFileName(include->fileName, &ktGlobalMessages)) return false;
    return true;
}

}  // namespace

// --- Writing -----------------------------------------------------------------------

void KaMapping::writeBodyMap(std::ostream& os, const KaUnlockedBodyMap& map) {
    if (!writableBodyMap(map)) {
        os.setstate(std::ios::failbit);
        return;
    }
    KtClassicLocale classic(os);
    kaWriteInt(os, map.bodyId, 0);
    os << '\n';
    const KaUnlockedTransform* filed[7] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    bool first = true;
    for (const KaUnlockedTransform* t : map) {
        const int code = t->channelCode();
        filed[code] = t;
        if (!first) os << ' ';
        kaWriteInt(os, code, 0);
        first = false;
    }
    os << '\n';
    os.flush();
    for (int code = 1; code <= 6; ++code) {
        writeEntry(os, filed[code]);
        os << '\n';
    }
}

void KaMapping::write(std::ostream& os) const {
    if (!writableMapping(*this)) {
        os.setstate(std::ios::failbit);
        return;
    }
    KtClassicLocale classic(os);
    os << kaMappingFileId.c_str() << std::endl;
    os << "v1.0\n";
    kaWriteInt(os, variableCount, 0);
    os << std::endl;
    // Null entries have no record, so they do not count.
    int records = 0;
    for (const KaUnlockedBodyMap* const& map : KtListRange(bodyMaps))
        if (map) ++records;
    kaWriteInt(os, records, 0);
    os << std::endl;
    for (const KaUnlockedBodyMap* const& map : KtListRange(bodyMaps))
        if (map) writeBodyMap(os, *map);

    if (materialTextureIndexMaps.count > 0) {
        os << "MATERIAL_TEXTURE_INDEX_MAPS {\n";
        for (const KaMaterialTextureIndexMap& entry : KtListRange(materialTextureIndexMaps)) {
            os << "  ";
            kaWriteInt(os, entry.materialId, 0);
            os << ' ';
            kaWriteInt(os, entry.variableId, 0);
            os << '\n';
        }
        os << "}\n";
    }
    for (const KaBlendEffectMap& blend : blendEffectMaps) {
        os << "BLEND_EFFECT_MAP {\n" << "  SLIDER_GROUP: " << textOf(blend.sliderGroup) << '\n' << "  SLIDERS {\n";
        for (const KaSliderEntry& slider : blend.sliders) {
            if (slider.variableId == 0) continue;
            os << "    " << textOf(slider.name) << ' ';
            kaWriteInt(os, slider.variableId, 0);
            os << '\n';
        }
        os << "  }\n" << "}\n";
    }
    for (const KaMappingInclude* include : KtListRange(includes)) {
        if (!include) continue;
        const KtStr fileName = include->fileName.isNull()
                                   ? KtStr("")
                                   : ktMakeRelativeToVar(include->fileName, KtAppDirs::dataDirVarName(), nullptr);
        os << "INCLUDE {\n" << "  FILE_NAME: " << fileName.c_str() << '\n' << "  BODY_ID_OFFSET: ";
        kaWriteInt(os, include->bodyIdOffset, 0);
        os << '\n';
        if (include->variableIdOffset != -1) {
            os << "  SYSTEM_VARIABLE_ID_OFFSET: ";
            kaWriteInt(os, include->variableIdOffset, 0);
            os << '\n';
        }
        os << "}\n";
    }
    os.flush();
}

std::ostream& operator<<(std::ostream& os, const KaMapping& mapping) {
    mapping.write(os);
    return os;
}

void KaMapping::save(const KtStr& path) const {
    const char* target = path.isNull() ? "" : path.c_str();
    if (!ktCheckWritable(target)) return;
    bool opened = false;
    const bool written = ktWriteFileAtomically(target, &ktGlobalMessages, [&](std::ostream& out) {
        opened = true;
        write(out);
        return !out.fail();
    });
    if (written) return;
    if (opened) {
        ktReportError("Unable to write '%s'.", target);
    } else {
        ktReportError("Unable to open '%s'.", target);
    }
}

// --- The header checks -------------------------------------------------------------

bool KaMapping::readHeader(std::istream& in) {
    KtClassicLocale classic(in);
    char line[81];
    if (!in.getline(line, sizeof line)) {
        ktReportError("Error reading file.");
        return false;
    }
    if (std::strncmp(line, kaMappingFileId.c_str(), kIdLength) != 0) {
        ktReportError("Invalid datafile header id.");
        return false;
    }
    in.get();
    double version = 0;
    if (!(in >> version)) {
        ktReportError("Unable to read datafile version number.");
        return false;
    }
    if (std::floor(version) != 1.0) {
        reportUnsupportedVersion(version);
        return false;
    }
    return true;
}

bool kaCheckMappingHeader(std::FILE* file) {
    FileSource source(file);
    return checkHeader(source);
}

bool kaValidateMappingFile(const char* path) {
    // A look at a named pipe's or a terminal's header would take the data
    // that the mapping's reader opens it for. Both ways below open the name
    // as it stands, so that is the file looked at.
    if (!ktCheckPeekable(path, &ktGlobalMessages)) {
        ktReportError("Unable to open file '%s'.", path);
        return false;
    }
    bool valid = false;
    if (ktCompressionSuffix(path)) {
        // Read through the decompressor, as the file is when it is loaded.
        KtCompIFStream in;
        in.open(path, &ktGlobalMessages);
        if (in.fail()) {
            ktReportError("Unable to open file '%s'.", path);
            return false;
        }
        StreamSource source(in);
        valid = checkHeader(source);
        if (!valid) {
            ktReportError("Unable to validate datafile header.");
            ktReportError("Invalid datafile.");
        }
        in.clear();
        in.close();
        return valid && !in.fail();
    }
    std::FILE* file = ktOpenFile(path, "r");
    if (!file) {
        ktReportError("Unable to open file '%s'.", path);
        return false;
    }
    valid = kaCheckMappingHeader(file);
    if (!valid) {
        ktReportError("Unable to validate datafile header.");
        ktReportError("Invalid datafile.");
    }
    std::fclose(file);
    return valid;
}

// --- Reading -----------------------------------------------------------------------

void KaMapping::read(std::istream& in, bool withIncludes) {
    if (in.fail()) {
        ktReportError("Unable to open file.");
        return;
    }
    if (!readHeader(in)) {
        ktReportError("Unable to validate datafile header.");
        ktReportError("Invalid datafile.");
        ktReportError("Unable to read file.");
        return;
    }
    clear();

    if (!kaExtractInt(in, variableCount)) {
        variableCount = 0;
        ktReportError("Error reading number of variables\n");
        return;
    }
    if (variableCount < 0 || variableCount > kaMaxVariableId) {
        ktReportError("Invalid number of variables %d.", variableCount);
        variableCount = 0;
        return;
    }
    int mapCount = 0;
    if (!kaExtractInt(in, mapCount)) {
        ktReportError("Error reading number of bodies\n");
        return;
    }
    if (mapCount < 0) {
        ktReportError("Invalid number of bodies %d.", mapCount);
        return;
    }

    // Records are read one by one: a count that the file does not hold ends
    // with a read error, not with a large allocation.
    int lastBodyId = 0;
    for (int i = 0; i < mapCount; ++i) {
        KaUnlockedBodyMap* map = KaUnlockedBodyMap::readNew(in);
        if (!map) {
            clear();
            ktReportError("Unable to read Body Map.  Last successfully read body map was for body %d.", lastBodyId);
            ktReportError("Unable to read file.");
            return;
        }
        lastBodyId = map->bodyId;
        if (findBodyMap(map->bodyId)) {
            ktReportError("The mapping for body %d is specified multiple times.", map->bodyId);
            delete map;
            return;
        }
        addBodyMap(map);
    }

    bool includeSeen = false;
    for (;;) {
        KtStr tag;
        KtStr value;
        if (!ktReadTag(in, tag, value, nullptr, &ktGlobalMessages) || tag.isNull()) break;
        const bool isIndexMaps = tag == "MATERIAL_TEXTURE_INDEX_MAPS";
        const bool isBlendMap = tag == "BLEND_EFFECT_MAP";
        if ((isIndexMaps || isBlendMap) && includeSeen) {
            ktReportError("%s must be specified before IMPORT.", tag.c_str());
            return;
        }
        KtISStream section(value.isNull() ? "" : value.c_str());
        if (isIndexMaps) {
            readMaterialTextureIndexMaps(section);
            if (ktErrorPending()) {
                ktReportError("Unable to read material texture index maps.");
                return;
            }
        } else if (isBlendMap) {
            readBlendEffectMap(section);
            if (ktErrorPending()) {
                ktReportError("Unable to blend effect map.");
                return;
            }
        } else if (tag == "INCLUDE") {
            readInclude(section);
            if (ktErrorPending()) {
                ktReportError("Unable to read include.");
                return;
            }
            includeSeen = true;
        } else if (tag == "END") {
            break;
        } else {
            reportPieces("Invalid tag '" + textOf(tag) + "' in mapping file.");
            break;
        }
    }
    if (ktErrorPending()) {
        ktReportError("Unable to read file.");
        return;
    }

    const int specified = variableCount;
    if (recountVariables() != specified) {
        const std::string warning = "Mapping file specifies " + std::to_string(specified) +
                                    " variables, but actually uses " + std::to_string(variableCount) + " variables.";
        ktReportWarningStr(KtStr(warning.c_str()));
    }
    if (withIncludes) loadIncludes();
}

void KaMapping::readMaterialTextureIndexMaps(std::istream& in) {
    // A token that is not an integer, or one beyond the range of int, reads
    // as 0.
    const auto readId = [&in]() {
        int id = 0;
        kaExtractInt(in, id);
        return id;
    };
    for (;;) {
        // The end of the text comes only between pairs, so that the last
        // pair counts also without white space after it.
        in >> std::ws;
        if (in.eof()) return;
        const int materialId = readId();
        const int variableId = readId();
        if (materialId <= 0) {
            reportPieces("Invalid material id '" + std::to_string(materialId) + "' specified.");
            return;
        }
        if (variableId <= 0 || variableId > kaMaxVariableId) {
            reportPieces("Invalid sysvar id '" + std::to_string(variableId) + "' specified.");
            return;
        }
        materialTextureIndexMaps.append(KaMaterialTextureIndexMap{materialId, variableId});
    }
}

void KaMapping::readBlendEffectMap(std::istream& in) {
    KtStr groupName;
    for (;;) {
        KtStr key;
        KtStr value;
        bool colonForm = false;
        if (!ktReadTag(in, key, value, &colonForm, &ktGlobalMessages) || key.isNull()) return;

        if (key.compareNoCase("SLIDER_GROUP") == 0) {
            if (!colonForm) {
                ktReportError("Invalid value for SLIDER_GROUP in BLEND_EFFECT_MAP section.");
                return;
            }
            if (!value.isNull() && std::strpbrk(value.c_str(), " \t")) {
                ktReportError("Slider group names cannot contain spaces.");
                ktReportError("Invalid value for SLIDER_GROUP in BLEND_EFFECT_MAP section.");
            }
            groupName = value.isNull() ? KtStr("") : value;
            continue;
        }

        if (key.compareNoCase("SLIDERS") == 0) {
            KtISStream sliders(value.isNull() ? "" : value.c_str());
            std::vector<KaSliderEntry> entries;
            // A '}' that ends a token ends the block, as "smile 9}" means;
            // only white space may follow it.
            bool closed = false;
            while (!closed) {
                sliders >> std::ws;
                if (sliders.eof()) break;
                KtStr name;
                if (!(sliders >> name)) {
                    ktReportError("Unable to read slider name from SLIDERS section.");
                    return;
                }
                if (name.length() > 0 && name.c_str()[name.length() - 1] == '}') {
                    closed = true;
                    name = name.dropLast(1);
                    if (name.length() == 0) break;
                }
                int id = 0;
                if (closed || !kaExtractInt(sliders, id)) {
                    ktReportError("Unable to read sysvar id from SLIDERS section.");
                    return;
                }
                if (id <= 0 || id > kaMaxVariableId) {
                    reportPieces("Invalid sysvar id '" + std::to_string(id) + "' specified.");
                    return;
                }
                if (sliders.peek() == '}') {
                    sliders.get();
                    closed = true;
                }
                entries.push_back(KaSliderEntry{name, id});
            }
            if (closed && !(sliders >> std::ws).eof()) {
                ktReportError("Unexpected text after '}' in SLIDERS section.");
                return;
            }
            std::vector<std::string> names;
            for (const KaSliderEntry& entry : entries) names.push_back(textOf(entry.name));
            std::sort(names.begin(), names.end());
            const auto repeated = std::adjacent_find(names.begin(), names.end());
            if (repeated != names.end()) {
                reportPieces("Slider " + *repeated + " appears multiple times with different mappings.");
                return;
            }
            if (groupName.isNull()) {
                ktReportError("No SLIDER_GROUP specified in BLEND_EFFECT_MAP section.");
                return;
            }
            blendEffectMaps.push_back(KaBlendEffectMap{groupName, std::move(entries)});
            return;
        }

        reportPieces("Unrecognized key word \"" + textOf(key) + "\" in BLEND_EFFECT_MAP section.");
        return;
    }
}

void KaMapping::readInclude(std::istream& in) {
    KtStr fileName;
    int bodyIdOffset = 0;
    int variableIdOffset = -1;
    for (;;) {
        KtStr key;
        KtStr value;
        if (!ktReadTag(in, key, value, nullptr, &ktGlobalMessages)) return;
        if (key.isNull()) break;
        if (key.compareNoCase("FILE_NAME") == 0) {
            fileName = ktExpandPathVars(value.isNull() ? KtStr("") : value);
            continue;
        }
        const bool isBodyOffset = key.compareNoCase("BODY_ID_OFFSET") == 0;
        if (isBodyOffset || key.compareNoCase("SYSTEM_VARIABLE_ID_OFFSET") == 0) {
            int offset = 0;
            if (!ktReadInt(value, &offset)) {
                ktReportError("Invalid value for %s.", key.c_str());
                return;
            }
            (isBodyOffset ? bodyIdOffset : variableIdOffset) = offset;
            continue;
        }
        reportPieces("Unrecognized key word \"" + textOf(key) + "\".");
        return;
    }
    if (fileName.isNull()) {
        ktReportError("No FILE_NAME specified.");
        return;
    }
    addInclude(fileName, bodyIdOffset, variableIdOffset);
}

// --- Files -------------------------------------------------------------------------

bool KaMapping::load(const KtStr& path, bool withIncludes) {
    const char* source = path.isNull() ? "" : path.c_str();
    KtCompIFStream in;
    in.open(source, &ktGlobalMessages);
    if (ktErrorPending()) return false;
    if (!in.is_open() || in.fail()) {
        ktReportError("Unable to open file '%s'.", source);
        return false;
    }
    // The file stays listed while its includes are read.
    KtFilesBeingRead::Entry reading(filesBeingRead, openedPath(path).c_str());
    read(in, false);
    bool failed = ktErrorPending();
    // Closing waits for a decompressor and reports its failure.
    in.clear();
    in.close();
    if (in.fail()) failed = true;
    if (!failed && withIncludes) {
        loadIncludes();
        failed = ktErrorPending();
    }
    if (failed) {
        ktReportError("Unable to read file '%s'.", source);
        return false;
    }
    return true;
}

void KaMapping::loadIncludes() {
    if (includes.count == 0) return;

    struct Loaded {
        std::unique_ptr<KaMapping> mapping;
        int bodyIdOffset;
        int variableIdOffset;
    };
    std::vector<Loaded> loaded;
    for (const KaMappingInclude* include : KtListRange(includes)) {
        if (!include) continue;
        auto mapping = std::make_unique<KaMapping>();
        if (filesBeingRead.holds(openedPath(include->fileName).c_str())) {
            ktReportError("INCLUDE loop: '%s' includes itself.", include->fileName.c_str());
        } else {
            mapping->load(include->fileName, true);
        }
        if (ktErrorPending()) {
            ktReportError("Unable to include sub-mapping.");
            return;
        }
        loaded.push_back(Loaded{std::move(mapping), include->bodyIdOffset, include->variableIdOffset});
    }
    // The first combine recounts every variable as combine does; after it
    // the count is kept up to date from the maps each include adds (a
    // combine adds nothing else that counts), so that n includes cost n
    // combines and not n recounts of all the maps so far.
    bool counted = false;
    for (const Loaded& sub : loaded) {
        int highest = 0;
        if (!combineMaps(*sub.mapping, sub.bodyIdOffset, sub.variableIdOffset, highest)) {
            ktReportError("Unable to include sub-mapping.");
            return;
        }
        if (counted) {
            variableCount = std::max(variableCount, highest);
        } else {
            recountVariables();
            counted = true;
        }
        if (ktErrorPending()) {
            ktReportError("Unable to include sub-mapping.");
            return;
        }
    }
    clearIncludes();
    recountVariables();
}
