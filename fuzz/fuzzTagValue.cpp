// Fuzz target of the tag/value text of frame records: the input is the text,
// read with and without colon tags. What the parser stores is formatted,
// must parse again to the same pairs and format to the same text again.
#include "FuzzSupport.h"
#include "animation/KaTagValueList.h"

namespace {

void checkRoundTrip(const KtStr& text, bool colonTags) {
    fuzz::beginInput();
    KtStr rest = text;
    KaTagValueList* pairs = nullptr;
    KaTagValueList::parse(rest, pairs, colonTags, &ktGlobalMessages);
    const bool failed = fuzz::readFailed("KaTagValueList::parse");
    if (failed || !pairs) {
        delete pairs;
        return;
    }
    const KtStr firstWrite = KaTagValueList::format(pairs, colonTags);

    fuzz::beginInput();
    KtStr written = firstWrite;
    KaTagValueList* reread = nullptr;
    KaTagValueList::parse(written, reread, colonTags, &ktGlobalMessages);
    if (fuzz::readFailed("KaTagValueList::parse"))
        fuzz::fail("tag/value round trip", std::string("the formatted text does not parse: ") + firstWrite.c_str());
    if (!KaTagValueList::equals(pairs, reread))
        fuzz::fail("tag/value round trip", std::string("the formatted text parses to other pairs: ") + firstWrite.c_str());
    fuzz::expectSameBytes("tag/value round trip", firstWrite.c_str(), KaTagValueList::format(reread, colonTags).c_str());
    delete pairs;
    delete reread;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes = fuzz::inputText(data, size);
    const KtStr text(bytes.c_str());  // a text never holds a zero byte
    checkRoundTrip(text, true);
    checkRoundTrip(text, false);
    return 0;
}
