#include "textmodel/kaMDNamesPrivate.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A name is written after its key on a line inside a block. A block scanner
// that does not look for a ':' on that line takes a '{' as opening a nested
// block when only blanks, tabs and perhaps a '#' comment follow it, so no
// name may be written with such a '{'; any other '{' is kept.
TEST(kaMDNames, NamesWithABraceThatWouldOpenABlockAreNotWritable) {
    const struct {
        std::string name;
        bool asValue;       // kaMDIsWritableValue
        bool asName;        // kaMDIsWritableName
        bool asSliderName;  // kaMDIsWritableSliderName
    } cases[] = {
        // The brace opens a block: at the line's end, before blanks or tabs
        // (which the value's trimming or the name's end would also lose),
        // before a comment.
        {"a{", false, false, false},
        {"{", false, false, false},
        {"a{ ", false, false, false},
        {"a{\t", false, false, false},
        {"a{#c", false, false, false},
        {"a{ # c", false, false, false},
        {"a{\t#", false, false, false},
        {"a:b{", false, false, false},
        {"a:b{#c", false, false, false},
        // A '#' in the middle of a line starts no comment, so the brace
        // after it still ends the line.
        {"a#{", false, false, false},
        // Only one brace needs to open a block; the comment runs through
        // the line breaks that the value's joining form writes.
        {"a{b{", false, false, false},
        {"a{#c\nd", false, false, false},
        // Braces that open nothing: text after them, or nothing before the
        // written line's own line end.
        {"a{b", true, true, true},
        {"{a", true, true, true},
        {"a{ x", true, false, false},
        {"a}", true, true, true},
        {"a{}", true, true, true},
        {"a{\\", true, true, true},
        // A value's line break is written as a backslash that joins the next
        // line: the brace before it is followed by the backslash, and a brace
        // on the joined line is taken as it stands.
        {"a{\nb", true, false, false},
        {"a\nb{", true, false, false},
        {"a\nb{ # c", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const KtStr name(c.name.c_str());
        EXPECT_EQ(kaMDIsWritableValue(name), c.asValue);
        EXPECT_EQ(kaMDIsWritableName(name), c.asName);
        EXPECT_EQ(kaMDIsWritableSliderName(name), c.asSliderName);
    }
}

}  // namespace
