// Fuzz target of the value readers: the input is an entry's value; each
// reader takes items from the front of its own copy until it fails or the
// value is used up. A reader that succeeds must remove what it read, and
// the numbers it gives must be in range.
#include "FuzzSupport.h"
#include "math/ktPointReaders.h"
#include "toolkit/syntax/ktValueReaders.h"

#include <cmath>
#include <functional>

namespace {

// Calls read on a copy of text until it fails, the value is empty or null,
// or a success leaves the value as it was (which would loop forever).
void takeItems(const KtStr& text, const char* reader, const std::function<bool(KtStr&)>& read) {
    fuzz::beginInput();
    KtStr value = text;
    while (!value.isNull() && value.length() > 0) {
        const KtStr before = value;
        if (!read(value)) return;
        if (!value.isNull() && value == before) fuzz::fail(reader, "succeeded without removing anything");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes = fuzz::inputText(data, size);
    const KtStr text(bytes.c_str());  // a value never holds a zero byte

    takeItems(text, "ktReadIdentifier", [](KtStr& v) { return !ktReadIdentifier(v, &ktGlobalMessages).isNull(); });
    takeItems(text, "ktReadBool", [](KtStr& v) {
        int flag = -1;
        if (!ktReadBool(v, &flag, &ktGlobalMessages)) return false;
        if (flag != 0 && flag != 1) fuzz::fail("ktReadBool", "gave neither 0 nor 1");
        return true;
    });
    takeItems(text, "ktReadToken", [](KtStr& v) {
        KtStr token;
        return ktReadToken(v, " \t,", token, &ktGlobalMessages);
    });
    takeItems(text, "ktReadQuotedString", [](KtStr& v) {
        KtStr quoted;
        return ktReadQuotedString(v, quoted, &ktGlobalMessages);
    });
    takeItems(text, "ktReadSingleQuotedString", [](KtStr& v) {
        KtStr quoted;
        return ktReadSingleQuotedString(v, quoted);
    });
    takeItems(text, "ktReadInt", [](KtStr& v) {
        int number = 0;
        return ktReadInt(v, &number, &ktGlobalMessages);
    });
    takeItems(text, "ktReadULong", [](KtStr& v) {
        unsigned long number = 0;
        return ktReadULong(v, &number);
    });
    takeItems(text, "ktReadUInt", [](KtStr& v) {
        unsigned int number = 0;
        return ktReadUInt(v, &number);
    });
    takeItems(text, "ktReadFloat", [](KtStr& v) {
        float number = 0;
        if (!ktReadFloat(v, &number, &ktGlobalMessages)) return false;
        if (!std::isfinite(number)) fuzz::fail("ktReadFloat", "gave a value that is not finite");
        return true;
    });
    takeItems(text, "ktReadDouble", [](KtStr& v) {
        double number = 0;
        if (!ktReadDouble(v, &number, true, &ktGlobalMessages)) return false;
        if (!std::isfinite(number)) fuzz::fail("ktReadDouble", "gave a value that is not finite");
        return true;
    });
    takeItems(text, "ktReadColor", [](KtStr& v) {
        int color = 0;
        return ktReadColor(v, &color);
    });
    takeItems(text, "ktReadTimecodeRate", [](KtStr& v) {
        int rate = 0;
        return ktReadTimecodeRate(v, &rate, &ktGlobalMessages);
    });
    takeItems(text, "ktReadPoint", [](KtStr& v) {
        KtPoint point;
        if (!ktReadPoint(v, &point, &ktGlobalMessages)) return false;
        if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z))
            fuzz::fail("ktReadPoint", "gave a component that is not finite");
        return true;
    });
    takeItems(text, "ktExpectLiteral", [](KtStr& v) { return ktExpectLiteral(v, "END", &ktGlobalMessages); });

    // The reader that reads up to a character keeps that character, so it is
    // run once, not in a loop.
    fuzz::beginInput();
    KtStr value = text;
    KtStr before;
    ktReadUpTo(value, ':', before);
    fuzz::beginInput();
    KtStr points = text;
    KtList<KtPoint> list;
    ktReadPointList(points, list);
    return 0;
}
