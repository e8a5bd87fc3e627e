// Expanding variable references in stored paths and writing paths relative
// to a variable, in place (KtStr members) and into new strings.
#include "toolkit/strings/ktPathVars.h"

#include "tests/toolkit/platform/PlatformTestSupport.h"
#include "toolkit/platform/KtEnv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using platform_test::MapEnv;
using platform_test::ScopedEnv;

namespace {

// Shows a null handle as a text of its own, so it can't pass for an empty string.
std::string text(const KtStr& s) {
    return s.isNull() ? std::string("<null>") : std::string(s.c_str());
}

TEST(KtStrExpandVars, ReplacesReferencesInBothForms) {
    // The values cover trailing slashes, a reference inside a value, and a variable that is
    // defined but empty, which expands to nothing instead of being left as a reference.
    MapEnv env{
        {"D", "/home/u/"}, {"A", "one"}, {"B", "two"}, {"NEST", "$D/c"}, {"SLASHES", "/s///"}, {"EMPTY", ""},
    };
    struct Case {
        const char* text;
        const char* asPath;  // trailing '/' of values removed
        const char* asText;  // values kept whole
    };
    // A name runs up to a '/' or white space, so "$A$B" asks for a variable "A$B". A reference to
    // an undefined variable stays as written. As a path, "$D/x" loses the slash that ends the
    // value and gives "/home/u/x"; as text it keeps both.
    const Case cases[] = {
        {"$D/x", "/home/u/x", "/home/u//x"},
        {"$UNDEFINED/x", "$UNDEFINED/x", "$UNDEFINED/x"},
        {"cost $", "cost $", "cost $"},
        {"no references", "no references", "no references"},
        {"$A $B", "one two", "one two"},
        {"$A\t$B\f$A\n$B", "one\ttwo\fone\ntwo", "one\ttwo\fone\ntwo"},
        // A reference runs to the end of the text, and a carriage return
        // belongs to the name.
        {"x/$A", "x/one", "x/one"},
        {"$A\r", "$A\r", "$A\r"},
        // References inside values are expanded in turn.
        {"$NEST", "/home/u/c", "/home/u//c"},
        // "A$B" is undefined, so the scan goes on at the next '$'.
        {"$A$B", "$Atwo", "$Atwo"},
        {"$SLASHES", "/s", "/s///"},
        {"$EMPTY/x", "/x", "/x"},
        {"a\x7f$A", "a\x7fone", "a\x7fone"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // The members rewrite the string they are called on, so each form starts from a fresh one.
        KtStr path(c.text);
        EXPECT_EQ(text(path.expandPathVars(env)), c.asPath) << "'" << c.text << "'";
        KtStr plain(c.text);
        EXPECT_EQ(text(plain.expandEnvVars(env)), c.asText) << "'" << c.text << "'";
        // The flag selects the path form, so the general member must agree with both named ones.
        EXPECT_EQ(text(KtStr(c.text).expandVars(true, env)), c.asPath) << "'" << c.text << "'";
        EXPECT_EQ(text(KtStr(c.text).expandVars(false, env)), c.asText) << "'" << c.text << "'";
        EXPECT_EQ(text(ktExpandPathVarsWith(c.text, env)), c.asPath) << "'" << c.text << "'";
        EXPECT_EQ(text(ktExpandEnvVarsWith(c.text, env)), c.asText) << "'" << c.text << "'";
    }
}

TEST(KtStrExpandVars, NewStringFormsLeaveTheSourceAlone) {
    MapEnv env{{"A", "one"}};
    const KtStr source("$A/x");
    // Shares the buffer with source, which lets the checks below notice a write that reaches the
    // other handles.
    const KtStr copy(source);
    EXPECT_EQ(text(ktExpandPathVarsWith(source, env)), "one/x");
    EXPECT_EQ(text(source), "$A/x");
    // Expanding in place unshares from the other handles.
    KtStr shared(source);
    shared.expandPathVars(env);
    EXPECT_EQ(text(shared), "one/x");
    EXPECT_EQ(text(copy), "$A/x");
}

TEST(KtStrExpandVars, StopsOnValuesThatReferToThemselves) {
    struct Case {
        MapEnv env;
        const char* text;
        // The reference that must still stand at the end of the text once expansion has given up.
        const char* leftReference;
    };
    Case cases[] = {
        {MapEnv{{"A", "$A"}}, "$A", "$A"},
        {MapEnv{{"A", "x/$A"}}, "$A", "$A"},
        {MapEnv{{"A", "x$B"}, {"B", "y$A"}}, "$A/z", "$A/z"},
        // Several references to itself would multiply the text at each level.
        {MapEnv{{"A", "$A$A$A$A$A$A$A$A"}}, "$A", "$A"},
    };
    for (Case& c : cases) {
        const std::string expanded = text(ktExpandPathVarsWith(c.text, c.env));
        // With eight references in the value, unchecked expansion multiplies them by 8 at each
        // level and passes 100000 at the sixth (8^6 = 262144).
        EXPECT_LT(expanded.size(), 100000U) << c.text;
        // Only the end is compared, because the number of levels followed decides how much text
        // comes before it.
        EXPECT_EQ(expanded.substr(expanded.size() - std::strlen(c.leftReference)), c.leftReference) << c.text;
    }
    // A chain of distinct variables within the depth is followed to its end.
    MapEnv chain{{"A", "$B/a"}, {"B", "$C/b"}, {"C", "$D/c"}, {"D", "/d"}};
    // The steps are "$B/a/x", "$C/b/a/x", "$D/c/b/a/x" and then "/d/c/b/a/x".
    EXPECT_EQ(text(ktExpandPathVarsWith("$A/x", chain)), "/d/c/b/a/x");
}

TEST(KtStrExpandVars, ProcessFormsReadTheProcessEnvironment) {
    ScopedEnv dir("FIGMERGE_TEST_DIR", "/scratch/u/");
    ScopedEnv undefined("FIGMERGE_TEST_UNDEFINED", nullptr);
    // Without an environment argument the lookup goes to the process, and the slash that ends the
    // value is dropped for paths just as with a map.
    EXPECT_EQ(text(ktExpandPathVars("$FIGMERGE_TEST_DIR/x")), "/scratch/u/x");
    EXPECT_EQ(text(ktExpandEnvVars("$FIGMERGE_TEST_DIR/x")), "/scratch/u//x");
    EXPECT_EQ(text(KtStr("$FIGMERGE_TEST_DIR/x").expandPathVars()), "/scratch/u/x");
    EXPECT_EQ(text(KtStr("$FIGMERGE_TEST_DIR/x").expandEnvVars()), "/scratch/u//x");
    // An undefined variable leaves the reference in place here too.
    EXPECT_EQ(text(ktExpandPathVars("$FIGMERGE_TEST_UNDEFINED/x")), "$FIGMERGE_TEST_UNDEFINED/x");
}

TEST(KtStrMakeRelativeToVar, RewritesOnlyPathsInsideTheDirectory) {
    struct Case {
        const char* value;
        const char* path;
        bool replaced;
        const char* result;
        const char* expandsTo;  // the path expansion of the result
    };
    // Slashes at the end of the value make no difference to the match, and those after the matched
    // directory shrink to the one following the reference. With "/" the path form of the value is
    // empty, so "$V/usr/x" expands to "/usr/x". An empty value matches nothing, and a relative
    // value may match a relative path.
    const Case cases[] = {
        {"/home/u/ws/", "/home/u/ws/model/a.txt", true, "$V/model/a.txt", "/home/u/ws/model/a.txt"},
        {"/home/u/ws", "/home/u/ws/model/a.txt", true, "$V/model/a.txt", "/home/u/ws/model/a.txt"},
        {"/home/u/ws/", "/home/u/ws", true, "$V", "/home/u/ws"},
        {"/home/u/ws/", "/home/u/ws/", true, "$V", "/home/u/ws"},
        {"/home/u/ws", "/home/u/ws//model", true, "$V/model", "/home/u/ws/model"},
        // Only at a component boundary.
        {"/data/ws", "/data/ws2/x", false, "/data/ws2/x", "/data/ws2/x"},
        {"/data/ws", "/data/w", false, "/data/w", "/data/w"},
        {"/data/ws", "/other/x", false, "/other/x", "/other/x"},
        // The root holds every absolute path but no relative one.
        {"/", "/usr/x", true, "$V/usr/x", "/usr/x"},
        {"/", "rel/x", false, "rel/x", "rel/x"},
        {"", "rel/x", false, "rel/x", "rel/x"},
        {"ws", "ws/x", true, "$V/x", "ws/x"},
    };
    for (const Case& c : cases) {
        MapEnv env{{"V", c.value}};
        KtStr path(c.path);
        EXPECT_EQ(path.makeRelativeToVar("V", env), c.replaced) << c.value << " " << c.path;
        EXPECT_EQ(text(path), c.result) << c.value << " " << c.path;
        // Expanding again gives the same place but not always the same spelling: "/home/u/ws/"
        // becomes "$V" and returns as "/home/u/ws".
        EXPECT_EQ(text(ktExpandPathVarsWith(path, env)), c.expandsTo) << c.value << " " << c.path;

        // Starts as the opposite of the expected result, so the call has to write the flag in both
        // outcomes.
        bool replaced = !c.replaced;
        EXPECT_EQ(text(ktMakeRelativeToVarWith(c.path, "V", env, &replaced)), c.result);
        EXPECT_EQ(replaced, c.replaced);
        // The flag is optional; a null pointer only means the caller doesn't want it.
        EXPECT_EQ(text(ktMakeRelativeToVarWith(c.path, "V", env, nullptr)), c.result);
    }
}

TEST(KtStrMakeRelativeToVar, LeavesThePathAloneWhenTheVariableIsUndefined) {
    MapEnv env;
    KtStr path("/home/u/ws/x");
    // An undefined variable is reported as not replaced, and the path keeps its text.
    EXPECT_FALSE(path.makeRelativeToVar("V", env));
    EXPECT_EQ(text(path), "/home/u/ws/x");

    ScopedEnv undefined("FIGMERGE_TEST_UNDEFINED", nullptr);
    // Starts as true, so the check below proves that the call clears it.
    bool replaced = true;
    EXPECT_EQ(text(ktMakeRelativeToVar("/home/u/ws/x", "FIGMERGE_TEST_UNDEFINED", &replaced)), "/home/u/ws/x");
    EXPECT_FALSE(replaced);
}

TEST(KtStrMakeRelativeToVar, ProcessFormsReadTheProcessEnvironment) {
    ScopedEnv dir("FIGMERGE_TEST_DIR", "/scratch/ws/");
    KtStr path("/scratch/ws/model/a.txt");
    EXPECT_TRUE(path.makeRelativeToVar("FIGMERGE_TEST_DIR"));
    EXPECT_EQ(text(path), "$FIGMERGE_TEST_DIR/model/a.txt");
    // The rewritten path leads back to the original, though the value ends in a slash and the path
    // form adds none.
    EXPECT_EQ(text(ktExpandPathVars(path)), "/scratch/ws/model/a.txt");
    bool replaced = false;
    // The path is the directory itself without the slash of the value, so nothing follows the
    // reference.
    EXPECT_EQ(text(ktMakeRelativeToVar("/scratch/ws", "FIGMERGE_TEST_DIR", &replaced)), "$FIGMERGE_TEST_DIR");
    EXPECT_TRUE(replaced);
}

TEST(KtStrCountTrailingSlashes, CountsOnlyTheEnd) {
    // The count stops at the first other character from the end, so the leading slash of "/a///"
    // isn't counted, while a text of slashes alone counts in full.
    const std::pair<const char*, int> cases[] = {{"", 0}, {"a", 0}, {"a/", 1}, {"/a///", 3}, {"///", 3}, {"/a/b", 0}};
    for (const auto& [path, count] : cases) EXPECT_EQ(KtStr(path).countTrailingSlashes(), count) << path;
}

}  // namespace
