// Merges the second text model file named on the command line into the first,
// its bodies' ids raised by 100 and their names extended by "_B", writes the
// result to the third path, reads that file back and prints its bodies, one
// "<name> <id>" a line; on failure prints the messages and ends with status 1.
#include "model/KaModel.h"
#include "textmodel/KaModelData.h"
#include "toolkit/messages/ktMessages.h"

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "Usage: combinetwo <model> <further model> <out model>\n";
        return 1;
    }
    KaModel result;
    result.readFile(argv[1]);
    if (ktFlushGlobalMessages()) return 1;
    KaModel further;
    further.readFile(argv[2]);
    if (ktFlushGlobalMessages()) return 1;
    result.combine(further, 100, "_B");
    if (ktFlushGlobalMessages()) return 1;
    result.writeFile(argv[3]);
    if (ktFlushGlobalMessages()) return 1;

    KaModelData written;
    written.readFile(argv[3], true);
    if (ktFlushGlobalMessages()) return 1;
    for (int i = 0; i < written.bodies.count; ++i)
        std::cout << written.bodies.data[i]->name.c_str() << ' ' << written.bodies.data[i]->id << '\n';
    return 0;
}
