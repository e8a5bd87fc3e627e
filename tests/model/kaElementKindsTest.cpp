#include "model/kaElementKinds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>

namespace {

// Every list of a body is counted by a std::uint64_t and every model vector
// holds pointers of its kind, so a kind described with another kind's count
// or vector of the same type would compile; adding through the table shows
// which members it names.
TEST(ElementKinds, EachKindNamesItsOwnListCountVectorAndAppend) {
    KaModel model;
    KaBody body;
    int kindsSeen = 0;
    kaForEachKind(kaBodyListKinds, [&](const auto& kind) {
        using Element = typename std::decay_t<decltype(kind)>::Type;
        auto* element = new Element{};
        (model.*kind.elements).push_back(element);
        (body.*kind.addToBody)(element);
        ++kindsSeen;
        std::uint64_t counted = 0;
        kaForEachKind(kaBodyListKinds, [&](const auto& other) { counted += body.*other.count; });
        EXPECT_EQ(1u, counted);
        ASSERT_EQ(1u, body.*kind.count);
        ASSERT_FALSE((body.*kind.list).empty());
        EXPECT_EQ(element, (body.*kind.list)[0]);
        body.releaseLists();
    });
    EXPECT_EQ(7, kindsSeen);
    // Each vector got exactly its own element.
    EXPECT_EQ(1u, model.polygons.size());
    EXPECT_EQ(1u, model.flexiblePolygons.size());
    EXPECT_EQ(1u, model.texturedPolygons.size());
    EXPECT_EQ(1u, model.triangleMeshes.size());
    EXPECT_EQ(1u, model.texturedTriangleMeshes.size());
    EXPECT_EQ(1u, model.lines.size());
    EXPECT_EQ(1u, model.bones.size());
}

TEST(ElementKinds, FoldsVisitInTupleOrderAndAnyStopsAtTheFirstThatPasses) {
    std::string visited;
    const auto name = [](const auto& kind) {
        using Element = typename std::decay_t<decltype(kind)>::Type;
        if constexpr (std::is_same_v<Element, KaLine>) return "line ";
        if constexpr (std::is_same_v<Element, KaBone>) return "bone ";
        return "polygon ";
    };
    kaForEachKind(std::tuple{kaLineKind, kaPolygonKind, kaBoneKind},
                  [&](const auto& kind) { visited += name(kind); });
    EXPECT_EQ("line polygon bone ", visited);

    visited.clear();
    const bool found = kaAnyKind(std::tuple{kaBoneKind, kaLineKind, kaPolygonKind}, [&](const auto& kind) {
        visited += name(kind);
        return std::is_same_v<typename std::decay_t<decltype(kind)>::Type, KaLine>;
    });
    EXPECT_TRUE(found);
    EXPECT_EQ("bone line ", visited);
    EXPECT_FALSE(kaAnyKind(kaVertexElementKinds, [](const auto&) { return false; }));
}

}  // namespace
