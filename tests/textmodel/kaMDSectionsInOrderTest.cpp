#include "textmodel/kaMDSectionsInOrderPrivate.h"

#include "TextModelTestSupport.h"
#include "support/TaskPoolTestSupport.h"
#include "support/TestSupport.h"
#include "textmodel/KaMDGeometry.h"
#include "textmodel/KaMDVertices.h"
#include "textmodel/KaModelData.h"
#include "toolkit/platform/KtTaskPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using figmerge_test::PoolSize;
using textmodel_test::Messages;
using textmodel_test::TextModelTest;
using textmodel_test::globalTexts;

class SectionsInOrder : public TextModelTest {};

// A stream buffer that keeps up to room bytes and then fails every write,
// as a full disk does. Given a list, it pushes the reason onto it at the
// first write it refuses, as the file descriptor's buffer of the file
// writers pushes the system's reason.
class FillingDevice : public std::streambuf {
public:
    explicit FillingDevice(std::size_t room, KtMessageList* report = nullptr) : room_(room), report_(report) {}
    std::string taken;

protected:
    std::streamsize xsputn(const char* text, std::streamsize n) override {
        const std::size_t put = std::min(static_cast<std::size_t>(n), room_ - taken.size());
        taken.append(text, put);
        if (put < static_cast<std::size_t>(n)) refuse();
        return static_cast<std::streamsize>(put);
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (taken.size() == room_) {
            refuse();
            return traits_type::eof();
        }
        taken.push_back(traits_type::to_char_type(c));
        return c;
    }

private:
    void refuse() {
        if (report_ && !refused_) report_->addError("File too large");
        refused_ = true;
    }

    std::size_t room_;
    KtMessageList* report_;
    bool refused_ = false;
};

// Vertex sets and geometries of many sizes, so that some sections make a
// task of their own and others share one, with effects whose writers test
// the stream between their blocks.
struct Sections {
    std::vector<std::unique_ptr<KaMDVertices>> vertices;
    std::vector<std::unique_ptr<KaMDGeometry>> geometries;
    KtDArray<KaMDSliderGroup*> groups;

    Sections() {
        auto* face = new KaMDSliderGroup;
        face->name = "face";
        KtDArray<KtStr> sliders;
        sliders.append(KtStr("smile"));
        face->setSliders(sliders);
        groups.append(face);
        std::uint32_t seed = 7;
        auto next = [&seed](int below) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(below));
        };
        for (int s = 0; s < 24; ++s) {
            const int count = s % 5 == 0 ? 6000 : 1 + next(300);
            auto set = std::make_unique<KaMDVertices>();
            set->name = ("part" + std::to_string(s) + "_vertices").c_str();
            for (int v = 0; v < count; ++v)
                set->coordinates.append(KtPoint{float(next(1000)) / 8, float(v), -0.5f * float(s)});
            if (s % 3 != 1) {
                KaMDBlendVEffects blend;
                blend.sliderGroup = "face";
                blend.sliderIndex = 0;
                for (int v = 1; v <= std::min(count, 40); ++v) blend.vectors.append({0, 1, 0, v});
                set->effects.addBlend(blend);
                KaMDFlexVEffects flex;
                flex.body = "parent";
                for (int v = 1; v <= std::min(count, 60); ++v) flex.weights.append({0.25f, v});
                set->effects.addFlex(flex);
            }
            vertices.push_back(std::move(set));

            auto geometry = std::make_unique<KaMDGeometry>();
            geometry->body = ("part" + std::to_string(s)).c_str();
            geometry->vertices = vertices.back()->name;
            for (int g = 0; g < 2; ++g) {
                KaMDMaterialGroup group;
                group.material = g == 0 ? "skin" : "cloth";
                for (int k = 0; k + 3 <= count; k += 2) {
                    const int polygon[4] = {k + 1, k + 2, k + 3, k + 1 + next(count - k)};
                    group.polygons.appendElement(polygon, 3 + next(2));
                }
                group.bones.append({KtPoint{0, 0, 0}, KtPoint{0, float(g), 1}});
                geometry->addMaterialGroup(group);
            }
            geometries.push_back(std::move(geometry));
        }
    }
    ~Sections() { groups.deleteAll(); }
};

KaMDSectionRun verticesRun(const Sections& sections) {
    KaMDSectionRun run;
    run.count = sections.vertices.size();
    run.size = [&](std::size_t i) { return std::size_t(3) * sections.vertices[i]->coordinates.count; };
    run.exists = [&](std::size_t i) { return i % 7 != 3; };  // some sections are passed over
    run.write = [&](std::size_t i, std::ostream& out) { sections.vertices[i]->write(out, sections.groups); };
    run.failureText = "Unable to write VERTICES section.";
    return run;
}

KaMDSectionRun geometryRun(const Sections& sections) {
    KaMDSectionRun run;
    run.count = sections.geometries.size();
    run.size = [](std::size_t) { return std::size_t(2000); };
    run.exists = [](std::size_t) { return true; };
    run.write = [&](std::size_t i, std::ostream& out) { sections.geometries[i]->write(out, true); };
    run.failureText = "Unable to write GEOMETRY section.";
    return run;
}

// What writing both runs into a device of the given room gives on a pool of
// the given size: the bytes the device took, the messages, the sections
// reported done and the result.
std::string writeBoth(const Sections& sections, std::size_t room, int threads) {
    ktGlobalMessages.clear();
    const PoolSize pool(threads);
    FillingDevice device(room);
    std::ostream out(&device);
    std::string done;
    KaMDSectionRun vertices = verticesRun(sections);
    vertices.done = [&done](std::size_t i) { done += "v" + std::to_string(i) + " "; };
    KaMDSectionRun geometries = geometryRun(sections);
    geometries.done = [&done](std::size_t i) { done += "g" + std::to_string(i) + " "; };
    const bool written = kaMDWriteSectionsInOrder(out, vertices, &ktGlobalMessages) &&
                         kaMDWriteSectionsInOrder(out, geometries, &ktGlobalMessages);
    std::string result = (written ? "written; " : "failed; ") + done + "\n";
    for (const std::string& text : globalTexts()) result += text + "\n";
    return result + device.taken;
}

TEST_F(SectionsInOrder, SectionsMadeAheadGiveTheBytesAndMessagesOfOneWriterWhereverTheStreamFills) {
    const Sections sections;
    const std::string whole = writeBoth(sections, SIZE_MAX, 1);
    const std::size_t length = whole.size() - whole.find("\n\n") - 2;
    // Rooms at the start of sections and of their parts, one byte either
    // side, and spread over the whole text.
    std::vector<std::size_t> rooms = {0, 1, length - 1, length, length + 1};
    const std::string text = whole.substr(whole.size() - length);
    for (const char* mark : {"VERTICES {", "  EFFECTS {", "    FLEX {", "GEOMETRY {", "    BONES {", "    POLYGONS {"}) {
        for (std::size_t at = text.find(mark), n = 0; at != std::string::npos && n < 3; at = text.find(mark, at + 100000), ++n)
            for (std::size_t shift : {at - 1, at, at + 1, at + 7}) rooms.push_back(shift);
    }
    for (std::size_t k = 1; k < 20; ++k) rooms.push_back(length * k / 20 + k);

    EXPECT_EQ(writeBoth(sections, SIZE_MAX, 4), whole);
    for (const std::size_t room : rooms) {
        const std::string oneWriter = writeBoth(sections, room, 1);
        ASSERT_EQ(writeBoth(sections, room, 4), oneWriter) << "room " << room;
    }
}

// What writing the VERTICES and then the GEOMETRY sections of data gives on
// a pool of the given size, into a device of the given room that reports its
// failure onto ktGlobalMessages: the result, the sections reported done, the
// messages with their kinds, and the bytes the device took. Each section
// counts as large enough for a task of its own, so that a small model spreads
// over several tasks.
std::string writeReporting(const KaModelData& data, std::size_t room, int threads) {
    ktGlobalMessages.clear();
    const PoolSize pool(threads);
    FillingDevice device(room, &ktGlobalMessages);
    std::ostream out(&device);
    std::string done;
    KaMDSectionRun vertices;
    vertices.count = static_cast<std::size_t>(data.vertexSets.count);
    vertices.size = [](std::size_t) { return std::size_t{1} << 20; };
    vertices.exists = [&data](std::size_t i) { return data.vertexSets.data[i] != nullptr; };
    vertices.write = [&data](std::size_t i, std::ostream& stream) {
        data.vertexSets.data[i]->write(stream, data.sliderGroups);
    };
    vertices.done = [&done](std::size_t i) { done += "v" + std::to_string(i) + " "; };
    vertices.failureText = "Unable to write VERTICES section.";
    KaMDSectionRun geometries;
    geometries.count = static_cast<std::size_t>(data.geometries.count);
    geometries.size = vertices.size;
    geometries.exists = [&data](std::size_t i) { return data.geometries.data[i] != nullptr; };
    geometries.write = [&data](std::size_t i, std::ostream& stream) { data.geometries.data[i]->write(stream, true); };
    geometries.done = [&done](std::size_t i) { done += "g" + std::to_string(i) + " "; };
    geometries.failureText = "Unable to write GEOMETRY section.";
    const bool written = kaMDWriteSectionsInOrder(out, vertices, &ktGlobalMessages) &&
                         kaMDWriteSectionsInOrder(out, geometries, &ktGlobalMessages);
    std::string result = (written ? "written; " : "failed; ") + done + "\n";
    for (const std::string& message : figmerge_test::messages()) result += message + "\n";
    return result + "\n" + device.taken;
}

// Two vertex sets with two effects of each kind and geometries of several
// material groups: their writers test the message list between the parts.
class SectionsInOrderOfAFile : public SectionsInOrder {
protected:
    void SetUp() override {
        SectionsInOrder::SetUp();
        textmodel_test::readModelText(data, figmerge_test::readFile(figmerge_test::dataPath("textmodel/round-trip.mdl")));
        ASSERT_EQ(globalTexts(), Messages{});
        const std::string whole = writeReporting(data, SIZE_MAX, 1);
        text = whole.substr(whole.find("\n\n") + 2);
        ASSERT_EQ(text.rfind("VERTICES {\n", 0), 0u);
        ASSERT_NE(text.find("GEOMETRY {\n  BODY: chest"), std::string::npos);
    }

    KaModelData data;
    std::string text;  // every section, written whole
};

TEST_F(SectionsInOrderOfAFile, AStreamThatReportsItsFailureGivesTheMessagesOfOneWriterAtEveryByte) {
    for (std::size_t room = 0; room <= text.size(); ++room) {
        const std::string oneWriter = writeReporting(data, room, 1);
        ASSERT_EQ(writeReporting(data, room, 4), oneWriter) << "room " << room;
    }
}

// Where the stream fails decides the chain: the part being written names
// itself under the stream's reason and the innermost writer's message.
struct FailingPart {
    const char* at;  // the stream takes the text before its first occurrence
    Messages messages;
};

TEST_F(SectionsInOrderOfAFile, TheChainNamesThePartWhereTheStreamFailed) {
    const std::vector<FailingPart> parts = {
        {"      SLIDER_NAME: blink",
         {"ERROR: Unable to write VERTICES section.", "ERROR: Unable to write EFFECTS section.",
          "ERROR: Unable to write BLEND effect.", "ERROR: Unable to write file.", "ERROR: File too large"}},
        {"      BODY: chest",
         {"ERROR: Unable to write VERTICES section.", "ERROR: Unable to write EFFECTS section.",
          "ERROR: Unable to write FLEX effect.", "ERROR: Unable to write file.", "ERROR: File too large"}},
        {"    MATERIAL: bone\n    BONES {\n      0 0 0 0 12 0",
         {"ERROR: Unable to write GEOMETRY section.", "ERROR: Unable to write MATERIAL_GROUP section.",
          "ERROR: Unable to write file.", "ERROR: File too large"}},
    };
    for (const FailingPart& part : parts) {
        const std::size_t room = text.find(part.at);
        ASSERT_NE(room, std::string::npos) << part.at;
        for (const int threads : {1, 4}) {
            (void)writeReporting(data, room, threads);
            EXPECT_EQ(figmerge_test::messages(), part.messages) << part.at << ", " << threads << " threads";
        }
    }
}

TEST_F(SectionsInOrder, ASectionWhoseWriterPushesAnErrorEndsTheRunOnceItsTextIsWritten) {
    const Sections sections;
    std::string results[2];
    for (int run = 0; run < 2; ++run) {
        KaMDSectionRun vertices = verticesRun(sections);
        vertices.write = [&](std::size_t i, std::ostream& out) {
            sections.vertices[i]->write(out, sections.groups);
            if (i == 11) ktReportError("Section %d refused.", static_cast<int>(i));
        };
        std::string done;
        vertices.done = [&done](std::size_t i) { done += std::to_string(i) + " "; };
        ktGlobalMessages.clear();
        const PoolSize pool(run == 0 ? 1 : 4);
        FillingDevice device(SIZE_MAX);
        std::ostream out(&device);
        EXPECT_FALSE(kaMDWriteSectionsInOrder(out, vertices, &ktGlobalMessages));
        EXPECT_EQ(globalTexts(), (Messages{"Unable to write VERTICES section.", "Section 11 refused."}));
        EXPECT_EQ(device.taken.rfind("VERTICES {\n  NAME: part11_vertices\n"),
                  device.taken.rfind("VERTICES {\n"));
        results[run] = done + "\n" + device.taken;
    }
    EXPECT_EQ(results[1], results[0]);
}

TEST_F(SectionsInOrder, APrepareThatFailsEndsTheRunAfterTheSectionsBeforeItWithoutAMessage) {
    const Sections sections;
    std::string results[2];
    for (int run = 0; run < 2; ++run) {
        KaMDSectionRun vertices = verticesRun(sections);
        std::vector<char> prepared(sections.vertices.size(), 0);
        vertices.prepare = [&prepared](std::size_t i) {
            ktReportWarning("What prepare pushes stays with it.");
            prepared[i] = 1;
            return i != 16;
        };
        vertices.exists = [&prepared](std::size_t i) { return prepared[i] != 0; };
        ktGlobalMessages.clear();
        const PoolSize pool(run == 0 ? 1 : 4);
        FillingDevice device(SIZE_MAX);
        std::ostream out(&device);
        EXPECT_FALSE(kaMDWriteSectionsInOrder(out, vertices, &ktGlobalMessages));
        EXPECT_EQ(globalTexts(), Messages{});
        results[run] = device.taken;
    }
    EXPECT_EQ(results[1], results[0]);
    EXPECT_NE(results[0].find("NAME: part15_vertices"), std::string::npos);
    EXPECT_EQ(results[0].find("NAME: part16_vertices"), std::string::npos);
}

TEST_F(SectionsInOrder, AnErrorAlreadyPendingFailsTheFirstSection) {
    const Sections sections;
    const PoolSize pool(4);
    ktReportError("Earlier failure.");
    FillingDevice device(SIZE_MAX);
    std::ostream out(&device);
    EXPECT_FALSE(kaMDWriteSectionsInOrder(out, verticesRun(sections), &ktGlobalMessages));
    EXPECT_EQ(globalTexts(), (Messages{"Unable to write VERTICES section.", "Unable to write EFFECTS section.",
                                       "Unable to write BLEND effect.", "Earlier failure."}));
    EXPECT_EQ(device.taken.find("NAME: part1_vertices"), std::string::npos);
}

// Where a section's writer throws: on every thread, or only on the calling
// thread or only on the pool's. Where the pool has a thread besides the
// caller's, a writer on either side waits (a while at most) until the other
// side has begun a section, so that both take part. On one core the pool has
// none: every section is written on the caller, and a writer that throws only
// on the pool never throws.
enum class Throwing { everywhere, onTheCaller, onThePool };

TEST_F(SectionsInOrder, AnExceptionOfAWriterReachesTheCaller) {
    const Sections sections;
    const std::thread::id caller = std::this_thread::get_id();
    for (const Throwing throwing : {Throwing::everywhere, Throwing::onTheCaller, Throwing::onThePool}) {
        for (const int threads : {1, 4}) {
            const bool bothSides = figmerge_test::threadsOfAPoolOf(threads) > 1;
            std::atomic<bool> callerBegan{false};
            std::atomic<bool> poolBegan{false};
            std::atomic<bool> thrown{false};
            KaMDSectionRun vertices = verticesRun(sections);
            vertices.size = [](std::size_t) { return std::size_t{1} << 20; };  // a task per section
            vertices.write = [&](std::size_t i, std::ostream& out) {
                const bool onCaller = std::this_thread::get_id() == caller;
                (onCaller ? callerBegan : poolBegan).store(true);
                const std::atomic<bool>& otherBegan = onCaller ? poolBegan : callerBegan;
                for (int spin = 0; bothSides && !otherBegan.load() && spin < 2000; ++spin)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (throwing == Throwing::everywhere || onCaller == (throwing == Throwing::onTheCaller)) {
                    thrown.store(true);
                    throw std::runtime_error("section " + std::to_string(i));
                }
                sections.vertices[i]->write(out, sections.groups);
            };
            ktGlobalMessages.clear();
            const PoolSize pool(threads);
            FillingDevice device(SIZE_MAX);
            std::ostream out(&device);
            const std::string where = std::to_string(static_cast<int>(throwing)) + ", " + std::to_string(threads) +
                                      " threads";
            bool caught = false;
            bool written = false;
            try {
                written = kaMDWriteSectionsInOrder(out, vertices, &ktGlobalMessages);
            } catch (const std::runtime_error&) {
                caught = true;
            }
            EXPECT_EQ(caught, thrown.load()) << where;
            if (!caught) {
                EXPECT_TRUE(written) << where;
            }
            if (bothSides) {
                EXPECT_TRUE(poolBegan.load()) << where << ": the pool wrote no section";
            } else if (threads == 1) {
                EXPECT_FALSE(poolBegan.load()) << where << ": a pool of one wrote a section off the caller";
            }
        }
    }
    if (figmerge_test::threadsOfAPoolOf(4) == 1)
        GTEST_SKIP() << "This process may use one core, so the pool has no thread besides the caller's: "
                        "an exception thrown on a thread of the pool is not checked.";
}

// Writes the text of the aborting thread's newest message to standard error
// and ends the process, so that a death test can tell which error aborted.
void printNewestAndExit(int) {
    const KtMessage* newest = ktGlobalMessages.head();
    const char* text = newest ? newest->text().c_str() : "no message";
    (void)!write(2, text, std::strlen(text));
    _exit(3);
}

TEST(SectionsInOrderDeathTest, WhileErrorsAbortTheErrorThatAbortsIsTheOneOfTheFirstSection) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Sections sections;
    EXPECT_EXIT(
        {
            std::signal(SIGABRT, printNewestAndExit);
            const PoolSize pool(4);
            ktAbortOnError = true;
            KaMDSectionRun vertices = verticesRun(sections);
            // Every section fails; the first one only after the others
            // could have.
            vertices.write = [&](std::size_t i, std::ostream& out) {
                if (i == 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
                sections.vertices[i]->write(out, sections.groups);
                ktReportError("Section %d refused.", static_cast<int>(i));
            };
            FillingDevice device(SIZE_MAX);
            std::ostream out(&device);
            (void)kaMDWriteSectionsInOrder(out, vertices, &ktGlobalMessages);
        },
        testing::ExitedWithCode(3), "^Section 0 refused\\.$");
}

}  // namespace
