// Helpers for the text model file tests: the global message chain as texts,
// models read from and written to text, a writing refused before its first
// byte, and a fixture that starts every test with an empty global message
// list.
#pragma once

#include "support/MessageTestSupport.h"
#include "support/TestSupport.h"
#include "textmodel/KaModelData.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/streams/KtSStream.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace textmodel_test {

using Messages = std::vector<std::string>;

using figmerge_test::globalTexts;

inline std::string text(const KtStr& s) {
    return s.isNull() ? "<null>" : s.c_str();
}

// The file header every test model starts with.
inline const std::string kHeader = "Kel Graphic Model File\nv2.00\n";

// Reads a whole model text (header included) with the given directory.
inline void readModelText(KaModelData& data, const std::string& model, const char* directory = "/models") {
    KtISStream in(model.c_str());
    data.readWithHeader(in, KtStr(directory), false);
}

// What the writer writes for data.
inline std::string writtenText(const KaModelData& data) {
    std::ostringstream out;
    data.write(out);
    return out.str();
}

// Writing data, into a stream and to a file that exists, is refused before
// the first byte with the refusal alone on the global list; the file stays as
// it was. Empties the global list.
inline void expectRefusedBeforeTheFirstByte(const KaModelData& data, const std::string& refusal) {
    EXPECT_EQ(writtenText(data), "");
    EXPECT_EQ(globalTexts(), Messages{refusal});
    ktGlobalMessages.clear();

    figmerge_test::TempDir dir;
    const std::string path = dir.file("kept.mdl");
    ASSERT_TRUE(figmerge_test::writeFile(path, "old"));
    data.writeFile(path.c_str());
    EXPECT_EQ(globalTexts(), (Messages{"Unable to write '" + path + "'.", refusal}));
    EXPECT_EQ(figmerge_test::readFile(path), "old");
    ktGlobalMessages.clear();
}

using TextModelTest = figmerge_test::GlobalMessagesTest;

}  // namespace textmodel_test
