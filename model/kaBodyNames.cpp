// Body-name and suffix tests.
#include "model/kaBodyNames.h"

#include "toolkit/messages/ktMessages.h"

#include <cctype>

// Tests names byte by byte, and both reporting functions rest on this one test; white space and
// control characters fail, so "left arm" is refused while "left_arm" passes.
bool kaIsValidBodyName(const KtStr& name) {
    if (name.isNull()) return true;
    const char* text = name.c_str();
    for (long i = 0; i < name.length(); ++i) {
        // Without the cast, a byte above 127 could reach isalnum as a negative int, which is
        // undefined behaviour.
        auto c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && !std::ispunct(c)) return false;
    }
    return true;
}

bool kaCheckBodyName(const KtStr& name, KtMessageList* errors) {
    if (kaIsValidBodyName(name)) return true;
    ktAddError(errors, "Body name \"%s\" has invalid characters.", name.c_str());
    return false;
}

bool kaCheckBodyNameSuffix(const KtStr& suffix, KtMessageList* errors) {
    if (kaIsValidBodyName(suffix)) return true;
    KtStr text("Body name suffix \"");
    text.append(suffix.c_str());
    text.append("\" has invalid characters.");
    ktAddErrorStr(errors, text);
    return false;
}
