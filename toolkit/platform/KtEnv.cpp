#include "toolkit/platform/KtEnv.h"

#include "toolkit/platform/ktSystem.h"

#include <cstdio>
#include <cstdlib>

char* KtSystemEnv::get(const char* name) {
    return ktEnvCopy(name);
}

void KtSystemEnv::set(const char* name, const char* value) {
    ktSetEnv(name, value);
}

void KtSystemEnv::unset(const char* name) {
    ktUnsetEnv(name);
}

KtStr ktEnvValue(const char* name, KtAbstractEnv* env) {
    char* copy = env->get(name);
    KtStr value(copy);
    std::free(copy);
    return value;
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
    char* copy = ktRequireEnvCopyIn(name, env);
    KtStr value(copy);
    std::free(copy);
    return value;
}

KtStr ktGetEnv(const char* name) {
    KtSystemEnv env;
    return ktEnvValue(name, &env);
}

KtStr ktRequireEnv(const char* name) {
    KtSystemEnv env;
    return ktRequireEnvValue(name, &env);
}
