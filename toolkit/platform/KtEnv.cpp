#include "toolkit/platform/KtEnv.h"

#include "toolkit/platform/ktSystem.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

char* KtSystemEnv::get(const char* name) {
    return ktEnvCopy(name);
}

void KtSystemEnv::set(const char* name, const char* value) {
    ktSetEnv(name, value);
}

void KtSystemEnv::unset(const char* name) {
    ktUnsetEnv(name);
}

namespace {

// A copy of a value, freed on every way out: the string made from it may
// throw in a host whose allocations throw.
using ValueCopy = std::unique_ptr<char, void (*)(void*)>;

}  // namespace

KtStr ktEnvValue(const char* name, KtAbstractEnv* env) {
    const ValueCopy copy(env->get(name), std::free);
    return KtStr(copy.get());
}

char* ktRequireEnvCopyIn(const char* name, KtAbstractEnv* env) {
    char* copy = env->get(name);
    if (copy == nullptr) {
        std::fprintf(stderr, "Environment variable '%s' not defined.\n", name);
        std::exit(1);
    }
    return copy;
}

KtStr ktRequireEnvValue(const char* name, KtAbstractEnv* env) {
    const ValueCopy copy(ktRequireEnvCopyIn(name, env), std::free);
    return KtStr(copy.get());
}

KtStr ktGetEnv(const char* name) {
    KtSystemEnv env;
    return ktEnvValue(name, &env);
}

KtStr ktRequireEnv(const char* name) {
    KtSystemEnv env;
    return ktRequireEnvValue(name, &env);
}
