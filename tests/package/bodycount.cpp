// Reads the text model file named on the command line and prints how many
// bodies it holds; on failure prints the messages and ends with status 1.
#include "model/kaLegacyFile.h"
#include "textmodel/KaModelData.h"
#include "textmodel/kaMDFileHeader.h"  // beside the legacy file's header: both name the file identifier
#include "toolkit/messages/ktMessages.h"

#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "Usage: bodycount <text model file>\n";
        return 1;
    }
    KaModelData data;
    data.readFile(argv[1], true);
    if (ktFlushGlobalMessages()) return 1;
    std::cout << data.bodies.count << '\n';
    return 0;
}
