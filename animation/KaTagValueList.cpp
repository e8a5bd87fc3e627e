// The tag/value list, its holder forms, its text form and the parser of it.
#include "animation/KaTagValueList.h"

#include "animation/KaTagIndexPrivate.h"
#include "toolkit/messages/ktMessages.h"
#include "toolkit/syntax/ktValueReaders.h"

#include <cctype>
#include <string>

namespace {

// The delimiters of tags and unquoted values.
constexpr const char* kTokenDelimiters = " \t\n\r";

// The cast matters because std::isspace is undefined for negative values, which a plain char above
// 127 can have.
bool isSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The first character of text that is not white space; '\0' when there is none.
char firstNonSpace(const KtStr& text) {
    if (text.isNull()) return '\0';
    const char* p = text.c_str();
    while (*p != '\0' && isSpace(*p)) ++p;
    return *p;
}

// Looks only at the head of the message list; parse uses it to tell a stop with an error from a
// quiet one.
bool newestIsError(const KtMessageList* list) {
    return list && list->head() && list->head()->isError();
}

}  // namespace

// --- Pairs -------------------------------------------------------------------

KaTagValueList::KaTagValueList(const KaTagValueList& source, bool withTimecodes) : KtList<KaTagValue>() {
    copyFrom(source, withTimecodes);
}

// Timecode tags are copied too; leaving them out is possible only through the constructor,
// copyFrom or assign.
KaTagValueList& KaTagValueList::operator=(const KaTagValueList& source) {
    copyFrom(source, true);
    return *this;
}

// Walks past nodes marked deleted and returns a pointer into the list, so a caller can change the
// pair in place. With repeated tags the earliest live pair answers.
KaTagValue* KaTagValueList::find(const KtStr& tag) const {
    for (KtDLListNode* node = head; node; node = node->next) {
        if (node->deleted) continue;
        KaTagValue& pair = cellOf(node);
        if (pair.tag == tag) return &pair;
    }
    return nullptr;
}

KtStr KaTagValueList::value(const KtStr& tag) const {
    const KaTagValue* pair = find(tag);
    return pair ? pair->value : KtStr();
}

// Acts on the first live pair with the tag and stops. A null value removes that pair, so a later
// pair with the same tag then becomes the one find returns; an empty but non-null value is stored
// like any other.
void KaTagValueList::set(const KtStr& tag, const KtStr& value) {
    for (KtDLListNode* node = head; node; node = node->next) {
        if (node->deleted) continue;
        KaTagValue& pair = cellOf(node);
        if (pair.tag != tag) continue;
        if (value.isNull()) {
            // The pair is deleted once it is unlinked, and the return below keeps the loop from
            // stepping on from a removed node.
            delete static_cast<KaTagValue*>(removeNode(node));
        } else {
            pair.value = value;
        }
        return;
    }
    // Built from c_str(), so text after a zero byte is not carried over. A null value for an
    // absent tag changes nothing.
    if (!value.isNull()) append(KaTagValue{KtStr(tag.c_str()), KtStr(value.c_str())});
}

void KaTagValueList::set(KaTagValueList*& holder, const KtStr& tag, const KtStr& value) {
    if (!holder) {
        // Without a list there is nothing to remove, so none is created just to be deleted again.
        if (value.isNull()) return;
        holder = new KaTagValueList;
    }
    holder->set(tag, value);
    if (holder->count == 0) {
        delete holder;
        holder = nullptr;
    }
}

// A null list and an empty list are different here, although both hold no pairs.
bool KaTagValueList::equals(const KaTagValueList* a, const KaTagValueList* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return *a == *b;
}

void KaTagValueList::copyFrom(const KaTagValueList& source, bool withTimecodes) {
    // Without this, removeAll would empty the source before it is read.
    if (this == &source) return;
    removeAll();
    for (const KaTagValue& pair : KtListRange(source)) {
        if (!withTimecodes && kaIsTimecodeTag(pair.tag)) continue;
        append(pair);
    }
}

// Makes target a separate copy of source, or null when source is null. An existing target list is
// refilled rather than replaced, so pointers to the list itself stay good while its old pairs go.
// A source of nothing but timecode tags, copied without them, leaves an empty list, not null.
void KaTagValueList::assign(KaTagValueList*& target, const KaTagValueList* source, bool withTimecodes) {
    if (target == source) return;
    if (!source) {
        delete target;
        target = nullptr;
    } else if (target) {
        target->copyFrom(*source, withTimecodes);
    } else {
        target = new KaTagValueList(*source, withTimecodes);
    }
}

// Source values win: a=1, b=2 merged with b=3, c=4 gives a=1, b=3, c=4, with b kept in its place.
// For a tag repeated in the source the last value wins, and a source pair with a null value
// removes the target's first pair with that tag.
void KaTagValueList::mergeAll(const KaTagValueList& source) {
    if (this == &source) return;
    KaTagIndex pairs(*this);
    for (const KaTagValue& pair : KtListRange(source)) pairs.set(pair.tag, pair.value);
}

void KaTagValueList::mergeAll(KaTagValueList*& target, const KaTagValueList* source) {
    if (!source) return;
    if (!target) {
        // With no target the source is copied whole, so repeated tags stay repeated instead of
        // being folded together as the pairwise merge does.
        assign(target, source, true);
        return;
    }
    target->mergeAll(*source);
}

// Existing values win: a=1 merged with a=2, b=3 gives a=1, b=3. Pairs set along the way count as
// present, so for a tag repeated in the source the first value stays.
void KaTagValueList::mergeMissing(const KaTagValueList& source, bool withTimecodes) {
    if (this == &source) return;
    KaTagIndex pairs(*this);
    for (const KaTagValue& pair : KtListRange(source)) {
        if (!withTimecodes && kaIsTimecodeTag(pair.tag)) continue;
        if (!pairs.find(pair.tag)) pairs.set(pair.tag, pair.value);
    }
}

void KaTagValueList::mergeMissing(KaTagValueList*& target, const KaTagValueList* source, bool withTimecodes) {
    if (!source) return;
    if (!target) {
        assign(target, source, withTimecodes);
        return;
    }
    target->mergeMissing(*source, withTimecodes);
}

// --- Text form -----------------------------------------------------------------

KtStr KaTagValueList::format(bool colonTags) const {
    std::string text;
    bool first = true;
    for (const KaTagValue& pair : KtListRange(*this)) {
        if (!first) text += "  ";
        first = false;
        if (colonTags) text += ':';
        text += pair.tag.c_str();
        text += " \"";
        for (const char* p = pair.value.c_str(); *p != '\0'; ++p) {
            if (*p == '\\' || *p == '"') text += '\\';
            text += *p;
        }
        text += '"';
    }
    return KtStr(text.c_str(), static_cast<int>(text.size()));
}

KtStr KaTagValueList::format(const KaTagValueList* holder, bool colonTags) {
    // No list gives an empty string, not a null one.
    return holder ? holder->format(colonTags) : KtStr("");
}

namespace {

// Reads one pair off the front of text into the holder's list through its
// index. False when reading stops early, with or without a message of its
// own.
bool parsePair(KtStr& text, KaTagIndex& pairs, bool colonTags, KtMessageList* list) {
    text.trimLeft(false);
    if (colonTags) {
        // Text that does not start with a colon ends the reading without a message and is left in
        // place for the caller.
        if (text.c_str()[0] != ':') return false;
        text.erase(0, 1);
    }

    KtStr tag;
    if (!ktReadToken(text, kTokenDelimiters, tag, list)) {
        ktAddError(list, "Unable to read tag.");
        return false;
    }
    // A tag cannot be quoted; a leading quote means a value stands where a tag was expected.
    if (tag.c_str()[0] == '"') {
        ktAddError(list, "Invalid tag: \"%s\"", tag.c_str());
        return false;
    }

    // Only peeks, so the reader chosen below still finds the value's first character in text.
    const char next = firstNonSpace(text);
    if (next == '\0') {
        // With colon tags a missing value is a quiet stop; in the plain form it is an error.
        // Either way the tag has already been taken off text.
        if (!colonTags) ktAddError(list, "No value exists for tag: \"%s\"", tag.c_str());
        return false;
    }
    // In :a :b "1" reading stops after a, which is dropped, and the text left over begins at or
    // just before :b. A value that starts with a colon must therefore be quoted in this form.
    if (colonTags && next == ':') return false;  // the tag has no value

    KtStr value;
    const bool read = next == '"' ? ktReadQuotedString(text, value, list)
                                  : ktReadToken(text, kTokenDelimiters, value, list);
    if (!read) {
        ktAddError(list, "Unable to read value for tag \"%s\".", tag.c_str());
        return false;
    }
    // Goes through set, so a tag repeated in the text keeps its first place and takes the last
    // value.
    pairs.set(tag, value);
    return true;
}

}  // namespace

// Consumes text from the front, pair by pair, until it is empty or a pair cannot be read. Pairs
// set before a failure stay in the holder's list, and an existing list is added to, not replaced.
// The holder's list must not be changed by other means while the index lives.
void KaTagValueList::parse(KtStr& text, KaTagValueList*& holder, bool colonTags, KtMessageList* list) {
    // One index for the whole text: a line of many pairs costs one look-up
    // per pair, not a walk.
    KaTagIndex pairs(holder);
    while (!text.isNull() && text.length() > 0) {
        if (!parsePair(text, pairs, colonTags, list)) {
            // A general message follows the specific one only when the newest message is an error.
            if (newestIsError(list)) ktAddError(list, "Unable to read tag value pair.");
            return;
        }
    }
}

// --- Tags ------------------------------------------------------------------------

bool kaIsPlainTag(const KtStr& tag) {
    if (tag.comparePrefix("$$") == 0) return false;
    // A plain tag is exactly its own first token, so it survives being written without quotes and
    // read back. "frame rate" yields the token "frame", which differs, and is refused.
    const KtStr token = tag.firstToken(kTokenDelimiters);
    return !token.isNull() && token == tag;
}

bool kaIsTimecodeTag(const KtStr& tag) {
    return !tag.isNull() && tag.comparePrefix(kaTimecodeTagPrefix) == 0;
}
