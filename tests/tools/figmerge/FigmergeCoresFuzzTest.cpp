// figmerge must give the same result whatever the number of cores. This
// test holds a run allowed one core against a run allowed every core over
// inputs that nobody wrote by hand: small generated models (the benchmark
// generator's shape, and the same models in the legacy format), damaged by a
// seeded random walk (cut, lines and sections deleted, repeated and swapped,
// bad numbers and indices, renamed references, parts moved into INCLUDE
// files, gzip), merged, converted and written as meta models, with and
// without a limit on the size of the files the program may write. Both runs
// must give the same status, standard output, standard error and files, and
// what a successful run wrote must read back without error.
//
// Each case is made from its number alone, so a failure's report names the
// case and how to run it again. The blocks of cases are separate tests;
// FIGMERGE_CORES_FUZZ_CASES sets the cases per block (a longer run,
// fuzz/README.md), FIGMERGE_CORES_FUZZ_FIRST the first case number, and
// FIGMERGE_CORES_FUZZ_KEEP a directory where each failing case's inputs
// are kept.
#include "FigmergeRun.h"
#include "bench/genmodel/GenModelWriter.h"
#include "model/KaModel.h"
#include "textmodel/KaModelData.h"
#include "toolkit/messages/ktMessages.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using figmerge_test::FigmergeSandbox;
using figmerge_test::FileSizeLimit;
using figmerge_test::OneCore;
using figmerge_test::readFile;
using figmerge_test::TempDir;
using figmerge_test::writeFile;

// --- Reproducible random numbers ---------------------------------------------

// A small generator whose sequence is fixed by its seed on every platform.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // A number from 0 to count - 1 (count > 0).
    std::size_t below(std::size_t count) { return static_cast<std::size_t>(next() % count); }
    long long between(long long low, long long high) {
        return low + static_cast<long long>(below(static_cast<std::size_t>(high - low + 1)));
    }
    bool oneIn(std::size_t count) { return below(count) == 0; }
    template <class T>
    const T& pick(const std::vector<T>& items) {
        return items[below(items.size())];
    }

private:
    std::uint64_t state_;
};

// --- Inputs --------------------------------------------------------------------

// A generated model of a few bodies and a few hundred vertices at most, or,
// when large, of tens of thousands of vertices, whose sections the writer
// spreads over several tasks.
std::string generatedModel(Random& random, bool large) {
    genmodel::Settings settings;
    settings.bodies = static_cast<int>(random.between(1, large ? 6 : 14));
    settings.vertices = large ? random.between(15000, 40000) : random.between(3, 40) * settings.bodies;
    settings.materials = static_cast<int>(random.between(1, 4));
    settings.seed = static_cast<unsigned>(random.below(1000));
    settings.skin = random.oneIn(2) ? "1" : "0.25";
    genmodel::StringOutput model;
    genmodel::NoOutput obj;
    genmodel::writeModel(model, obj, settings);
    return model.text();
}

// The same model in the legacy format, as the model library writes it.
std::string legacyModel(const std::string& text) {
    ktGlobalMessages.clear();
    KaModel model;
    std::istringstream in(text);
    model.read(in, KtStr("/"));
    std::ostringstream out;
    if (!ktErrorPending()) model.writeLegacy(out);
    const bool failed = ktErrorPending();
    ktGlobalMessages.clear();
    if (failed) throw std::runtime_error("a generated model did not convert to the legacy format");
    return out.str();
}

// The lines of a text, each with its line end.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, next - start));
        start = next;
    }
    return lines;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += part;
    return text;
}

// A text model split into its two header lines and its top-level sections:
// a section starts at a line that starts with a capital letter.
struct Sections {
    std::string header;
    std::vector<std::string> sections;
};

Sections sectionsOf(const std::string& text) {
    Sections split;
    const std::vector<std::string> lines = linesOf(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i < 2) {
            split.header += lines[i];
        } else if (split.sections.empty() || (lines[i][0] >= 'A' && lines[i][0] <= 'Z')) {
            split.sections.push_back(lines[i]);
        } else {
            split.sections.back() += lines[i];
        }
    }
    return split;
}

std::string textOf(const Sections& split) { return split.header + joined(split.sections); }

// The blank-separated words of a line (its indentation and line end apart).
std::vector<std::string> wordsOf(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

bool isNumber(const std::string& word) {
    return !word.empty() && (std::isdigit(static_cast<unsigned char>(word[0])) ||
                             ((word[0] == '-' || word[0] == '.') && word.size() > 1));
}

bool isIndex(const std::string& word) {
    if (word.empty()) return false;
    for (const char c : word)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Replaces the word of the line with the given number among its words.
std::string withWord(const std::string& line, std::size_t which, const std::string& replacement) {
    const std::size_t indent = line.find_first_not_of(' ');
    std::vector<std::string> words = wordsOf(line);
    words[which] = replacement;
    std::string out = line.substr(0, indent == std::string::npos ? 0 : indent);
    for (std::size_t w = 0; w < words.size(); ++w) out += (w ? " " : "") + words[w];
    return out + (line.empty() || line.back() != '\n' ? "" : "\n");
}

// A file of the case, relative to the sandbox.
struct InputFile {
    std::string name;
    std::string bytes;
};

// Damages the text of a model in place; each step says what it did. The
// files of INCLUDE sections join files.
class Damage {
public:
    Damage(Random& random, std::vector<InputFile>& files, std::string& log)
        : random_(random), files_(files), log_(log) {}

    void apply(std::string& text) {
        switch (random_.below(11)) {
        case 0: cut(text); break;
        case 1: onLines(text, "delete line", [](std::vector<std::string>& l, std::size_t at, std::size_t) {
            l.erase(l.begin() + static_cast<long>(at));
        }); break;
        case 2: onLines(text, "repeat line", [](std::vector<std::string>& l, std::size_t at, std::size_t) {
            l.insert(l.begin() + static_cast<long>(at), l[at]);
        }); break;
        case 3: onLines(text, "swap lines", [](std::vector<std::string>& l, std::size_t at, std::size_t other) {
            std::swap(l[at], l[other]);
        }); break;
        case 4: onSections(text, "delete section", [](std::vector<std::string>& s, std::size_t at, std::size_t) {
            s.erase(s.begin() + static_cast<long>(at));
        }); break;
        case 5: onSections(text, "repeat section", [](std::vector<std::string>& s, std::size_t at, std::size_t) {
            s.insert(s.begin() + static_cast<long>(at), s[at]);
        }); break;
        case 6: onSections(text, "swap sections", [](std::vector<std::string>& s, std::size_t at, std::size_t other) {
            std::swap(s[at], s[other]);
        }); break;
        case 7: badNumber(text); break;
        case 8: badIndex(text); break;
        case 9: renamedReference(text); break;
        default: include(text); break;
        }
    }

private:
    void note(const std::string& step) { log_ += " " + step + ";"; }

    void cut(std::string& text) {
        if (text.empty()) return;
        const std::size_t at = random_.below(text.size());
        note("cut at byte " + std::to_string(at));
        text.resize(at);
    }

    template <class Step>
    void onLines(std::string& text, const std::string& what, Step step) {
        std::vector<std::string> lines = linesOf(text);
        if (lines.empty()) return;
        const std::size_t at = random_.below(lines.size());
        const std::size_t other = random_.below(lines.size());
        note(what + " " + std::to_string(at + 1) + (what == "swap lines" ? "," + std::to_string(other + 1) : ""));
        step(lines, at, other);
        text = joined(lines);
    }

    template <class Step>
    void onSections(std::string& text, const std::string& what, Step step) {
        Sections split = sectionsOf(text);
        if (split.sections.empty()) return;
        const std::size_t at = random_.below(split.sections.size());
        const std::size_t other = random_.below(split.sections.size());
        note(what + " " + std::to_string(at + 1) +
             (what == "swap sections" ? "," + std::to_string(other + 1) : ""));
        step(split.sections, at, other);
        text = textOf(split);
    }

    // A word of the text that passes the test, or none: a few random lines
    // are tried, then every line from a random one on, since a large
    // model has few lines of some kinds.
    template <class Test>
    bool pickWord(const std::vector<std::string>& lines, Test test, std::size_t& line, std::size_t& word) {
        auto pickIn = [&](std::size_t at) {
            const std::vector<std::string> words = wordsOf(lines[at]);
            std::vector<std::size_t> fitting;
            for (std::size_t w = 0; w < words.size(); ++w)
                if (test(words, w)) fitting.push_back(w);
            if (fitting.empty()) return false;
            line = at;
            word = random_.pick(fitting);
            return true;
        };
        if (lines.empty()) return false;
        for (int attempt = 0; attempt < 50; ++attempt)
            if (pickIn(random_.below(lines.size()))) return true;
        const std::size_t start = random_.below(lines.size());
        for (std::size_t step = 0; step < lines.size(); ++step)
            if (pickIn((start + step) % lines.size())) return true;
        return false;
    }

    void badNumber(std::string& text) {
        static const std::vector<std::string> bad = {"x",    "1e999", "nan", "inf", "-",     "1..5",
                                                     "1e",   "0x10",  "+3",  "-0",  "1e-999", "99999999999"};
        replaceWord(text, bad, isNumber, "number");
    }

    // An index of a polygon, an effect's vertex or an id.
    void badIndex(std::string& text) {
        static const std::vector<std::string> bad = {"0", "-1", "100000", "2147483648", "4", "3"};
        replaceWord(text, bad, isIndex, "index");
    }

    // A word that fits, picked in a line, becomes one of bad.
    void replaceWord(std::string& text, const std::vector<std::string>& bad, bool (*fits)(const std::string&),
                     const std::string& what) {
        std::vector<std::string> lines = linesOf(text);
        std::size_t line = 0, word = 0;
        if (!pickWord(lines, [fits](const auto& words, std::size_t w) { return fits(words[w]); }, line, word)) return;
        const std::string& replacement = random_.pick(bad);
        note(what + " " + replacement + " in line " + std::to_string(line + 1));
        lines[line] = withWord(lines[line], word, replacement);
        text = joined(lines);
    }

    void renamedReference(std::string& text) {
        static const std::vector<std::string> keys = {"BODY:", "PARENT_NAME:", "MATERIAL:", "SLIDER_NAME:",
                                                      "SLIDER_GROUP:", "VERTICES:", "NAME:"};
        static const std::vector<std::string> names = {"nobody", "body1", "body2_vertices", "mat0", "GLOBAL",
                                                       "face", "smile"};
        std::vector<std::string> lines = linesOf(text);
        std::size_t line = 0, word = 0;
        auto isReference = [](const std::vector<std::string>& words, std::size_t w) {
            if (w != 1 || words.size() != 2) return false;
            for (const std::string& key : keys)
                if (words[0] == key) return true;
            return false;
        };
        if (!pickWord(lines, isReference, line, word)) return;
        const std::string& name = random_.pick(names);
        note("reference " + name + " in line " + std::to_string(line + 1));
        lines[line] = withWord(lines[line], word, name);
        text = joined(lines);
    }

    // Moves a run of sections into a file of its own, which an INCLUDE
    // section in their place names; now and then with an id offset and a
    // suffix, gzipped, or naming a file that is not there.
    void include(std::string& text) {
        Sections split = sectionsOf(text);
        if (split.sections.empty()) return;
        const std::size_t from = random_.below(split.sections.size());
        const std::size_t to = from + 1 + random_.below(std::min<std::size_t>(split.sections.size() - from, 8));
        const std::string name = "inc" + std::to_string(files_.size()) + ".mdl";
        std::string included = "Kel Graphic Model File\nv2.00\n";
        for (std::size_t s = from; s < to; ++s) included += split.sections[s];
        std::string section = "INCLUDE {\n  FILE_NAME: ./" + name + "\n";
        if (random_.oneIn(3)) section += "  BODY_ID_OFFSET: " + std::to_string(random_.between(1, 40)) + "\n";
        if (random_.oneIn(3)) section += "  BODY_NAME_SUFFIX: _inc\n";
        section += "}\n";
        split.sections.erase(split.sections.begin() + static_cast<long>(from),
                             split.sections.begin() + static_cast<long>(to));
        // INCLUDE sections stand last in a file; now and then one stands
        // where its sections were, which the reader refuses.
        const bool inPlace = random_.oneIn(4);
        split.sections.insert(inPlace ? split.sections.begin() + static_cast<long>(from) : split.sections.end(),
                              section);
        text = textOf(split);
        const std::size_t kind = random_.below(8);
        note("sections " + std::to_string(from + 1) + "-" + std::to_string(to) + " into " + name +
             (inPlace ? " in place" : "") +
             (kind == 0 ? " (missing)" : kind == 1 ? " (gzipped)" : ""));
        if (kind == 0) return;
        files_.push_back({kind == 1 ? name + ".gz" : name, kind == 1 ? gzipped(included) : included});
    }

    Random& random_;
    std::vector<InputFile>& files_;
    std::string& log_;

public:
    // The text gzipped, as the gzip program writes it without a name or time.
    static std::string gzipped(const std::string& text) {
        TempDir dir;
        const std::string plain = dir.file("f");
        if (!writeFile(plain, text) || std::system(("gzip -n -q " + plain).c_str()) != 0)
            throw std::runtime_error("gzip failed");
        return readFile(plain + ".gz");
    }
};

// --- Cases ---------------------------------------------------------------------

// The three groups of cases; each group's tests run its own blocks.
enum class Group {
    Plain,        // text models and now and then a legacy one, no file-size limit
    SizeLimited,  // text models, plain target, a limit on the size of written files
    Legacy,       // a legacy model, with records its reader only notes, as the second model
    DamagedGzip,  // a damaged gzip file as the second model
};

struct Case {
    std::vector<InputFile> files;
    std::vector<std::string> args;
    std::string input;        // standard input
    long long sizeLimit = 0;  // bytes a written file may hold; 0: no limit
    std::string description;
    // The model whose read prints lines starting with noticeStart straight
    // to standard error, as it is named on the command line.
    std::string noticePath;
    std::string noticeStart;
};

// A model file of the case, perhaps damaged, perhaps gzipped; gives its
// index among the case's files.
std::size_t modelFile(Random& random, Case& c, const std::string& base, bool legacy, bool large, bool damaged,
                      bool mayNote) {
    std::string text = generatedModel(random, large);
    if (legacy) {
        text = legacyModel(text);
        // The legacy reader only notes a "V" record and goes on.
        if (mayNote && random.oneIn(2)) {
            std::vector<std::string> lines = linesOf(text);
            lines.insert(lines.begin() + static_cast<long>(2 + random.below(lines.size() - 1)), "V\n");
            text = joined(lines);
            c.description += " " + base + ": V record;";
            c.noticeStart = "Unsupported Obj type";
        }
    }
    if (damaged) {
        Damage damage(random, c.files, c.description);
        c.description += " " + base + ":";
        for (std::size_t steps = 1 + random.below(2); steps > 0; --steps) damage.apply(text);
    }
    std::string name = base;
    if (!legacy && random.oneIn(5)) {
        text = Damage::gzipped(text);
        name += ".gz";
        c.description += " " + base + " gzipped;";
    }
    c.files.push_back({name, text});
    return c.files.size() - 1;
}

Case makeCase(Group group, std::uint64_t number) {
    Random random(number * 0x2545f4914f6cdd1dULL + static_cast<std::uint64_t>(group) + 1);
    Case c;
    const bool legacyCase = group == Group::Legacy;
    // Convert, merge or meta model; a meta model reads no further model,
    // so the read notices' cases never write one.
    const std::size_t mode = group == Group::Plain ? random.below(3) : random.oneIn(4) ? 0 : 1;
    const int models = mode == 0 ? 1 : static_cast<int>(random.between(2, 3));
    // Most cases damage one model or none, so that most runs get as far as
    // merging or writing, and a failure in a later model is as likely as
    // one in the first.
    const std::size_t damage = random.below(20);
    const int damagedModel = damage < 8 ? -1 : damage < 17 ? static_cast<int>(random.below(models)) : models;
    std::vector<std::string> paths;
    std::vector<std::size_t> modelFiles;
    for (int m = 0; m < models; ++m) {
        const std::string base = std::string(1, static_cast<char>('a' + m)) + ".mdl";
        // The legacy model stands second, after a text model, where its
        // reader runs while the first model is read (or alone, to convert).
        const bool legacy = (legacyCase && m == 1 - (mode == 0)) || (group == Group::Plain && random.oneIn(8));
        const bool large = random.oneIn(group == Group::SizeLimited ? 3 : 12);
        const bool damaged = damagedModel == m || (damagedModel == models && !random.oneIn(3));
        modelFiles.push_back(modelFile(random, c, base, legacy, large, damaged, legacyCase));
        // Mostly the file's own name; else the name without ".gz", whose
        // compressed variant the reader finds.
        paths.push_back(random.oneIn(4) ? "./" + base : "./" + c.files[modelFiles.back()].name);
    }
    if (group == Group::DamagedGzip) {
        // A gzip file cut short or with a byte changed, as the second model.
        InputFile& second = c.files[modelFiles[models > 1 ? 1 : 0]];
        const bool zipped = second.name.size() > 3 && second.name.compare(second.name.size() - 3, 3, ".gz") == 0;
        std::string gz = zipped ? second.bytes : Damage::gzipped(second.bytes);
        if (random.oneIn(2)) {
            gz.resize(gz.size() / 2);
        } else {
            gz[gz.size() / 2] = static_cast<char>(gz[gz.size() / 2] ^ 0x55);
        }
        second = {zipped ? second.name : second.name + ".gz", gz};
        c.description += " damaged gzip " + second.name + ";";
        paths[models > 1 ? 1 : 0] = "./" + second.name;
        c.noticeStart = "gzip:";
    }
    if (!c.noticeStart.empty() && c.noticePath.empty()) c.noticePath = paths[models > 1 ? 1 : 0];
    if (mode == 2) c.args.push_back("-i");
    c.args.push_back(paths[0]);
    for (std::size_t m = 1; m < paths.size(); ++m) {
        c.args.push_back(paths[m]);
        c.args.push_back(std::to_string(random.between(-5, 300)));
        c.args.push_back(random.oneIn(40) ? "_bad{" : "_" + std::string(1, static_cast<char>('a' + m)));
    }
    std::string target = "./out.mdl";
    if (group != Group::SizeLimited && random.oneIn(6)) target += ".gz";
    c.args.push_back(target);
    if (random.oneIn(8)) {
        c.files.push_back({target.substr(2), "an older output\n"});
        c.input = random.oneIn(3) ? "n\n" : "y\n";
    }
    if (group == Group::SizeLimited) {
        long long total = 0;
        for (const InputFile& file : c.files) total += static_cast<long long>(file.bytes.size());
        c.sizeLimit = 1 + random.between(0, 2 * total);
    }
    std::string line = "figmerge";
    for (const std::string& arg : c.args) line += " " + arg;
    if (!c.input.empty()) line = "echo " + c.input.substr(0, 1) + " | " + line;
    if (c.sizeLimit) line = "(files of at most " + std::to_string(c.sizeLimit) + " bytes) " + line;
    c.description = line + ";" + c.description;
    return c;
}

// --- Running the program -------------------------------------------------------

// What a run gave: its status, its two output streams and every file of
// the sandbox afterwards.
struct Outcome {
    int status = -1;  // -1: it did not exit normally
    std::string out;
    std::string err;
    std::map<std::string, std::string> files;
};

std::map<std::string, std::string> filesIn(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), dir).string()] = readFile(entry.path().string());
    }
    return files;
}

// Puts the sandbox's files back as they were before a run.
void restore(const std::string& dir, const std::map<std::string, std::string>& files) {
    for (const auto& [name, bytes] : filesIn(dir)) {
        const auto kept = files.find(name);
        if (kept == files.end()) std::filesystem::remove(dir + "/" + name);
    }
    for (const auto& [name, bytes] : files)
        if (!writeFile(dir + "/" + name, bytes)) throw std::runtime_error("cannot restore " + name);
}

// Runs figmerge in the sandbox with the data directory pointed into it,
// standard input from inputFile, standard output and standard error into
// pipes (which the file-size limit does not touch). A run that takes
// longer than a minute is ended and reported.
Outcome runFigmerge(const FigmergeSandbox& sandbox, const Case& c, const std::string& inputFile) {
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    FigmergeSandbox::RunStreams streams;
    streams.inputPath = inputFile;
    streams.outputFd = outPipe[1];
    streams.errorFd = errPipe[1];
    pid_t pid = 0;
    {
        std::optional<FileSizeLimit> limit;
        if (c.sizeLimit > 0) limit.emplace(static_cast<rlim_t>(c.sizeLimit));
        pid = sandbox.spawn(c.args, streams);
    }
    close(outPipe[1]);
    close(errPipe[1]);

    Outcome outcome;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pollfd ends[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* texts[2] = {&outcome.out, &outcome.err};
    int open = 2;
    bool timedOut = false;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        if (poll(ends, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (ends[i].fd < 0 || !(ends[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char block[65536];
            const ssize_t got = read(ends[i].fd, block, sizeof block);
            if (got > 0) {
                texts[i]->append(block, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(ends[i].fd);
                ends[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& end : ends)
        if (end.fd >= 0) close(end.fd);
    int wstatus = 0;
    if (waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) outcome.status = WEXITSTATUS(wstatus);
    if (timedOut) outcome.err += "\n[the run took more than a minute and was ended]\n";
    outcome.files = filesIn(sandbox.path());
    return outcome;
}

// The reasons that what a successful run wrote does not read back: the
// model (or, for a meta model, its own sections) read in this process.
std::string readBackFailure(const Case& c, const FigmergeSandbox& sandbox, const Outcome& outcome) {
    const std::string target = c.args.back().substr(2);
    if (outcome.status != 0 || !outcome.files.count(target)) return "";
    ktGlobalMessages.clear();
    const std::string path = sandbox.file(target);
    if (c.args.front() == "-i") {
        KaModelData meta;
        meta.readFile(path.c_str(), false);
    } else {
        KaModel model;
        model.readFile(path.c_str());
    }
    std::string failure;
    if (ktErrorPending()) {
        KtStr text;
        ktMessageText(text, ktGlobalMessages.head());
        failure = std::string("the output does not read back: ") + text.c_str();
    }
    ktGlobalMessages.clear();
    return failure;
}

// Whether a read's own output stands out of its place: each of its lines
// must follow its model's "Reading '...'..." (right after it, or after a
// line end), or another of its lines; none may stand anywhere else, before
// the progress line or under another model's.
std::string misplacedNotice(const Case& c, const std::string& err) {
    if (c.noticeStart.empty()) return "";
    const std::string reading = "Reading '" + c.noticePath + "'...";
    for (std::size_t at = err.find(c.noticeStart); at != std::string::npos; at = err.find(c.noticeStart, at + 1)) {
        const std::size_t progress = err.rfind(reading, at);
        bool placed = progress != std::string::npos;
        if (placed) {
            // Between the progress line and this one: only its own lines
            // and blank ones (gzip starts each of its messages on a line
            // of its own).
            const std::vector<std::string> lines = linesOf(err.substr(progress + reading.size(),
                                                                       at - progress - reading.size()));
            for (std::size_t l = 0; l < lines.size() && placed; ++l)
                placed = lines[l] == "\n" || lines[l].rfind(c.noticeStart, 0) == 0;
        }
        if (!placed)
            return "\"" + c.noticeStart + "...\" stands away from \"" + reading + "\" in:\n" + err;
    }
    return "";
}

// Keeps the inputs of a failing case, and in case.txt its command line and
// damage, when that is asked for.
void keepCase(const FigmergeSandbox& sandbox, std::uint64_t number, Group group, const std::string& what) {
    const char* keep = std::getenv("FIGMERGE_CORES_FUZZ_KEEP");
    if (!keep || !*keep) return;
    const std::string dir = std::string(keep) + "/case-" + std::to_string(static_cast<int>(group)) + "-" +
                            std::to_string(number);
    std::filesystem::create_directories(dir);
    std::filesystem::copy(sandbox.path(), dir,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    writeFile(dir + "/case.txt", what + "\n");
}

std::uint64_t environmentNumber(const char* name, std::uint64_t otherwise) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 10) : otherwise;
}

// Runs one case on one core, then on every core (repeats times), and
// reports each difference and each broken rule; returns whether there was
// none.
bool runCase(Group group, std::uint64_t number, int repeats) {
    const Case c = makeCase(group, number);
    FigmergeSandbox sandbox;
    TempDir inputDir;
    const std::string inputFile = inputDir.file("stdin");
    if (!writeFile(inputFile, c.input)) throw std::runtime_error("cannot write the standard input");
    for (const InputFile& file : c.files)
        if (!writeFile(sandbox.file(file.name), file.bytes)) throw std::runtime_error("cannot write " + file.name);
    const std::map<std::string, std::string> before = filesIn(sandbox.path());

    Outcome oneCore;
    {
        const OneCore narrowed;
        oneCore = runFigmerge(sandbox, c, inputFile);
    }
    const std::string what = "case " + std::to_string(number) + ": " + c.description;
    bool same = true;
    if (oneCore.status != 0 && oneCore.status != 1) {
        ADD_FAILURE() << what << "\nthe one-core run ended with status " << oneCore.status << "\n" << oneCore.err;
        same = false;
    }
    const std::string target = c.args.back().substr(2);
    for (const auto& [name, bytes] : oneCore.files) {
        if (!before.count(name) && !(name == target && oneCore.status == 0)) {
            ADD_FAILURE() << what << "\nthe one-core run left " << name << " (status " << oneCore.status << ")";
            same = false;
        }
    }
    const std::string misplaced = misplacedNotice(c, oneCore.err);
    if (!misplaced.empty()) {
        ADD_FAILURE() << what << "\non one core, " << misplaced;
        same = false;
    }
    const std::string unreadable = readBackFailure(c, sandbox, oneCore);
    if (!unreadable.empty()) {
        ADD_FAILURE() << what << "\n" << unreadable;
        same = false;
    }
    for (int run = 0; run < repeats; ++run) {
        restore(sandbox.path(), before);
        const Outcome everyCore = runFigmerge(sandbox, c, inputFile);
        std::string differences;
        if (everyCore.status != oneCore.status)
            differences += "status " + std::to_string(everyCore.status) + " against " +
                           std::to_string(oneCore.status) + "\n";
        if (everyCore.out != oneCore.out)
            differences += "standard output:\n" + everyCore.out + "against one core's:\n" + oneCore.out;
        if (everyCore.err != oneCore.err)
            differences += "standard error:\n" + everyCore.err + "against one core's:\n" + oneCore.err;
        if (everyCore.files != oneCore.files) differences += "the files left differ\n";
        const std::string misplacedThere = misplacedNotice(c, everyCore.err);
        if (!misplacedThere.empty() && misplaced.empty()) differences += misplacedThere;
        if (!differences.empty()) {
            ADD_FAILURE() << what << "\nevery core gave (run " << run + 1 << "):\n" << differences;
            same = false;
            break;
        }
    }
    if (!same) {
        restore(sandbox.path(), before);
        keepCase(sandbox, number, group, what);
    }
    return same;
}

// The cases of one block: FIGMERGE_CORES_FUZZ_CASES of them (or the
// group's own count), numbered from FIGMERGE_CORES_FUZZ_FIRST on.
void runBlock(Group group, int block, std::uint64_t cases, int repeats) {
    const std::uint64_t perBlock = environmentNumber("FIGMERGE_CORES_FUZZ_CASES", cases);
    const std::uint64_t first = environmentNumber("FIGMERGE_CORES_FUZZ_FIRST", 0) +
                                static_cast<std::uint64_t>(block) * perBlock;
    int failing = 0;
    for (std::uint64_t number = first; number < first + perBlock; ++number)
        if (!runCase(group, number, repeats)) ++failing;
    if (failing > 0)
        std::cerr << failing << " of " << perBlock << " cases from " << first
                  << " failed; run one again with FIGMERGE_CORES_FUZZ_FIRST=<case> FIGMERGE_CORES_FUZZ_CASES=1"
                  << " and block 0 of its test\n";
}

class FigmergeCoresFuzz : public testing::TestWithParam<int> {};

// Models, damaged or not, converted, merged and written as meta models.
TEST_P(FigmergeCoresFuzz, PlainRunsGiveWhatOneCoreGives) { runBlock(Group::Plain, GetParam(), 16, 1); }

// A write that fails part way, at a random size, with plain targets: the
// messages of a failed write are those of one core.
TEST_P(FigmergeCoresFuzz, SizeLimitedRunsGiveWhatOneCoreGives) { runBlock(Group::SizeLimited, GetParam(), 8, 1); }

// What a reader or a decompressor prints to standard error stands under its
// own model's progress line, on one core and on several: a legacy model's
// noted records, and a damaged gzip input's complaints, the model second
// (or alone, to convert), each case run on every core twice.
TEST_P(FigmergeCoresFuzz, LegacyReadNoticesStandUnderTheirModel) { runBlock(Group::Legacy, GetParam(), 8, 2); }

TEST_P(FigmergeCoresFuzz, DecompressorOutputStandsUnderItsModel) { runBlock(Group::DamagedGzip, GetParam(), 8, 2); }

INSTANTIATE_TEST_SUITE_P(Blocks, FigmergeCoresFuzz, testing::Range(0, 8));

}  // namespace
