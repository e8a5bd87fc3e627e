// The test of body names and body-name suffixes: a name may hold only
// letters, digits and punctuation (by the C library's character classes in
// the process locale). The text model reader tests every body name it reads,
// the combine tool every suffix of its command line.
#pragma once

#include "toolkit/messages/KtMessageList.h"
#include "toolkit/strings/KtStr.h"

// True when every character of the name is alphanumeric or punctuation; the
// empty name and the null string pass.
[[nodiscard]] bool kaIsValidBodyName(const KtStr& name);
// The test; a failure pushes "Body name \"<name>\" has invalid characters."
// onto errors (a null list takes nothing).
bool kaCheckBodyName(const KtStr& name, KtMessageList* errors);
// The test; a failure pushes "Body name suffix \"<suffix>\" has invalid
// characters." onto errors, the suffix standing as given.
bool kaCheckBodyNameSuffix(const KtStr& suffix, KtMessageList* errors);
