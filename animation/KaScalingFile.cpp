// The scaling file: its header check, reader and writer, loading and saving
// by path, and the resolution of INCLUDE entries.
//
// The layout, as the writer produces it (every number right-aligned in a
// field of 15, floats fixed with six decimals):
//     Kel Graphic Scaling File
//     v1.00
//     per scaling, in ascending body id:   0  0  <body id>
//                                          <weighted body id>
//                                          three rows of the rotation
//                                          the scaling vector
//                                          0 (the child count)
//     per scaling, in ascending body id:   0  <body id>
//                                          the origin-to-origin vector
//     per include: an INCLUDE block with FILE_NAME and BODY_ID_OFFSET
#include "animation/KaScaling.h"

#include "animation/kaStreamNumbersPrivate.h"
#include "animation/kaWritableTextPrivate.h"
#include "model/KaBody.h"
#include "model/kaLegacyFile.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/KtAppDirs.h"
#include "toolkit/platform/KtFilesBeingRead.h"
#include "toolkit/platform/ktFiles.h"
#include "toolkit/platform/ktPaths.h"
#include "toolkit/streams/KtClassicLocale.h"
#include "toolkit/streams/KtCompFStream.h"
#include "toolkit/streams/KtSStream.h"
#include "toolkit/streams/ktAtomicWrite.h"
#include "toolkit/strings/ktCharClass.h"
#include "toolkit/strings/ktNumberScan.h"
#include "toolkit/strings/ktPathVars.h"
#include "toolkit/syntax/ktSyntax.h"
#include "toolkit/syntax/ktValueReaders.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>

const KtStr kaScalingFileId("Kel Graphic Scaling File");

namespace {

constexpr double kFileVersion = 1.0;
// Lines are read into buffers of this many bytes (the zero byte included).
constexpr int kLineBufferSize = 80;
// Field width of every number of the scalings and vectors.
constexpr int kFieldWidth = 15;
// Decimals of every float the writer writes.
constexpr int kDecimals = 6;
// The table grows by at least this many entries while a file is read.
constexpr int kTableGrowth = 50;

// Reads up to three integers from the front of a line, as many as follow
// one another there separated by white space; a value beyond the range of
// int counts as the nearest limit. Returns how many were read.
int scanIntegers(const char* line, int (&values)[3]) {
    const char* end = line + std::strlen(line);
    const char* cursor = line;
    int found = 0;
    while (found < 3) {
        while (cursor < end && ktIsClassicSpace(*cursor)) ++cursor;
        const KtIntegerScan scan = ktScanInteger(cursor, end, 10);
        if (scan.stop == cursor) break;
        long value = 0;
        ktIntegerInRange(scan, INT_MIN, INT_MAX, &value);
        values[found++] = static_cast<int>(value);
        cursor = scan.stop;
    }
    return found;
}

// Reads three numbers, each of which must fit a float.
bool readFloatTriple(std::istream& in, double (&values)[3]) {
    for (double& value : values)
        if (!(in >> value) || !(std::fabs(value) <= FLT_MAX)) return false;
    return true;
}

KtPoint pointOf(const double (&values)[3]) {
    return KtPoint{ktNarrowToFloat(values[0]), ktNarrowToFloat(values[1]), ktNarrowToFloat(values[2])};
}

// The length of a rotation row as the reader takes it: the squares summed in
// double precision, narrowed to float, and the square root of that.
float rowLength(const double (&values)[3]) {
    const double squares = values[0] * values[0] + values[1] * values[1] + values[2] * values[2];
    return std::sqrt(ktNarrowToFloat(squares));
}

// A zero row has no direction, and one whose length overflows would become
// zero: neither can be made a scaling axis.
bool isNormalizable(float length) { return length > 0 && std::isfinite(length); }

// A row whose length is off 1 by this much or more is made unit length.
constexpr double kUnitLengthTolerance = 0.0001;
bool isUnitLength(float length) { return std::fabs(static_cast<double>(length) - 1.0) < kUnitLengthTolerance; }

// The refusals of the reader, whose texts the writer gives for what the
// reader would refuse.
void reportInvalidBodyId(int bodyId) {
    ktReportError("Invalid body id %d or number of bodies does not match number in mapping.", bodyId);
}

const char* const kRowOrdinals[3] = {"first", "second", "third"};

void reportUnreadableRow(int bodyId, int row) {
    ktReportError("Unable to read the %s row of the rotation matrix for body %d", kRowOrdinals[row], bodyId);
}

void reportRowNotNormalizable(int bodyId) {
    ktReportError("The scaling rotation matrix for body %d has a row that cannot be normalized.", bodyId);
}

void reportUnreadableScalingVector(int bodyId) { ktReportError("Unable to read scaling vector for body %d.", bodyId); }

void reportUnreadableOtoVector() { ktReportError("Unable to read origin to origin correction vector."); }

// --- Reading ---------------------------------------------------------------------

// One row of the rotation for body bodyId, made unit length; false after an
// error.
bool readRotationRow(std::istream& in, int bodyId, int row, float* out) {
    double values[3];
    if (!readFloatTriple(in, values)) {
        reportUnreadableRow(bodyId, row);
        return false;
    }
    const float length = rowLength(values);
    if (!isNormalizable(length)) {
        reportRowNotNormalizable(bodyId);
        return false;
    }
    if (!isUnitLength(length)) {
        ktReportWarning("The scaling rotation matrix for body %d was not normalized in the scaling file.", bodyId);
        for (double& value : values) value /= length;
    }
    const KtPoint unit = pointOf(values);
    out[0] = unit.x;
    out[1] = unit.y;
    out[2] = unit.z;
    return true;
}

// A factor of almost nothing would flatten the body; such factors become
// 0.001.
float limitedFactor(double factor) { return std::fabs(factor) < 0.001 ? 0.001f : ktNarrowToFloat(factor); }

// The origin-to-origin section, whose first line (with firstId) has been
// read; count scalings were read before it, the highest body id highest.
bool readOtoVectors(KaScaling& set, std::istream& in, int firstId, int count, int highest) {
    set.scalings.setSize(highest + 1);
    set.scalingCount = count;
    int current = firstId;
    for (int k = 1; k <= count; ++k) {
        KaBodyScaling* scaling = set.bodyScaling(current);
        if (!scaling) {
            set.clear();
            ktReportError("Unable to locate body id %d for origin to origin correction vector.", current);
            return false;
        }
        double values[3];
        if (!readFloatTriple(in, values)) {
            reportUnreadableOtoVector();
            return false;
        }
        scaling->otoCorrection = pointOf(values);
        if (k < count) {
            int ignored = 0;
            if (!(in >> ignored >> current)) {
                ktReportError("Expected %d origin to origin correction vectors but there are only %d.", count, k);
                ktReportError("Unexpected end of file.");
                return false;
            }
        }
    }
    return true;
}

// The scalings and the origin-to-origin section, after the header; the set
// has been cleared and holds an empty table of kTableGrowth entries.
bool readScalings(KaScaling& set, std::istream& in) {
    in >> std::ws;
    const int next = in.peek();
    if (next == std::char_traits<char>::eof() || next < '0' || next > '9') {
        set.scalings.setSize(0);
        set.scalingCount = 0;
        return true;
    }

    int count = 0;
    int highest = -1;
    for (;;) {
        char line[kLineBufferSize];
        in.getline(line, sizeof line);
        if (in.gcount() == 0 && in.eof()) {
            if (count == 0) {
                set.scalings.setSize(highest + 1);
                set.scalingCount = 0;
                return true;
            }
            set.clear();
            ktReportError("Unexpected end of file.");
            return false;
        }

        int numbers[3] = {0, 0, 0};
        const int found = scanIntegers(line, numbers);
        if (found == 2) return readOtoVectors(set, in, numbers[1], count, highest);
        if (found < 2) {
            ktReportError("Unable to read the body id of scaling %d.", count + 1);
            return false;
        }
        const int bodyId = numbers[2];

        int weightedBodyId = 0;
        if (!(in >> weightedBodyId)) {
            ktReportError("Error reading file.");
            ktReportError("Could not read other body id.");
            return false;
        }
        if (bodyId < 1 || bodyId > kaMaxBodyId) {
            set.clear();
            reportInvalidBodyId(bodyId);
            return false;
        }

        auto scaling = std::make_unique<KaBodyScaling>();
        scaling->bodyId = bodyId;
        scaling->weightedBodyId = weightedBodyId;
        for (int row = 0; row < 3; ++row)
            if (!readRotationRow(in, bodyId, row, scaling->rotation + 3 * row)) return false;

        double factors[3];
        if (!readFloatTriple(in, factors)) {
            reportUnreadableScalingVector(bodyId);
            return false;
        }
        scaling->scalingVector = KtPoint{limitedFactor(factors[0]), limitedFactor(factors[1]), limitedFactor(factors[2])};

        if (bodyId >= set.scalings.count) {
            const int grown = set.scalings.count + kTableGrowth;
            set.scalings.resize(bodyId < grown ? grown : bodyId + kTableGrowth);
        }
        // A second scaling for one body replaces the first.
        delete set.scalings.data[bodyId];
        KaBodyScaling* placed = scaling.release();
        set.scalings.data[bodyId] = placed;
        highest = std::max(highest, bodyId);

        int childCount = 0;
        if (!(in >> childCount) || childCount < 0) {
            ktReportError("Unable to read number of child bodies for body %d.", bodyId);
            return false;
        }
        // The ids are kept as they are read, so that a count the file does
        // not hold ends with a read error and not with a huge array.
        KtDArray<int> children;
        for (int k = 0; k < childCount; ++k) {
            int child = 0;
            if (!(in >> child)) {
                placed->childBodyIds = children;
                ktReportError("Unable to read child body id for scaling of body %d.", bodyId);
                return false;
            }
            children.append(child);
        }
        placed->childBodyIds = children;
        in.ignore(kLineBufferSize, '\n');
        ++count;
    }
}

// One INCLUDE block's body; the include is appended when it is complete.
bool readInclude(KaScaling& set, const KtStr& body) {
    KtISStream in(body.isNull() ? "" : body.c_str());
    KtStr fileName;
    int offset = 0;
    const bool complete = ktReadEntries(in, &ktGlobalMessages, [&](const KtStr& key, KtStr& value, bool) {
        if (key.compareNoCase("FILE_NAME") == 0) {
            fileName = ktExpandPathVars(value);
        } else if (key.compareNoCase("BODY_ID_OFFSET") == 0) {
            if (!ktReadInt(value, &offset)) {
                ktReportErrorStr("Invalid value for " + key + ".");
                return false;
            }
        } else {
            ktReportErrorStr("Unexpected key word \"" + key + "\".");
            return false;
        }
        return true;
    });
    if (!complete) return false;
    if (fileName.isNull()) {
        ktReportError("No FILE_NAME specified.");
        return false;
    }
    set.addInclude(fileName, offset);
    return true;
}

// The keyword sections after the scalings, up to the end of the input.
bool readSections(KaScaling& set, std::istream& in) {
    return ktReadEntries(in, &ktGlobalMessages, [&set](const KtStr& tag, const KtStr& value, bool) {
        if (tag.compareNoCase("INCLUDE") != 0) {
            ktReportErrorStr("Unexpected key word " + tag + ".");
            return false;
        }
        if (!readInclude(set, value)) {
            ktReportError("Unable to read %s section.", tag.c_str());
            return false;
        }
        return true;
    });
}

// --- Writing ---------------------------------------------------------------------

// A value that is not finite is written as text that the reader reads as no
// number at all.
bool allFinite(std::initializer_list<float> values) {
    return std::all_of(values.begin(), values.end(), [](float value) { return std::isfinite(value); });
}

// A finite value as the reader gets it back: the writer's text for it, with
// kDecimals decimals, read as a double.
double writtenValue(float value) {
    // The widest text, that of -FLT_MAX, has 47 characters: a sign, 39
    // digits, the point and the decimals.
    char text[64];
    const auto written =
        std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::fixed, kDecimals);
    double back = 0;
    std::from_chars(text, written.ptr, back, std::chars_format::fixed);
    return back;
}

// Whether the reader takes back the set as the writer would write it. The
// first value that the reader would refuse, taken in the order the reader
// meets them, is reported with the reader's own text and gives false; a
// value that it would give back otherwise, with a text of the writer's.
bool isWritable(const KaScaling& set) {
    int previousId = 0;
    for (int slot = 0; slot < set.scalings.count; ++slot) {
        const KaBodyScaling* scaling = set.scalings.data[slot];
        if (!scaling) continue;
        const int bodyId = scaling->bodyId;
        // The reader takes body ids from 1 to kaMaxBodyId.
        if (bodyId < 1 || bodyId > kaMaxBodyId) {
            reportInvalidBodyId(bodyId);
            return false;
        }
        // It puts each scaling in the slot of its id, a second one of an id
        // in place of the first, so the ids must ascend as they are written.
        if (bodyId <= previousId) {
            ktReportError("The body scaling for body %d (in slot %d) would not read back as it is.", bodyId, slot);
            return false;
        }
        previousId = bodyId;
        for (int row = 0; row < 3; ++row) {
            const float* axis = scaling->rotation + 3 * row;
            if (!allFinite({axis[0], axis[1], axis[2]})) {
                reportUnreadableRow(bodyId, row);
                return false;
            }
            // The reader makes each row unit length as it reads it back, so
            // a row of tiny values that its decimals turn into zeros is as
            // much refused as a zero row.
            const double values[3] = {writtenValue(axis[0]), writtenValue(axis[1]), writtenValue(axis[2])};
            const float length = rowLength(values);
            if (!isNormalizable(length)) {
                reportRowNotNormalizable(bodyId);
                return false;
            }
            // A row that it would make unit length would come back as
            // another row (readRotationRow).
            if (!isUnitLength(length)) {
                ktReportError("The %s row of the scaling rotation matrix for body %d (%s %s %s) would not read back "
                              "as it is.",
                              kRowOrdinals[row], bodyId, kaFixedText(axis[0], kDecimals).c_str(),
                              kaFixedText(axis[1], kDecimals).c_str(), kaFixedText(axis[2], kDecimals).c_str());
                return false;
            }
        }
        const KtPoint& factors = scaling->scalingVector;
        if (!allFinite({factors.x, factors.y, factors.z})) {
            reportUnreadableScalingVector(bodyId);
            return false;
        }
        // The reader makes a factor of almost nothing 0.001 (limitedFactor).
        for (const float factor : {factors.x, factors.y, factors.z}) {
            if (std::fabs(writtenValue(factor)) < 0.001) {
                ktReportError("The scaling vector of body %d (%s %s %s) would not read back as it is.", bodyId,
                              kaFixedText(factors.x, kDecimals).c_str(), kaFixedText(factors.y, kDecimals).c_str(),
                              kaFixedText(factors.z, kDecimals).c_str());
                return false;
            }
        }
    }
    for (const KaBodyScaling* scaling : set.scalings) {
        if (!scaling) continue;
        const KtPoint& correction = scaling->otoCorrection;
        if (!allFinite({correction.x, correction.y, correction.z})) {
            reportUnreadableOtoVector();
            return false;
        }
    }
    for (const KaScalingInclude* include : KtListRange(set.includes))
        if (include && !kaCheckIncludeFileName(include->fileName, &ktGlobalMessages)) return false;
    return true;
}

// --- Files -----------------------------------------------------------------------

// A scaling file opened for reading: a path with a compression suffix
// through its decompressor (the writer compresses such a path), any other
// as the plain file it names.
class ScalingFileInput {
public:
    explicit ScalingFileInput(const char* path) {
        if (ktCompressionSuffix(path)) {
            auto compressed = std::make_unique<KtCompIFStream>();
            compressed->open(path, &ktGlobalMessages);
            compressed_ = compressed.get();
            stream_ = std::move(compressed);
        } else {
            stream_ = std::make_unique<std::ifstream>(path);
        }
    }
    // A file not yet open, for openTested.
    ScalingFileInput() {
        auto file = std::make_unique<KtCompIFStream>();
        compressed_ = file.get();
        stream_ = std::move(file);
    }
    // Opens the path whose readability test opened tested (ktOpenReadable)
    // by reading that descriptor in place of a second open, so that a named
    // pipe or a descriptor's name gives its data once. Takes tested.
    void openTested(const char* path, int tested) { compressed_->openTested(tested, path, &ktGlobalMessages); }

    [[nodiscard]] bool isOpen() const { return !stream_->fail(); }
    [[nodiscard]] std::istream& stream() { return *stream_; }

    // Closes a compressed file; false when its decompressor failed, which
    // has then pushed its message.
    [[nodiscard]] bool close() {
        if (!compressed_ || !compressed_->is_open()) return true;
        compressed_->clear();
        compressed_->close();
        return !compressed_->fail();
    }

private:
    std::unique_ptr<std::istream> stream_;
    KtCompIFStream* compressed_ = nullptr;
};

// The scaling files being read, outermost first; each is listed under the
// path it is loaded by.
KtFilesBeingRead filesBeingRead;

}  // namespace

bool kaReadScalingHeader(std::istream& in, float* version) {
    KtClassicLocale classic(in);
    char line[kLineBufferSize];
    if (!in.getline(line, sizeof line)) {
        ktReportError("Unable to read from file.");
        return false;
    }
    if (std::strncmp(line, kaScalingFileId.c_str(), static_cast<std::size_t>(kaScalingFileId.length())) != 0) {
        ktReportError("Invalid datafile header id.");
        return false;
    }
    double number = 0;
    if (!kaReadDataFileVersion(in, number)) return false;
    if (number > kFileVersion || std::floor(number) != 1.0) {
        const std::string message = "Unsupported datafile version " + kaFixedText(number, 2) +
                                    ". Application uses version " + kaFixedText(kFileVersion, 2) + ".";
        ktReportErrorStr(KtStr(message.c_str()));
        return false;
    }
    if (version) *version = static_cast<float>(number);
    in.ignore(kLineBufferSize, '\n');
    return true;
}

bool kaValidateScalingFile(const char* path, float* version) {
    // A look at a named pipe's or a terminal's header would take the data
    // that the scaling's reader opens it for.
    if (!ktCheckPeekable(path, &ktGlobalMessages)) {
        ktReportError("Unable to open file \"%s\".", path);
        return false;
    }
    ScalingFileInput input(path);
    if (!input.isOpen()) {
        ktReportError("Unable to open file \"%s\".", path);
        return false;
    }
    bool valid = kaReadScalingHeader(input.stream(), version);
    if (!input.close()) valid = false;
    return valid;
}

void kaWriteScalingPoint(std::ostream& os, const KtPoint& point) {
    KtClassicLocale classic(os);
    // A value whose text fills its field would run into the one before it,
    // and read back as other numbers: it goes out after a blank instead.
    std::ostringstream text;
    text.copyfmt(os);
    text.width(0);
    for (const float component : {point.x, point.y, point.z}) {
        text.str(std::string());
        text << static_cast<double>(component);
        const std::string digits = text.str();
        if (digits.size() < static_cast<std::size_t>(kFieldWidth)) {
            os << std::setw(kFieldWidth) << digits;
        } else {
            os << ' ' << digits;
        }
    }
}

bool KaScaling::read(std::istream& in, bool resolve) {
    KtClassicLocale classic(in);
    if (!kaReadScalingHeader(in, nullptr)) {
        ktReportError("Unable to validate datafile header.");
        ktReportError("Invalid datafile.");
        return false;
    }
    clear();
    scalings.resize(kTableGrowth);
    if (!readScalings(*this, in) || !readSections(*this, in)) return false;
    return !resolve || resolveIncludes();
}

void KaScaling::write(std::ostream& os) const {
    if (!isWritable(*this)) {
        os.setstate(std::ios::failbit);
        return;
    }
    KtClassicLocale classic(os);
    const std::ios_base::fmtflags flags = os.flags();
    const std::streamsize precision = os.precision();
    const char fill = os.fill();
    os.width(0);
    os.fill(' ');
    os.flags(std::ios_base::dec | std::ios_base::fixed | std::ios_base::right);
    os.precision(2);
    os << kaScalingFileId.c_str() << '\n' << 'v' << kFileVersion << std::endl;

    os.precision(kDecimals);
    for (const KaBodyScaling* scaling : scalings) {
        if (!scaling) continue;
        os << std::setw(kFieldWidth) << 0 << std::setw(kFieldWidth) << 0 << std::setw(kFieldWidth)
           << scaling->bodyId << '\n';
        os << std::setw(kFieldWidth) << scaling->weightedBodyId << '\n';
        for (int row = 0; row < 3; ++row) {
            const float* axis = scaling->rotation + 3 * row;
            kaWriteScalingPoint(os, KtPoint{axis[0], axis[1], axis[2]});
            os << '\n';
        }
        kaWriteScalingPoint(os, scaling->scalingVector);
        os << '\n';
        // Child ids are not stored in the file.
        os << std::setw(kFieldWidth) << 0 << '\n';
    }
    for (const KaBodyScaling* scaling : scalings) {
        if (!scaling) continue;
        os << std::setw(kFieldWidth) << 0 << std::setw(kFieldWidth) << scaling->bodyId << '\n';
        kaWriteScalingPoint(os, scaling->otoCorrection);
        os << '\n';
    }
    os.flags(flags);
    os.precision(precision);
    os.fill(fill);

    for (const KaScalingInclude* include : KtListRange(includes)) {
        if (!include) continue;
        os << "INCLUDE {\n" << "  FILE_NAME: ";
        if (!include->fileName.isNull())
            ktMakeRelativeToVar(include->fileName, KtAppDirs::dataDirVarName(), nullptr).print(os);
        // The offset goes out in decimal whatever the stream's flags are.
        char offset[16];
        const auto written = std::to_chars(offset, offset + sizeof offset, include->bodyIdOffset);
        os << "\n" << "  BODY_ID_OFFSET: ";
        os.write(offset, written.ptr - offset);
        os << "\n" << "}\n";
    }
    os.flush();
}

bool KaScaling::load(const char* path, bool resolve) {
    // The test's open is the read's, so that a named pipe or a descriptor's
    // name gives its data to the read. The stream is made first: nothing
    // that may throw comes between the open and the stream taking it.
    ScalingFileInput input;
    const int tested = ktOpenReadable(path, &ktGlobalMessages);
    if (tested < 0) return false;
    input.openTested(path, tested);
    if (!input.isOpen()) {
        ktReportError("Unable to open \"%s\".", path);
        return false;
    }
    // The file stays listed while its includes are read.
    KtFilesBeingRead::Entry reading(filesBeingRead, path);
    bool loaded = read(input.stream(), false);
    if (!input.close()) loaded = false;
    if (loaded && resolve) loaded = resolveIncludes();
    if (!loaded) {
        ktReportError("Unable to read \"%s\".", path);
        return false;
    }
    return true;
}

bool KaScaling::save(const char* path) const {
    if (!ktCheckWritable(path)) return false;
    bool opened = false;
    const bool written = ktWriteFileAtomically(path, &ktGlobalMessages, [&](std::ostream& out) {
        opened = true;
        write(out);
        return !out.fail();
    });
    if (written) return true;
    if (opened) {
        ktReportError("Unable to save \"%s\".", path);
    } else {
        ktReportError("Unable to open \"%s\".", path);
    }
    return false;
}

bool KaScaling::resolveIncludes() {
    if (includes.count == 0) return true;

    // Every include is loaded before the first is combined.
    KtList<KaScaling*> loaded;
    struct DeleteLoaded {
        KtList<KaScaling*>& sets;
        ~DeleteLoaded() { sets.deleteAll(); }
    } deleteLoaded{loaded};
    for (const KaScalingInclude* include : KtListRange(includes)) {
        if (!include) continue;
        auto* set = new KaScaling;
        loaded.append(set);
        bool loadedOk = false;
        if (include->fileName.isNull()) {
            ktReportError("No FILE_NAME specified.");
        } else if (filesBeingRead.holds(include->fileName.c_str())) {
            ktReportError("INCLUDE loop: '%s' includes itself.", include->fileName.c_str());
        } else {
            loadedOk = set->load(include->fileName.c_str(), true);
        }
        if (!loadedOk) {
            ktReportError("Unable to include sub-scaling.");
            return false;
        }
        set->bodyIdOffset = include->bodyIdOffset;
    }

    KaScaling result;
    result.assign(*this);
    result.clearIncludes();
    // Each set is added to the result in place, as combining the result
    // with it would leave the result, without copying all of it every time.
    int highest = result.highestBodyId();
    for (KaScaling* set : KtListRange(loaded)) {
        if (!set->resolveIncludes()) {
            ktReportError("Unable to include sub-scaling.");
            return false;
        }
        if (!result.addScalings(*set, set->bodyIdOffset, highest)) {
            ktReportError("Unable to include sub-limits.");
            return false;
        }
    }
    assign(result);
    return true;
}
