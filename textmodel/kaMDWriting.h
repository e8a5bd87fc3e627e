// The pieces every writer of a keyword text model file is made of: numbers in
// the file's one number form, names, and entry lines. Floats appear as an
// output stream in its default state writes them (general notation, six
// significant digits, no trailing zeros: 1 for 1.0, 0.25, 1.23457e+06), and
// integers in decimal; both are formatted without consulting any locale, so
// the bulk of a large model is written without a locale look-up per number.
#pragma once

#include "toolkit/strings/KtStr.h"

#include <memory>
#include <ostream>

// Room enough for the text of any number these functions format.
inline constexpr int kaMDNumberTextSize = 32;

// Formats value into out (kaMDNumberTextSize bytes) exactly as "%.6g" in the
// "C" locale does, and returns the end of the text; no zero byte is written.
char* kaMDFormatFloat(char* out, float value);
// Formats value in decimal into out (kaMDNumberTextSize bytes) and returns the
// end of the text; no zero byte is written.
char* kaMDFormatInt(char* out, long long value);

// Write one number in the forms above; the stream's own format settings play
// no part.
void kaMDWriteFloat(std::ostream& out, float value);
void kaMDWriteInt(std::ostream& out, long long value);
// Writes the values separated by one blank.
void kaMDWriteFloats(std::ostream& out, const float* values, int count);

// Gathers the text of a long list (coordinates, index lists) in a block of
// its own and hands it to the stream in large writes: when the block is
// full, on flush and when the writer goes. A failed stream shows in failed()
// from the write that failed on; what is gathered after it is dropped. The
// block is on the heap, not on the stack of the writer's thread, so that a
// thread with a small stack (a run under "ulimit -s 80") writes it too.
//
//     KaMDBlockWriter block(out);
//     for (const KtPoint& point : points) {
//         char* p = block.room(kaMDLineRoom);
//         ... format into p, moving it on
//         block.advance(p);
//         if (block.failed()) break;
//     }
//     block.flush();
class KaMDBlockWriter {
public:
    static constexpr int kBlockSize = 64 * 1024;

    explicit KaMDBlockWriter(std::ostream& out)
        : out_(out), block_(std::make_unique_for_overwrite<char[]>(kBlockSize)), end_(block_.get()) {}
    ~KaMDBlockWriter() { flush(); }
    KaMDBlockWriter(const KaMDBlockWriter&) = delete;
    KaMDBlockWriter& operator=(const KaMDBlockWriter&) = delete;

    // The write position, with room for at least n bytes (at most
    // kBlockSize) after it; the gathered text goes out first when needed.
    [[nodiscard]] char* room(int n) {
        if (kBlockSize - (end_ - block_.get()) < n) flush();
        return end_;
    }
    // Takes the text from the write position up to end.
    void advance(char* end) { end_ = end; }
    // Gathers n bytes of text.
    void put(const char* text, int n);
    // Hands the gathered text to the stream.
    void flush();
    [[nodiscard]] bool failed() const { return out_.fail(); }

private:
    std::ostream& out_;
    std::unique_ptr<char[]> block_;
    char* end_;
};

// Room enough for one line of at most six numbers with its indentation.
inline constexpr int kaMDLineRoom = 16 + 6 * (kaMDNumberTextSize + 1);

// Writes the text of a name; a null name is written as the empty text.
void kaMDWriteText(std::ostream& out, const KtStr& text);
void kaMDWriteText(std::ostream& out, const char* text);

// Writes an entry line whose value the keyword reader takes back: prefix
// (its indentation, the tag, ':' and one blank), the value (a null value as
// the empty text) and a line feed. A line break of the value is written as a
// backslash before it, and a value ending in a backslash is followed by a
// backslash and an empty line, so that the value's own backslashes join
// nothing.
void kaMDWriteEntry(std::ostream& out, const char* prefix, const KtStr& value);

// Writes a line whose name the block cursor parser takes back: prefix (the
// indentation, and for an entry the key, ':' and one blank), the name (a
// null name as the empty text) and a line feed. A name ending in a
// backslash gets a blank after it, so that the backslash joins no line.
void kaMDWriteNameEntry(std::ostream& out, const char* prefix, const KtStr& name);

// A stored path as it is written: a path in the data directory names that
// directory through the data-directory variable ("$VARDO_DATA_DIR/model/a"),
// so the file stays good when the data directory moves. A null path stays
// null.
[[nodiscard]] KtStr kaMDStoredPath(const KtStr& path);
