// Variable references in stored paths: expanding them through an environment
// and writing a path relative to a variable.
#include "toolkit/strings/KtStr.h"

#include "toolkit/platform/KtEnv.h"
#include "toolkit/platform/ktPaths.h"
#include "toolkit/strings/ktPathVars.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// How deep references inside values are followed. A value that refers back
// to itself, directly or through other variables, would otherwise be
// expanded without end; at this depth its reference is left in the text.
constexpr int kMaxExpansionDepth = 8;

// How many references one call replaces at most, so that a value holding
// several references to itself cannot multiply the text up to the depth.
constexpr int kMaxExpansions = 1024;

bool endsVariableName(char c) {
    return c == '/' || c == ' ' || c == '\t' || c == '\f' || c == '\n';
}

// The environment's value of a variable, or nothing when it is undefined.
bool lookUp(KtAbstractEnv& env, const std::string& name, std::string* value) {
    char* copy = env.get(name.c_str());
    if (copy == nullptr) return false;
    *value = copy;
    std::free(copy);
    return true;
}

class Expander {
public:
    Expander(KtAbstractEnv& env, bool stripSlashes) : env_(env), stripSlashes_(stripSlashes) {}

    // Appends text to out with its references replaced. An inserted value is
    // expanded in turn one level deeper; this gives the same text as
    // rescanning from the start of each inserted value, because the character
    // after a reference always ends a name.
    void expand(std::string_view text, int depth, std::string& out) {
        std::size_t pos = 0;
        for (;;) {
            const std::size_t dollar = text.find('$', pos);
            if (dollar == std::string_view::npos) {
                out.append(text.substr(pos));
                return;
            }
            out.append(text.substr(pos, dollar - pos));
            std::size_t end = dollar + 1;
            while (end < text.size() && !endsVariableName(text[end])) ++end;

            std::string value;
            const bool mayExpand = depth < kMaxExpansionDepth && expansionsLeft_ > 0;
            if (!mayExpand || !lookUp(env_, std::string(text.substr(dollar + 1, end - dollar - 1)), &value)) {
                // The reference stays; the scan goes on after its '$', so in
                // "$A$B" the name "B" is tried when "A$B" is undefined.
                out += '$';
                pos = dollar + 1;
                continue;
            }
            --expansionsLeft_;
            if (stripSlashes_) {
                while (!value.empty() && value.back() == '/') value.pop_back();
            }
            expand(value, depth + 1, out);
            pos = end;
        }
    }

private:
    KtAbstractEnv& env_;
    bool stripSlashes_;
    int expansionsLeft_ = kMaxExpansions;
};

}  // namespace

KtStr& KtStr::expandVars(bool stripSlashes, KtAbstractEnv& env) {
    if (isNull()) return *this;
    const std::string_view text(c_str(), static_cast<std::size_t>(length()));
    if (text.find('$') == std::string_view::npos) return *this;
    std::string expanded;
    Expander(env, stripSlashes).expand(text, 0, expanded);
    *this = expanded.c_str();
    return *this;
}

KtStr& KtStr::expandEnvVars(KtAbstractEnv& env) {
    return expandVars(false, env);
}

KtStr& KtStr::expandEnvVars() {
    KtSystemEnv env;
    return expandVars(false, env);
}

KtStr& KtStr::expandPathVars(KtAbstractEnv& env) {
    return expandVars(true, env);
}

KtStr& KtStr::expandPathVars() {
    KtSystemEnv env;
    return expandVars(true, env);
}

bool KtStr::makeRelativeToVar(const KtStr& varName, KtAbstractEnv& env) {
    if (isNull()) return false;
    std::string value;
    if (!lookUp(env, varName.c_str(), &value)) return false;
    while (!value.empty() && value.back() == '/') value.pop_back();

    const std::string_view path(c_str(), static_cast<std::size_t>(length()));
    if (path.size() < value.size() || comparePrefix(value.c_str()) != 0) return false;
    std::string_view rest = path.substr(value.size());
    // The value must end at a component boundary: '/data/ws' does not hold
    // '/data/ws2/x', and the root (an empty value) does not hold the relative
    // path 'x', which would come back as '/x'.
    if (!rest.empty() && rest.front() != '/') return false;
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);

    const KtStr reference = "$" + varName;
    if (rest.empty()) {
        *this = reference;
    } else {
        const KtStr restOfPath(std::string(rest).c_str());
        *this = ktJoinPath(reference, restOfPath);
    }
    return true;
}

bool KtStr::makeRelativeToVar(const KtStr& varName) {
    KtSystemEnv env;
    return makeRelativeToVar(varName, env);
}

int KtStr::countTrailingSlashes() const {
    const char* text = c_str();
    long end = length();
    int count = 0;
    while (end > 0 && text[end - 1] == '/') {
        --end;
        ++count;
    }
    return count;
}

KtStr ktExpandEnvVarsWith(const KtStr& text, KtAbstractEnv& env) {
    KtStr copy(text);
    copy.expandEnvVars(env);
    return copy;
}

KtStr ktExpandEnvVars(const KtStr& text) {
    KtSystemEnv env;
    return ktExpandEnvVarsWith(text, env);
}

KtStr ktExpandPathVarsWith(const KtStr& path, KtAbstractEnv& env) {
    KtStr copy(path);
    copy.expandPathVars(env);
    return copy;
}

KtStr ktExpandPathVars(const KtStr& path) {
    KtSystemEnv env;
    return ktExpandPathVarsWith(path, env);
}

KtStr ktMakeRelativeToVarWith(const KtStr& path, const KtStr& varName, KtAbstractEnv& env, bool* replaced) {
    KtStr copy(path);
    const bool changed = copy.makeRelativeToVar(varName, env);
    if (replaced) *replaced = changed;
    return copy;
}

KtStr ktMakeRelativeToVar(const KtStr& path, const KtStr& varName, bool* replaced) {
    KtSystemEnv env;
    return ktMakeRelativeToVarWith(path, varName, env, replaced);
}
