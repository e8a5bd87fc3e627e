// Animation objects built through the library from a seed, for the tests
// that hold a writer against its reader (the motion, mapping, scaling and
// bundle writers): each generator fills every field that its file keeps with
// values from the odd corners of their ranges and, one time in four, gives
// the object one fault that its reader would refuse or give back otherwise,
// with the messages that refuse it. The describe functions give the records
// of an object as its file keeps them, to the bit, so that an object and its
// read-back copy compare as texts.
#pragma once

#include "AnimationTestSupport.h"
#include "ScalingTestSupport.h"
#include "TransformTestSupport.h"
#include "animation/KaMapping.h"
#include "animation/KaMotion.h"
#include "animation/KaScaling.h"
#include "model/KaBody.h"
#include "support/SeededChoices.h"
#include "toolkit/platform/KtAppDirs.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace built_test {

using animation_test::Messages;
using figmerge_test::bytesStr;
using figmerge_test::bytesText;
using scaling_test::bodyIds;
using transform_test::floats;
using transform_test::ints;

// --- Motions -------------------------------------------------------------------------

// The records of a motion as a form keeps them, to the bit: the variable
// count and the motion tags, then per frame its id, its master timecode
// (without the rate in the text form, which keeps none), its tag pairs in
// order and the bit patterns of its values. A frame without pairs is the
// same whether its list is absent or empty.
inline std::string describeMotion(const KaMotion& motion, bool binary) {
    std::ostringstream d;
    d << "variables " << motion.variableCount << "\n";
    for (const auto& [name, value] : motion.tags) d << "tag " << bytesText(name) << " " << bytesText(value) << "\n";
    for (const KaFrame* frame : motion.frames) {
        d << "frame " << frame->id;
        if (!frame->noMasterTimecode) {
            KtPackedTimecode code = frame->masterTimecode;
            if (!binary) ktSetTimecodeRate(&code, 0);
            d << " timecode " << code;
        }
        if (frame->tags)
            for (const KaTagValue& pair : KtListRange(*frame->tags))
                d << " " << bytesText(pair.tag) << "=" << bytesText(pair.value);
        for (const KaVar& var : *frame) d << " " << std::hex << std::bit_cast<std::uint32_t>(var.value) << std::dec;
        d << "\n";
    }
    return d.str();
}

// Motions built through the library from a seed, in one form: frame ids
// across their range, values from the odd corners of the float range (and
// any bit pattern in the binary form), master and named timecodes, frame
// tags and motion tags that each form keeps in their odd forms. One in
// four is given one fault that the form's reader would refuse or give back
// otherwise; expected then holds the messages that refuse it, newest first.
class MotionGenerator {
public:
    MotionGenerator(std::uint32_t seed, bool binary) : choose_(seed), binary_(binary) {}

    KaMotion motion(Messages& expected) {
        KaMotion motion;
        motion.format = binary_ ? kaMotionBinaryFormat : kaMotionTextFormat;
        motion.variableCount = choose_.between(0, 4);
        for (const int id : {1, 2, 3, 17, 500, 9999999, kaMaxFrameId}) {
            if (choose_.oneIn(2)) continue;
            KaFrame frame(id, motion.variableCount);
            for (KaVar& var : frame) var.value = value();
            if (choose_.oneIn(2))
                frame.setTimecode("master",
                                  ktPackTimecode(choose_.below(24), choose_.below(60), choose_.below(60),
                                                 choose_.below(157), choose_.below(158)),
                                  0.5f);
            if (choose_.oneIn(3))
                frame.setTimecode(choose_.pick({"edit", "b"}),
                                  ktPackTimecode(choose_.below(24), 0, 0, choose_.below(30), 30),
                                  choose_.pick({-1.0f, 0.25f}));
            for (int k = choose_.below(4); k > 0; --k)
                KaTagValueList::set(frame.tags, bytesStr(frameTag()),
                                    bytesStr(frameValue()));
            motion.appendFrame(frame);
        }
        for (int k = choose_.below(4); k > 0; --k)
            motion.setTag(KtStr(choose_.pickText({"FRAME_RATE", "NOTE", "x y", "END", "a}b", "}", "T#"}).c_str()),
                          KtStr(choose_.pickText({"30.000000", "", "a: b # c", "{ z }", "a {", "x\\y", "}"}).c_str()));
        // The reader works out the fractions of the named timecodes; a
        // motion read from a file holds them so.
        motion.renormalizeAllTimecodes();
        if (choose_.oneIn(4)) addFault(motion, expected);
        return motion;
    }

private:
    float value() {
        if (binary_ && choose_.oneIn(8))
            return std::bit_cast<float>(choose_.pick({0x7fc00000u, 0xffc00001u, 0x7f800000u, 0xff800000u}));
        return choose_.oddFloat();
    }
    std::string frameTag() {
        if (binary_ && choose_.oneIn(3)) return choose_.pickText({"", "my tag", "a\nb", "\"q", " "});
        return choose_.pickText({"take", ":colon", "x\"y", "body3.weight", "a{", "}", "#c", "\\", "$$tc_x"});
    }
    std::string frameValue() {
        if (binary_ && choose_.oneIn(3)) return choose_.pickText({"a\nb", "\r", "\n\n"});
        return choose_.pickText({"", "1", "say \"hi\" \\ back\\", "a  b", " lead", "trail ", "{", "\t", "\"", "\\\""});
    }

    void addFault(KaMotion& motion, Messages& expected) {
        const std::string frameMessage = binary_ ? "Unable to write frame %d." : "Unable to write frame.";
        KaFrame* frame = motion.frames.count > 0 ? motion.frames.data[choose_.below(motion.frames.count)] : nullptr;
        const auto refusedFrame = [&](const std::string& reason) {
            std::string top = frameMessage;
            const std::size_t at = top.find("%d");
            if (at != std::string::npos) top.replace(at, 2, std::to_string(frame->id));
            expected = {top, reason};
        };
        switch (frame ? choose_.below(5) : choose_.between(3, 4)) {
        case 0: {
            // Appended, not set: the list then holds the tag twice.
            if (!frame->tags) frame->tags = new KaTagValueList;
            frame->tags->append(KaTagValue{KtStr("take"), KtStr("1")});
            frame->tags->append(KaTagValue{KtStr("take"), KtStr("2")});
            refusedFrame("The tag \"take\" of frame " + std::to_string(frame->id) +
                         " (twice) would not read back as it is.");
            break;
        }
        case 1:
            if (!frame->tags) frame->tags = new KaTagValueList;
            frame->tags->append(KaTagValue{KtStr("note"), KtStr()});
            refusedFrame("Invalid tag \"note\" of frame " + std::to_string(frame->id) + ".");
            break;
        case 2:
            if (!frame->tags) frame->tags = new KaTagValueList;
            frame->tags->append(KaTagValue{KtStr("zero"), bytesStr(std::string("a\0b", 3))});
            refusedFrame("Invalid tag \"zero\" of frame " + std::to_string(frame->id) + ".");
            break;
        case 3:
            motion.setTag("NOTE", bytesStr(std::string("a\0b", 3)));
            expected = {"Invalid motion tag \"NOTE\"."};
            break;
        default:
            // The reader gives a tag without a value back as "".
            motion.setTag("EMPTY", KtStr());
            expected = {"Invalid motion tag \"EMPTY\"."};
            break;
        }
    }

    figmerge_test::SeededChoices choose_;
    bool binary_;
};

// --- Mappings ------------------------------------------------------------------------

// The records of a mapping as its file keeps them, to the bit: the variable
// count, every body map in list order with its transforms in order (the
// channel, then the id or the combination), the texture index maps, the
// blend effect maps and the includes. Sliders of id 0 are left out, as the
// file leaves them out.
inline std::string describeMapping(const KaMapping& mapping) {
    std::ostringstream d;
    d << "variables " << mapping.variableCount << "\n";
    for (const KaUnlockedBodyMap* map : KtListRange(mapping.bodyMaps)) {
        if (!map) continue;
        d << "body " << map->bodyId;
        for (const KaUnlockedTransform* t : *map) {
            d << " | " << t->channelCode() << " type " << t->type;
            if (const KaSysVarComb* sum = t->combination()) {
                d << " constant " << std::hex << std::bit_cast<std::uint32_t>(sum->constant) << std::dec;
                for (int i = 0; i < sum->termCount(); ++i)
                    d << " " << sum->variableIds.data[i] << "*" << std::hex
                      << std::bit_cast<std::uint32_t>(sum->coefficients.data[i]) << std::dec;
            } else {
                d << " id " << t->simpleVariableId();
            }
        }
        d << "\n";
    }
    for (const KaMaterialTextureIndexMap& entry : KtListRange(mapping.materialTextureIndexMaps))
        d << "texture " << entry.materialId << " " << entry.variableId << "\n";
    for (const KaBlendEffectMap& blend : mapping.blendEffectMaps) {
        d << "group " << bytesText(blend.sliderGroup);
        for (const KaSliderEntry& slider : blend.sliders)
            if (slider.variableId != 0) d << " " << bytesText(slider.name) << "=" << slider.variableId;
        d << "\n";
    }
    for (const KaMappingInclude* include : KtListRange(mapping.includes))
        d << "include " << bytesText(include->fileName) << " " << include->bodyIdOffset << " "
          << include->variableIdOffset << "\n";
    return d.str();
}

// Mappings built through the library from a seed: body ids and variable ids
// across their ranges, simple and combined transforms with coefficients from
// the odd corners of the float range, null entries among the body maps,
// slider and group names, texture index maps and includes (one under the
// data directory) in the odd forms the reader takes. One in four is given
// one fault that the reader would refuse or give back otherwise; expected
// then holds the message that refuses it.
class MappingGenerator {
public:
    explicit MappingGenerator(std::uint32_t seed) : choose_(seed) {}

    std::unique_ptr<KaMapping> mapping(Messages& expected) {
        auto mapping = std::make_unique<KaMapping>();
        // The index of the body maps reaches to the highest body id, so the
        // highest comes in a few mappings only.
        const int highBodyId = choose_.oneIn(150) ? kaMaxBodyId : 4096;
        for (const int bodyId : {0, 1, 5, 77, highBodyId}) {
            if (choose_.oneIn(2)) continue;
            auto* map = new KaUnlockedBodyMap;
            map->bodyId = bodyId;
            int codes[6] = {1, 2, 3, 4, 5, 6};
            for (int i = 5; i > 0; --i) std::swap(codes[i], codes[choose_.below(i + 1)]);
            for (const int code : codes) {
                if (choose_.oneIn(3)) {
                    KtDArray<int> ids;
                    KtDArray<float> coefficients;
                    for (int k = choose_.below(4); k > 0; --k) {
                        ids.append(variableId());
                        coefficients.append(choose_.oddFloat());
                    }
                    map->appendCombTransform(code, ids, coefficients, choose_.oddFloat());
                } else {
                    map->appendTransform(code, choose_.oneIn(3) ? 0 : variableId());
                }
            }
            // As the reader leaves every map it reads.
            map->normalizeChannelOrder();
            mapping->addBodyMap(map);
            if (choose_.oneIn(6)) mapping->bodyMaps.append(nullptr);
        }
        for (int k = choose_.below(3); k > 0; --k)
            mapping->materialTextureIndexMaps.append(
                KaMaterialTextureIndexMap{choose_.pick({1, 7, 2147483647}), variableId()});
        for (int k = choose_.below(3); k > 0; --k) {
            KaBlendEffectMap blend{KtStr(choose_.pickText({"face", "#{x}", "a\\b", "f}", "_", "x{y"}).c_str()), {}};
            std::vector<std::string> names = {"smile", "a{b", "x#", "_", "B", "{", "a\\", "\xc3\xa9"};
            for (int s = choose_.below(4); s > 0; --s) {
                const std::size_t at = static_cast<std::size_t>(choose_.below(static_cast<int>(names.size())));
                blend.sliders.push_back(KaSliderEntry{KtStr(names[at].c_str()), variableId()});
                names.erase(names.begin() + static_cast<std::ptrdiff_t>(at));
            }
            mapping->blendEffectMaps.push_back(blend);
        }
        std::string underData = KtAppDirs::dataDir().c_str();
        if (!underData.empty() && underData.back() == '/') underData.pop_back();
        underData += "/maps/arm.map";
        for (int k = choose_.below(3); k > 0; --k)
            mapping->addInclude(KtStr(choose_.pick({"/maps/leg map.map", "a\\b.map", "{a}.map", "", "x:y",
                                                    underData.c_str()})),
                                choose_.pick({0, -3, 100, 2147483647, -2147483647 - 1}),
                                choose_.pick({-1, 0, 12, -5, 2147483647}));
        // As the reader counts them, which it would otherwise correct with
        // a warning.
        mapping->recountVariables();
        if (choose_.oneIn(4)) addFault(*mapping, expected);
        return mapping;
    }

private:
    int variableId() { return choose_.pick({1, 2, 3, 17, 999, kaMaxVariableId}); }

    void addFault(KaMapping& mapping, Messages& expected) {
        KaUnlockedBodyMap* map = nullptr;
        for (KaUnlockedBodyMap* listed : KtListRange(mapping.bodyMaps))
            if (listed) map = listed;
        switch (map ? choose_.below(7) : choose_.between(4, 6)) {
        case 0: {
            // Listed without the index: two records of one body.
            auto* twin = new KaUnlockedBodyMap(*map);
            mapping.bodyMaps.append(twin);
            expected = {"The mapping for body " + std::to_string(map->bodyId) + " is specified multiple times."};
            break;
        }
        case 1: {
            // The undriven tx that the reader puts first goes last.
            map->clear();
            for (const int code : {6, 5, 4, 3, 2, 1}) map->appendTransform(code, 0);
            expected = {"The channel order of the body map for body " + std::to_string(map->bodyId) +
                        " (6 5 4 3 2 1) would not read back as it is."};
            break;
        }
        case 2: {
            map->clear();
            const int codes[6] = {1, 2, 3, 6, 5, 4};
            for (const int code : codes) map->appendTransform(code, 0);
            map->data[0]->axis = static_cast<KtAxis>(7);
            expected = {"The body map for body " + std::to_string(map->bodyId) +
                        " does not hold each of the six channels once."};
            break;
        }
        case 3: {
            map->clear();
            map->appendCombTransform(1, ints({2, 3}), floats({1, -1}), 0);
            for (const int code : {2, 3, 6, 5, 4}) map->appendTransform(code, 0);
            map->data[0]->combination()->coefficients.setSize(1);
            expected = {"The linear combination for transform #1, body " + std::to_string(map->bodyId) +
                        " (1 coefficients for 2 variables) would not read back as it is."};
            break;
        }
        case 4:
            mapping.blendEffectMaps.push_back(KaBlendEffectMap{KtStr(), {{"smile", 1}}});
            expected = {"Invalid slider group name \"\"."};
            break;
        case 5:
            mapping.blendEffectMaps.push_back(KaBlendEffectMap{"face", {{KtStr("a\0b", 3), 1}}});
            expected = {"Invalid slider name \"a\" in slider group face."};
            break;
        default:
            mapping.addInclude(KtStr(), 0, -1);
            expected = {"The INCLUDE FILE_NAME \"\" would not read back as it is."};
            break;
        }
    }

    figmerge_test::SeededChoices choose_;
};


// --- Scalings ------------------------------------------------------------------------

inline std::string bits(float value) {
    std::ostringstream text;
    text << std::hex << std::bit_cast<std::uint32_t>(value);
    return text.str();
}

// The records of a set as its file keeps them, to the bit: every scaling in
// table order with its ids, rotation, factors and correction, then the
// includes. Child ids are not stored in the file.
inline std::string describeScaling(const KaScaling& set) {
    std::ostringstream d;
    for (const KaBodyScaling* scaling : set.scalings) {
        if (!scaling) continue;
        d << "body " << scaling->bodyId << " weighted " << scaling->weightedBodyId << " rotation";
        for (const float value : scaling->rotation) d << " " << bits(value);
        for (const KtPoint& point : {scaling->scalingVector, scaling->otoCorrection})
            d << " | " << bits(point.x) << " " << bits(point.y) << " " << bits(point.z);
        d << "\n";
    }
    for (const KaScalingInclude* include : KtListRange(set.includes))
        d << "include " << bytesText(include->fileName) << " " << include->bodyIdOffset << "\n";
    return d.str();
}

// Whether the writer's six decimals give the float back.
inline bool keptBySixDecimals(float value) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(6) << value;
    return std::strtof(text.str().c_str(), nullptr) == value;
}

// Sets built through the library from a seed: body ids across their range,
// orthonormal rotations, factors and corrections from the odd corners of the
// float range that six decimals keep, other body ids of every size, and
// includes (one under the data directory) in the odd forms the reader
// takes. One in four is given one fault that the reader would refuse or give
// back otherwise; expected then holds the message that refuses it.
class ScalingGenerator {
public:
    explicit ScalingGenerator(std::uint32_t seed) : choose_(seed) {}

    void build(KaScaling& set, Messages& expected) {
        static const float rotations[][9] = {
            {1, 0, 0, 0, 1, 0, 0, 0, 1},
            {0, 1, 0, -1, 0, 0, 0, 0, 1},
            {0, 0, -1, 1, 0, 0, 0, -1, 0},
            {0.6f, 0.8f, 0, -0.8f, 0.6f, 0, 0, 0, 1},
        };
        // The table reaches to the highest body id, so the highest comes in
        // a few sets only.
        const int highBodyId = choose_.oneIn(100) ? kaMaxBodyId : 4096;
        for (const int bodyId : {1, 2, 5, 77, highBodyId}) {
            if (choose_.oneIn(2)) continue;
            KaBodyScaling scaling;
            scaling.bodyId = bodyId;
            scaling.weightedBodyId = choose_.pick({0, -1, 7, 2147483647, -2147483647 - 1});
            scaling.setRotation(rotations[choose_.below(4)]);
            scaling.scalingVector = KtPoint{factor(), factor(), factor()};
            scaling.otoCorrection = KtPoint{kept(), kept(), kept()};
            ASSERT_TRUE(set.add(scaling));
        }
        std::string underData = KtAppDirs::dataDir().c_str();
        if (!underData.empty() && underData.back() == '/') underData.pop_back();
        underData += "/scalings/arm.scl";
        for (int k = choose_.below(3); k > 0; --k)
            set.addInclude(KtStr(choose_.pick({"arm.scl", "/maps/leg map.scl", "a\\b.scl", "{a}.scl", "", "x:y",
                                               underData.c_str()})),
                           choose_.pick({0, -3, 100, 2147483647, -2147483647 - 1}));
        if (choose_.oneIn(4)) addFault(set, expected);
    }

private:
    float kept() {
        for (;;) {
            const float value = choose_.oddFloat();
            if (keptBySixDecimals(value)) return value;
        }
    }
    float factor() {
        for (;;) {
            const float value = kept();
            if (std::fabs(value) >= 0.001f) return value;
        }
    }

    void addFault(KaScaling& set, Messages& expected) {
        std::vector<int> ids = bodyIds(set);
        switch (ids.size() >= 2 ? choose_.below(6) : ids.size() == 1 ? choose_.between(2, 5) : 5) {
        case 0:
            // The reader would put it in place of the first.
            set.bodyScaling(ids.back())->bodyId = ids.front();
            expected = {"The body scaling for body " + std::to_string(ids.front()) + " (in slot " +
                        std::to_string(ids.back()) + ") would not read back as it is."};
            break;
        case 1:
            // In the slot after the first, an id below it.
            set.bodyScaling(ids[1])->bodyId = ids[0] == 1 ? 0 : ids[0] - 1;
            expected = {ids[0] == 1 ? "Invalid body id 0 or number of bodies does not match number in mapping."
                                    : "The body scaling for body " + std::to_string(ids[0] - 1) + " (in slot " +
                                          std::to_string(ids[1]) + ") would not read back as it is."};
            break;
        case 2: {
            KaBodyScaling& scaling = *set.bodyScaling(ids.front());
            scaling.scalingVector.y = choose_.pick({0.0f, -0.0004f, 0.00049f});
            std::ostringstream text;
            text << std::fixed << std::setprecision(6) << scaling.scalingVector.x << " " << scaling.scalingVector.y
                 << " " << scaling.scalingVector.z;
            expected = {"The scaling vector of body " + std::to_string(ids.front()) + " (" + text.str() +
                        ") would not read back as it is."};
            break;
        }
        case 3: {
            // The reader would make the row unit length.
            KaBodyScaling& scaling = *set.bodyScaling(ids.back());
            const int row = choose_.below(3);
            const float stretch = choose_.pick({2.0f, 0.5f, 1.0002f});
            for (int column = 0; column < 3; ++column) scaling.rotation[3 * row + column] *= stretch;
            const float* axis = scaling.rotation + 3 * row;
            std::ostringstream text;
            text << std::fixed << std::setprecision(6) << axis[0] << " " << axis[1] << " " << axis[2];
            static const char* const ordinals[3] = {"first", "second", "third"};
            expected = {std::string("The ") + ordinals[row] + " row of the scaling rotation matrix for body " +
                        std::to_string(ids.back()) + " (" + text.str() + ") would not read back as it is."};
            break;
        }
        case 4:
            set.addInclude(KtStr("arm\0.scl", 8), 0);
            expected = {"The INCLUDE FILE_NAME \"arm\" would not read back as it is."};
            break;
        default:
            set.addInclude(KtStr(), 0);
            expected = {"The INCLUDE FILE_NAME \"\" would not read back as it is."};
            break;
        }
    }

    figmerge_test::SeededChoices choose_;
};

}  // namespace built_test
