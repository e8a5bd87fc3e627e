/*
 * Exercises lights and lighting models from their presets through copying, writing and reading,
 * with all failures reported through ktGlobalMessages. Both hold a list of attributes, but each
 * accepts its own set in a record: a light writes ambient, diffuse, position, spot direction and
 * spot light, a lighting model ambient, local viewer and attenuation. A record is a letter with id
 * and on/off flag, then a line per attribute that begins with its type id, and a closing 0. The
 * helpers describe, written and readBack turn these objects into short texts and back, so that
 * most tests compare strings.
 */
#include "model/KaLight.h"

#include "model/RecordTestSupport.h"
#include "support/MessageTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using model_test::globalTexts;
using Texts = std::vector<std::string>;

using KaLightTest = figmerge_test::GlobalMessagesTest;

// One entry per attribute: its packed floats, which name the type id and
// every value, with the kind in front.
std::string describe(const KtList<Ka_LightAttr*>& attributes) {
    std::ostringstream out;
    for (const Ka_LightAttr* attr : KtListRange(attributes)) {
        float buffer[8] = {};
        const float* end = attr->pack(buffer);
        out << attr->kind << ':';
        // The loop begins after the type id in buffer[0], so only the values follow the kind. A
        // position packed as 102, 0, 0, 1, 1 with kind 3 becomes "3:0,0,1,1;".
        for (const float* p = buffer + 1; p != end; ++p) out << (p == buffer + 1 ? "" : ",") << *p;
        out << ';';
    }
    return out.str();
}

template <class Record>
std::string written(const Record& record) {
    // The stream is new and has default flags, so the six decimals in the expected records come
    // from write itself.
    std::ostringstream out;
    record.write(out);
    return out.str();
}

template <class Record>
void readBody(Record& record, const std::string& body) {
    // The body begins with the id, since read expects the record letter to have been consumed
    // already. Failures show up only in the global messages.
    std::istringstream in(body);
    record.read(in);
}

// Reads a written record back after its letter.
template <class Record>
void readBack(Record& record, const std::string& text, char letter) {
    std::istringstream in(text);
    char first = 0;
    in >> first;
    // A failed assertion leaves this helper before read is called, but the calling test goes on.
    ASSERT_EQ(first, letter);
    record.read(in);
}

TEST_F(KaLightTest, Defaults) {
    KaLight light;
    EXPECT_EQ(light.id, 0);
    EXPECT_FALSE(light.on);
    EXPECT_FALSE(light.spareFlag1 || light.spareFlag2 || light.spareFlag3);
    EXPECT_EQ(light.attributes.count, 0);
    KaLightingModel model;
    EXPECT_EQ(model.id, 0);
    EXPECT_FALSE(model.on);
    EXPECT_EQ(model.attributes.count, 0);
}

TEST_F(KaLightTest, PresetsAppendTheirAttributesInOrder) {
    struct Case {
        void (KaLight::*preset)();
        const char* attributes;
    };
    // The digit before each colon is the attribute's kind and not its type id. The ambient preset,
    // for example, appends white ambient (1), black diffuse (0) and black specular (2), in that
    // order.
    const Case cases[] = {
        {&KaLight::setAmbientDefaults, "1:1,1,1;0:0,0,0;2:0,0,0;"},
        {&KaLight::setSpotDefaults, "3:0,0,1,1;6:0,0,-1;7:0,20;1:0,0,0;0:1,1,1;2:0,0,0;5:1,0;"},
        {&KaLight::setDirectionalDefaults, "1:0,0,0;0:1,1,1;2:1,1,1;5:1,0;3:0,0,1,0;"},
        {&KaLight::setPointDefaults, "3:0,0,1,1;1:0,0,0;0:1,1,1;2:0,0,0;5:1,0;"},
    };
    for (const Case& c : cases) {
        KaLight light;
        (light.*c.preset)();
        EXPECT_EQ(describe(light.attributes), c.attributes);
    }
    // Without clearing first.
    KaLight twice;
    twice.setAmbientDefaults();
    twice.setAmbientDefaults();
    // Each call appends three attributes and removes none, so two calls give six.
    EXPECT_EQ(twice.attributes.count, 6);
}

TEST_F(KaLightTest, FindAttrAndShorthands) {
    KaLight light;
    light.setSpotDefaults();
    // The shorthands return null when the attribute is absent, so this check must come before the
    // pointer is used.
    ASSERT_NE(light.positionAttr(), nullptr);
    EXPECT_EQ(light.positionAttr()->w, 1);
    EXPECT_EQ(light.spotDirectionAttr()->z, -1);
    EXPECT_EQ(light.spotLightAttr()->cutoff, 20);
    EXPECT_EQ(light.diffuseAttr()->r, 1);
    // Diffuse and specular share a type id, yet the lookups return different objects, 1 for
    // diffuse red and 0 for specular red. The search therefore has to go by kind.
    EXPECT_EQ(light.specularAttr()->r, 0);
    EXPECT_EQ(light.attenuationAttr()->factor1, 1);
    EXPECT_EQ(light.findAttr(1)->kind, 1);
    // A local viewer never enters a light.
    light.addAttribute(KaLightLocalViewerAttr(1));
    EXPECT_EQ(light.findAttr(4), nullptr);

    KaLightingModel model;
    // A new model has no attributes, so the shorthand finds nothing until one is added.
    EXPECT_EQ(model.ambientAttr(), nullptr);
    model.addAttribute(KaLightAmbientAttr(0.2f, 0.2f, 0.2f));
    ASSERT_NE(model.ambientAttr(), nullptr);
    EXPECT_EQ(model.ambientAttr()->g, 0.2f);
}

TEST_F(KaLightTest, CopiesKeepOnlyTheAttributesTheirKindUses) {
    KaLight light;
    light.id = 3;
    light.on = true;
    light.spareFlag3 = true;
    light.setSpotDefaults();
    KaLight lightCopy(light);
    EXPECT_EQ(lightCopy.id, 3);
    EXPECT_TRUE(lightCopy.on);
    EXPECT_TRUE(lightCopy.spareFlag3);
    // The spot preset made seven attributes and the copy has six: the attenuation, "5:1,0;", is
    // dropped and the rest keep their order.
    EXPECT_EQ(describe(lightCopy.attributes), "3:0,0,1,1;6:0,0,-1;7:0,20;1:0,0,0;0:1,1,1;2:0,0,0;");
    // The copy owns attributes of its own, so changing one light leaves the other as it was.
    EXPECT_NE(lightCopy.positionAttr(), light.positionAttr());

    KaLightingModel model;
    model.id = 2;
    model.on = true;
    model.addAttribute(KaLightLocalViewerAttr(1));
    model.addAttribute(KaLightDiffuseAttr(1, 1, 1));
    model.addAttribute(KaLightAttenuationAttr(1, 0.5f, 0.25f));
    model.addAttribute(KaLightAmbientAttr(0.1f, 0.1f, 0.1f));
    KaLightingModel modelCopy(model);
    EXPECT_EQ(modelCopy.id, 2);
    EXPECT_TRUE(modelCopy.on);
    // The diffuse attribute is left behind, because a lighting model has no use for it.
    EXPECT_EQ(describe(modelCopy.attributes), "4:1;5:1,0.5;1:0.1,0.1,0.1;");
    KtList<Ka_LightAttr*>& copied = modelCopy.attributes;
    // Attenuation is the second entry in the list just compared, and nodeAt counts from 0. The
    // cast is unchecked and relies on that order.
    auto* attenuation = static_cast<KaLightAttenuationAttr*>(copied.cellOf(copied.nodeAt(1)));
    // pack leaves out the third factor, so describe cannot show it and it has to be read from the
    // object.
    EXPECT_EQ(attenuation->factor3, 0.25f);
}

TEST_F(KaLightTest, ClearResetsIdStatusFlagAndAttributes) {
    KaLight light;
    light.id = 5;
    light.on = true;
    // The spare flag is set beforehand so that its reset can be seen.
    light.spareFlag3 = true;
    light.setPointDefaults();
    light.clear();
    EXPECT_EQ(light.id, 0);
    EXPECT_FALSE(light.on);
    EXPECT_FALSE(light.spareFlag3);
    EXPECT_EQ(light.attributes.count, 0);
}

TEST_F(KaLightTest, WriteLight) {
    KaLight light;
    light.id = 3;
    light.on = true;
    light.addAttribute(KaLightDiffuseAttr(1, 0.5f, 0));
    light.addAttribute(KaLightPosAttr(0, 0, 1, 0));
    EXPECT_EQ(written(light),
              "I   3   1\n"
              "101   1.000000   0.500000   0.000000\n"
              "102   0.000000   0.000000   1.000000   0.000000\n"
              "0\n");

    KaLight spot;
    spot.setSpotDefaults();
    // The preset holds seven attributes but only five lines appear between header and 0, since
    // specular and attenuation have no place in a light record. The lines follow list order, not
    // type id order.
    EXPECT_EQ(written(spot),
              "I   0   0\n"
              "102   0.000000   0.000000   1.000000   1.000000\n"
              "103   0.000000   0.000000   -1.000000\n"
              "104   0.000000   20.000000\n"
              "2   0.000000   0.000000   0.000000\n"
              "101   1.000000   1.000000   1.000000\n"
              "0\n");
}

TEST_F(KaLightTest, WriteLightingModel) {
    KaLightingModel model;
    model.id = 5;
    model.on = true;
    model.addAttribute(KaLightLocalViewerAttr(1));
    model.addAttribute(KaLightAttenuationAttr(1, 0.5f, 0.25f));
    model.addAttribute(KaLightAmbientAttr(0.1f, 0.2f, 0.3f));
    model.addAttribute(KaLightDiffuseAttr(1, 1, 1));
    std::ostringstream out;
    model.write(out);
    // The diffuse attribute is skipped, and the attenuation line has two factors, so the 0.25 is
    // not written.
    EXPECT_EQ(out.str(),
              "G   5   1\n"
              "201   1.000000\n"
              "202   1.000000   0.500000\n"
              "2   0.100000   0.200000   0.300000\n"
              "0\n");
    // write leaves the stream in fixed notation, which affects whatever the caller prints to it
    // next.
    EXPECT_TRUE(out.flags() & std::ios::fixed);
}

TEST_F(KaLightTest, RecordsRoundTrip) {
    KaLight light;
    light.id = 7;
    light.on = true;
    light.addAttribute(KaLightAmbientAttr(0.1f, 0.2f, 0.3f));
    light.addAttribute(KaLightDiffuseAttr(1, 0.5f, 0.25f));
    light.addAttribute(KaLightPosAttr(1, 2, 3, 1));
    light.addAttribute(KaLightSpotDirectionAttr(0, -1, 0));
    // The exponent 64 lies within 0 to 128, so reading it back gives no warning and the message
    // list can stay empty.
    light.addAttribute(KaLightSpotLightAttr(64, 30));
    KaLight lightBack;
    readBack(lightBack, written(light), 'I');
    EXPECT_FALSE(ktGlobalMessages.hasMessages());
    EXPECT_EQ(lightBack.id, 7);
    EXPECT_TRUE(lightBack.on);
    EXPECT_EQ(describe(lightBack.attributes), describe(light.attributes));

    KaLightingModel model;
    model.id = 5;
    model.addAttribute(KaLightAmbientAttr(0.1f, 0.2f, 0.3f));
    model.addAttribute(KaLightLocalViewerAttr(0));
    model.addAttribute(KaLightAttenuationAttr(1, 0.5f, 0));
    KaLightingModel modelBack;
    // The flag starts as true while the record says 0, so a false value afterwards must have come
    // from the record.
    modelBack.on = true;
    readBack(modelBack, written(model), 'G');
    EXPECT_FALSE(ktGlobalMessages.hasMessages());
    EXPECT_EQ(modelBack.id, 5);
    EXPECT_FALSE(modelBack.on);
    EXPECT_EQ(describe(modelBack.attributes), describe(model.attributes));
}

TEST_F(KaLightTest, AttributesOutsideTheRecordAreLostOnTheWay) {
    KaLight light;
    light.addAttribute(KaLightSpecularAttr(1, 1, 1));
    light.addAttribute(KaLightDiffuseAttr(0.5f, 0.5f, 0.5f));
    light.addAttribute(KaLightAttenuationAttr(1, 0, 0));
    KaLight back;
    readBack(back, written(light), 'I');
    // Specular and attenuation are not written. Had the specular line been written as 101, the
    // reader would have returned it as a second diffuse attribute, since that is what 101 means in
    // a light record.
    EXPECT_EQ(describe(back.attributes), "0:0.5,0.5,0.5;");
}

TEST_F(KaLightTest, ReadLightingModel) {
    KaLightingModel model;
    readBody(model, "5 1\n202 1 0.5\n0\n");
    EXPECT_FALSE(ktGlobalMessages.hasMessages());
    EXPECT_EQ(model.id, 5);
    EXPECT_TRUE(model.on);
    ASSERT_EQ(model.attributes.count, 1);
    auto* attenuation = dynamic_cast<KaLightAttenuationAttr*>(model.attributes.cellOf(model.attributes.head));
    ASSERT_NE(attenuation, nullptr);
    EXPECT_EQ(attenuation->factor1, 1);
    EXPECT_EQ(attenuation->factor2, 0.5f);
    // The record has only two factors, and the third becomes 0.
    EXPECT_EQ(attenuation->factor3, 0);
    EXPECT_EQ(written(model), "G   5   1\n202   1.000000   0.500000\n0\n");
}

TEST_F(KaLightTest, NumbersBeyondTheFloatRangeAreRefusedWithTheAttributesMessage) {
    KaLight light;
    // The largest float is about 3.4e38, so 1e39 does not fit. The second case uses 1e300, which
    // fits a double but not a float, so parsing as double alone is not enough.
    readBody(light, "1 1\n102 1e39 -1e39 0 1\n0\n");
    EXPECT_EQ(globalTexts(), Texts{"Unable to read light position attribute."});
    // The refused attribute is not added, not even in part.
    EXPECT_EQ(describe(light.attributes), "");
    ktGlobalMessages.clear();
    KaLightingModel model;
    readBody(model, "1 1\n2 1e300 0 0\n0\n");
    EXPECT_EQ(globalTexts(), Texts{"Unable to read lighting model ambient attribute."});
    EXPECT_EQ(describe(model.attributes), "");
}

TEST_F(KaLightTest, ReadersReportTheStepThatFailed) {
    struct Case {
        bool isLight;
        const char* body;
        const char* attributes;  // what was read before the error
        Texts messages;
    };
    // Reading stops at the first failure with a single message, and attributes completed before it
    // stay in the list. In "5 1 201 1 202 1" the local viewer is kept as "4:1;", then the
    // attenuation lacks its second factor. The flag must be 0 or 1, so 2 and -1 are refused. A
    // type id that belongs to the other record is an error too: 101 in a lighting model, 202 in a
    // light.
    const Case cases[] = {
        {false, "x", "", {"Unable to read lighting model id."}},
        {false, "5", "", {"Unable to read lighting model on/off status."}},
        {false, "5 2", "", {"Unable to read lighting model on/off status."}},
        {false, "5 1", "", {"Unable to read lighting model attribute type."}},
        {false, "5 1 201", "", {"Unable to read lighting model local viewer attribute."}},
        {false, "5 1 201 1 202 1", "4:1;", {"Unable to read lighting model attenuation attribute."}},
        {false, "5 1 2 1 1", "", {"Unable to read lighting model ambient attribute."}},
        {false, "5 1 2 1 1 1 101 1 1 1 0", "1:1,1,1;", {"Unknown lighting model attribute type 101."}},
        {true, "x", "", {"Unable to read light id."}},
        {true, "3 2\n0", "", {"Unable to read light on/off status."}},
        {true, "3 -1\n0", "", {"Unable to read light on/off status."}},
        {true, "3 1", "", {"Unable to read light attribute status."}},
        {true, "3 1 2 0.1 0.2", "", {"Unable to read light ambient attribute."}},
        {true, "3 1 101 1 1", "", {"Unable to read light color attribute."}},
        {true, "3 1 102 0 0 1", "", {"Unable to read light position attribute."}},
        {true, "3 1 103 0 0", "", {"Unable to read light spot direction attribute."}},
        {true, "3 1 104 5", "", {"Unable to read light spot light attribute."}},
        {true, "3 1 2 1 1 1 202 1 0 0", "1:1,1,1;", {"Invalid light attribute."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Messages pile up in the global list, so those of the previous case must go before this
        // one is read.
        ktGlobalMessages.clear();
        KaLight light;
        KaLightingModel model;
        if (c.isLight)
            readBody(light, c.body);
        else
            readBody(model, c.body);
        EXPECT_EQ(globalTexts(), c.messages);
        EXPECT_EQ(describe(c.isLight ? light.attributes : model.attributes), c.attributes);
    }
}

TEST_F(KaLightTest, SpotExponentIsClippedWithAWarning) {
    struct Case {
        const char* body;
        float exponent;
        Texts messages;
    };
    // The body "9 1 104 200 30 0" is light 9, switched on, with a spot light of exponent 200 and
    // cutoff 30, then the closing 0. Both limits are allowed values, so 128 passes without a
    // warning.
    const Case cases[] = {
        {"9 1 104 200 30 0",
         128,
         {"Warning while reading light id 9.\n"
          "Spot light exponent (200.000000) should be between 0.0 and 128.0.  Value clipped to 128.000000."}},
        {"9 1 104 -5 30 0",
         0,
         {"Warning while reading light id 9.\n"
          "Spot light exponent (-5.000000) should be between 0.0 and 128.0.  Value clipped to 0.000000."}},
        {"9 1 104 64 30 0", 64, {}},
        {"9 1 104 128 30 0", 128, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        ktGlobalMessages.clear();
        KaLight light;
        readBody(light, c.body);
        EXPECT_EQ(globalTexts(), c.messages);
        EXPECT_EQ(ktGlobalMessages.isWarning(), !c.messages.empty());
        // Clipping is a warning and not an error, so the attribute is still added and its cutoff
        // is untouched.
        ASSERT_NE(light.spotLightAttr(), nullptr);
        EXPECT_EQ(light.spotLightAttr()->exponent, c.exponent);
        EXPECT_EQ(light.spotLightAttr()->cutoff, 30);
    }
}

TEST_F(KaLightTest, WritersReportTheStepThatFailed) {
    KaLight light;
    // The spot preset has all five attributes that a light writes, and the model below has all
    // three of its own, so each writing step has a line to fail in.
    light.setSpotDefaults();
    const std::string lightRecord = written(light);
    KaLightingModel model;
    model.addAttribute(KaLightLocalViewerAttr(1));
    model.addAttribute(KaLightAttenuationAttr(1, 0, 0));
    model.addAttribute(KaLightAmbientAttr(0, 0, 0));
    const std::string modelRecord = written(model);
    struct Case {
        bool isLight;
        std::string failsIn;  // the text whose first character is refused
        const char* message;
    };
    const Case cases[] = {
        {true, "I   0", "Unable to write id and flag indicating whether the light is on or off."},
        {true, "102   ", "Unable to write position attribute data."},
        {true, "103   ", "Unable to write spot direction attribute data."},
        {true, "104   ", "Unable to write spot light attribute data."},
        {true, "2   0.0", "Unable to write ambient attribute data."},
        {true, "101   ", "Unable to write color attribute data."},
        {true, "0\n", "Unable to write end of light."},
        {false, "G   0", "Unable to write id and flag indicating whether the lighting model is on or off."},
        {false, "201   ", "Unable to write local viewer attribute data."},
        {false, "202   ", "Unable to write attenuation attribute data."},
        {false, "2   0.0", "Unable to write ambient attribute data."},
        {false, "0\n", "Unable to write end of lighting model."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failsIn);
        const std::string& record = c.isLight ? lightRecord : modelRecord;
        // The search runs from the end because short texts also occur earlier: "0\n" ends the
        // header and several attribute lines, and "2   0.0" is also part of the "102" line. The
        // last match is the closing 0 or the ambient line.
        const std::size_t at = record.rfind(c.failsIn);
        // Without this check a missing text would give npos, and adding 1 to it wraps round to 0.
        ASSERT_NE(at, std::string::npos);
        ktGlobalMessages.clear();
        model_test::LimitedStream out(at + 1);
        if (c.isLight)
            light.write(out);
        else
            model.write(out);
        EXPECT_EQ(globalTexts(), Texts{c.message});
    }
}

}  // namespace
