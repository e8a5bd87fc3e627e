// The kinds of geometry element a model holds, described once: for each kind
// the model's vector, the body's list with its count, and the body's append.
// Code that does the same for several kinds folds over a tuple of these
// descriptions instead of writing a line per kind:
//
//     kaForEachKind(kaVertexElementKinds, [&](const auto& kind) {
//         for (const auto* element : model.*kind.elements) ...
//     });
//
// Everything is resolved at compile time: each kind is a constant and the
// fold is unrolled, so a walk through the table costs what the hand-written
// lines cost. The kinds are visited in the order of the tuple; where that
// order decides an output, the caller names the tuple that keeps it.
#pragma once

#include "model/KaModel.h"

#include <cstdint>
#include <tuple>
#include <vector>

// One kind of element that bodies list.
template <class Element>
struct KaElementKind {
    using Type = Element;
    std::vector<Element*> KaBody::*list;
    std::uint64_t KaBody::*count;
    std::vector<Element*> KaModel::*elements;
    void (KaBody::*addToBody)(Element*);
};

// Muscles span bodies and stand in no body's list: the model's vector is all
// there is of them.
struct KaMuscleKind {
    using Type = KaMuscle;
    std::vector<KaMuscle*> KaModel::*elements;
};

inline constexpr KaElementKind<KaPolygon> kaPolygonKind{&KaBody::polygonList, &KaBody::polygonCount,
                                                        &KaModel::polygons, &KaBody::addPolygon};
inline constexpr KaElementKind<KaFlexiblePolygon> kaFlexiblePolygonKind{
    &KaBody::flexiblePolygonList, &KaBody::flexiblePolygonCount, &KaModel::flexiblePolygons,
    &KaBody::addFlexiblePolygon};
inline constexpr KaElementKind<KaTexturedPolygon> kaTexturedPolygonKind{
    &KaBody::texturedPolygonList, &KaBody::texturedPolygonCount, &KaModel::texturedPolygons,
    &KaBody::addTexturedPolygon};
inline constexpr KaElementKind<KaTriangleMesh> kaTriangleMeshKind{&KaBody::triangleMeshList, &KaBody::triangleMeshCount,
                                                                  &KaModel::triangleMeshes, &KaBody::addTriangleMesh};
inline constexpr KaElementKind<KaTexturedTriangleMesh> kaTexturedTriangleMeshKind{
    &KaBody::texturedTriangleMeshList, &KaBody::texturedTriangleMeshCount, &KaModel::texturedTriangleMeshes,
    &KaBody::addTexturedTriangleMesh};
inline constexpr KaElementKind<KaLine> kaLineKind{&KaBody::lineList, &KaBody::lineCount, &KaModel::lines,
                                                  &KaBody::addLine};
inline constexpr KaElementKind<KaBone> kaBoneKind{&KaBody::boneList, &KaBody::boneCount, &KaModel::bones,
                                                  &KaBody::addBone};
inline constexpr KaMuscleKind kaMuscleKind{&KaModel::muscles};

// The four kinds whose vertices are KaVertex with effects and follow their
// body: polygons, textured polygons, triangle meshes, textured triangle
// meshes, in that order (the order of the vertex visits and flex2 walks).
inline constexpr std::tuple kaVertexElementKinds{kaPolygonKind, kaTexturedPolygonKind, kaTriangleMeshKind,
                                                 kaTexturedTriangleMeshKind};
// The same and lines: every kind whose vertices are KaVertex, in the order
// in which the model counts and lists its vertices.
inline constexpr std::tuple kaModelVertexKinds = std::tuple_cat(kaVertexElementKinds, std::tuple{kaLineKind});
// The body's seven lists in the order KaBody declares them.
inline constexpr std::tuple kaBodyListKinds{kaPolygonKind,      kaFlexiblePolygonKind,      kaTexturedPolygonKind,
                                            kaTriangleMeshKind, kaTexturedTriangleMeshKind, kaLineKind, kaBoneKind};
// The same seven in the order of the model's vectors (KaModel declares
// muscles last, after them).
inline constexpr std::tuple kaListedKindsInModelOrder{kaPolygonKind,         kaBoneKind,
                                                      kaTexturedPolygonKind, kaFlexiblePolygonKind,
                                                      kaTriangleMeshKind,    kaTexturedTriangleMeshKind,
                                                      kaLineKind};

// Calls visit(kind) for each kind of the tuple, in tuple order.
template <class... Kinds, class Visit>
constexpr void kaForEachKind(const std::tuple<Kinds...>& kinds, Visit&& visit) {
    std::apply([&visit](const auto&... kind) { (visit(kind), ...); }, kinds);
}

// True when test(kind) holds for some kind of the tuple; the kinds after the
// first that passes are not tested.
template <class... Kinds, class Test>
[[nodiscard]] constexpr bool kaAnyKind(const std::tuple<Kinds...>& kinds, Test&& test) {
    return std::apply([&test](const auto&... kind) { return (test(kind) || ...); }, kinds);
}
