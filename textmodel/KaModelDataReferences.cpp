// The end checks of a text model that KaModelData::checkReferences makes
// once every section is read: each geometry's body and its vertex set.
#include "textmodel/KaModelData.h"

#include "textmodel/kaMDFilePrivate.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/KtTaskPool.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

void KaModelData::checkReferences(KtMessageList* list) {
    std::unordered_set<std::string_view> bodyNames;
    if (!bodiesExternal && geometries.count > 0) {
        for (const KaMDBody* body : bodies)
            if (body && !body->name.isNull()) bodyNames.insert(kaMDKeyOf(body->name));
    }
    // The first vertex set of each name, as a geometry finds its set.
    std::unordered_map<std::string_view, const KaMDVertices*> vertexSetsByName;
    if (geometries.count > 0) {
        for (const KaMDVertices* vertices : vertexSets)
            if (vertices && !vertices->name.isNull()) vertexSetsByName.emplace(kaMDKeyOf(vertices->name), vertices);
    }
    const auto vertexSetOf = [&vertexSetsByName](const KaMDGeometry& geometry) -> const KaMDVertices* {
        if (geometry.vertices.isNull()) return nullptr;
        const auto found = vertexSetsByName.find(kaMDKeyOf(geometry.vertices));
        return found == vertexSetsByName.end() ? nullptr : found->second;
    };

    // The vertex checks, the bulk of the work, run side by side, each
    // geometry's messages on a list of its own; the checks are then taken in
    // order, so the first failure is reported as checking in turn would.
    const auto count = static_cast<std::size_t>(geometries.count);
    const bool onThePool = count > 1 && ktTaskPoolSize() > 1 && !ktAbortOnError;
    std::vector<KtMessageList> vertexMessages(onThePool ? count : 0);
    std::vector<char> verticesFit(onThePool ? count : 0, 1);
    if (onThePool) {
        ktParallelFor(count, [&](std::size_t i) {
            if (const KaMDGeometry* geometry = geometries.data[i])
                verticesFit[i] = geometry->checkVertices(vertexSetOf(*geometry), &vertexMessages[i]);
        });
    }
    for (std::size_t i = 0; i < count; ++i) {
        const KaMDGeometry* geometry = geometries.data[i];
        if (!geometry) continue;
        if (!bodiesExternal && (geometry->body.isNull() || bodyNames.count(kaMDKeyOf(geometry->body)) == 0)) {
            ktAddError(list, "A GEOMETRY section specifies an undefined body name (%s).",
                       kaMDPrintable(geometry->body));
            return;
        }
        if (!onThePool) {
            if (!geometry->checkVertices(vertexSetOf(*geometry), list)) return;
        } else if (!verticesFit[i]) {
            if (list) ktAppendMessages(*list, vertexMessages[i]);
            return;
        }
    }
}
