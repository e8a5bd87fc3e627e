// Stored paths hold '$' and a variable's name in place of the directory the
// variable names, so that data directories can move. These functions expand
// such references into a new string and write paths relative to a variable;
// the in-place forms are members of KtStr. The forms without an environment
// read the process environment.
#pragma once

#include "toolkit/strings/KtStr.h"

class KtAbstractEnv;

// A copy of the text with every reference expanded (KtStr::expandEnvVars);
// the values keep their trailing '/'.
[[nodiscard]] KtStr ktExpandEnvVarsWith(const KtStr& text, KtAbstractEnv& env);
[[nodiscard]] KtStr ktExpandEnvVars(const KtStr& text);

// A copy of the path with every reference expanded and each value's
// trailing '/' removed (KtStr::expandPathVars).
[[nodiscard]] KtStr ktExpandPathVarsWith(const KtStr& path, KtAbstractEnv& env);
[[nodiscard]] KtStr ktExpandPathVars(const KtStr& path);

// A copy of the path written relative to the variable
// (KtStr::makeRelativeToVar); replaced, when given, tells whether it changed.
[[nodiscard]] KtStr ktMakeRelativeToVarWith(const KtStr& path, const KtStr& varName, KtAbstractEnv& env,
                                            bool* replaced);
[[nodiscard]] KtStr ktMakeRelativeToVar(const KtStr& path, const KtStr& varName, bool* replaced);
