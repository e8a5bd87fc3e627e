// Who runs the process and where: the effective user's login name and the
// host name.
#pragma once

#include "toolkit/strings/KtStr.h"

// The effective user's login name and full-name field, each into its output
// when given. False, with the outputs untouched, when the user has no entry.
[[nodiscard]] bool ktLoginName(KtStr* name, KtStr* fullName);

// The host name, at most 79 characters.
[[nodiscard]] KtStr ktHostName();
