// The end checks of a text model that KaModelData::checkReferences makes
// once every section is read: each geometry's body and its vertex set.
#include "textmodel/KaModelData.h"

#include "textmodel/kaMDFilePrivate.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/KtTaskPool.h"

#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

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

    // The checks run side by side, each geometry's messages on a list of its
    // own, and are taken in order up to the first that fails, so the first
    // failure is reported as checking in turn would. While they run, list is
    // the calling thread's own, where the checks' messages are taken.
    std::optional<KtMessagesOfTask> onList;
    if (list && list != &ktGlobalMessages) onList.emplace(*list);
    ktParallelForInTurn(
        static_cast<std::size_t>(geometries.count),
        [&](std::size_t i) {
            const KaMDGeometry* geometry = geometries.data[i];
            if (!geometry) return true;
            // The running thread's own list, or none when list is none.
            KtMessageList* const messages = list ? &ktGlobalMessages : nullptr;
            if (!bodiesExternal && (geometry->body.isNull() || bodyNames.count(kaMDKeyOf(geometry->body)) == 0)) {
                ktAddError(messages, "A GEOMETRY section specifies an undefined body name (%s).",
                           kaMDPrintable(geometry->body));
                return false;
            }
            return geometry->checkVertices(vertexSetOf(*geometry), messages);
        },
        [](std::size_t) {});
}
