// Adding element copies to a model one at a time, as the text model
// conversion and the combine tool do: 200,000 polygons per scale, spread over
// a few bodies, so that growth of the model's vectors and the bodies' lists
// shows as linear time.
#include "Bench.h"

#include "model/KaModel.h"

#include <string>

namespace {

const int polygonsPerScale = 200 * 1000;
const int bodiesInModel = 8;

bench::Result addPolygonCopies(int scale) {
    KaModel model;
    model.addRootBody();
    for (int id = 1; id <= bodiesInModel; ++id) model.addBody(id, 0, "Body", ktMat4Identity);
    KaPolygon polygon(1, 1);
    for (int i = 0; i < 4; ++i) polygon.vertices.append(KaVertex(KtPoint{float(i), 0, 0}));

    const int total = polygonsPerScale * scale;
    double start = bench::now();
    for (int i = 0; i < total; ++i) {
        int bodyId = 1 + i % bodiesInModel;
        polygon.bodyId = bodyId;
        model.addPolygonCopy(bodyId, polygon);
    }
    double seconds = bench::now() - start;
    return {seconds, 0, std::to_string(model.polygons.size()) + " polygons"};
}

BENCHMARK_REGISTER(bench::Benchmark{"model: add polygon copies", {1, 2}, addPolygonCopies});

}  // namespace
