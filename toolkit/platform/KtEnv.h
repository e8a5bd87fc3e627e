// Environments of named values: KtAbstractEnv is the interface a component
// reads its variables through, KtSystemEnv the process environment. The
// lookups below return a KtStr, or end the process when a required variable
// is missing.
#pragma once

#include "toolkit/strings/KtStr.h"

class KtAbstractEnv {
public:
    virtual ~KtAbstractEnv() = default;

    // A copy of the variable's value from malloc, which the caller frees; null
    // when the variable is not defined.
    [[nodiscard]] virtual char* get(const char* name) = 0;
    // Defines the variable or overwrites its value.
    virtual void set(const char* name, const char* value) = 0;
    // Removes the variable.
    virtual void unset(const char* name) = 0;
};

// The process environment.
class KtSystemEnv : public KtAbstractEnv {
public:
    [[nodiscard]] char* get(const char* name) override;
    void set(const char* name, const char* value) override;
    void unset(const char* name) override;
};

// The variable's value through env; the null string when it is undefined
// (a variable set to "" gives "").
[[nodiscard]] KtStr ktEnvValue(const char* name, KtAbstractEnv* env);

// env's malloc'd copy of the value, which the caller frees. When the variable
// is undefined, writes "Environment variable '<name>' not defined." to
// standard error and ends the process with status 1.
[[nodiscard]] char* ktRequireEnvCopyIn(const char* name, KtAbstractEnv* env);

// ktRequireEnvCopyIn as a KtStr.
[[nodiscard]] KtStr ktRequireEnvValue(const char* name, KtAbstractEnv* env);

// ktEnvValue and ktRequireEnvValue over the process environment.
[[nodiscard]] KtStr ktGetEnv(const char* name);
[[nodiscard]] KtStr ktRequireEnv(const char* name);
