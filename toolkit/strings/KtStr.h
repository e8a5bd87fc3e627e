// KtStr, the string of every interface of the toolkit: a small handle onto a
// reference-counted representation (KtStrRep) that copies share, with its own
// start offset so that dropping text from the front moves an index instead of
// copying. The null string (no representation) means that a value is absent
// and is distinct from the empty string "".
//
// Threads: the count of handles in a representation is a plain int, not an
// atomic one. Reading strings from several threads at once is safe, also
// through handles that share one representation: the const members write
// nothing. Copying, assigning, changing or destroying handles of one
// representation on two threads at once is not, since each of these may
// write the count. A string for another thread's work, while its own thread
// goes on copying the original, is made from the characters
// (KtStr(const char*, int)), so that it shares nothing.
#pragma once

#include <iosfwd>

template <class T> class KtDArray;
class KtAbstractEnv;

// The shared representation behind KtStr: the characters with their
// terminating zero byte at index size - 1, and the number of handles sharing
// them. Only KtStr uses it.
//
// The block behind the buffer keeps spare room at its end, so appends grow it
// geometrically, and may start before the buffer, so dropping text from the
// front of a sole-owned string costs no copying. Neither is visible through
// the accessors. A sparse array is given back once the text is under a
// quarter of it.
class KtStrRep {
public:
    // An empty representation without a buffer; setText fills it.
    KtStrRep() = default;
    // A copy of the C string; refCount 0 until a handle adopts it.
    explicit KtStrRep(const char* text);
    // The first n characters and a terminating zero byte; size n + 1.
    KtStrRep(const char* text, int n);
    // A copy of the other's whole buffer text, from its start.
    KtStrRep(const KtStrRep& other);
    KtStrRep& operator=(const KtStrRep&) = delete;
    ~KtStrRep();

    // Fills an empty representation with a copy of the C string.
    void setText(const char* text);
    // Frees the buffer, then setText.
    void assign(const char* text);

    char* buffer() const { return buffer_; }
    int refCount() const { return refCount_; }
    long size() const { return size_; }
    long length() const { return size_ - 1; }

    void addRef() { ++refCount_; }
    // Decrements the count; never frees (the last handle deletes the object).
    void release() { --refCount_; }

    // Sets size; the first size - 1 bytes from the buffer's start are kept
    // (as many as fit) and the byte at the new end is zero afterwards.
    void resize(long newSize);
    void grow(long n) { resize(size_ + n); }
    // Cuts the buffer's text at pos.
    void truncate(long pos);
    // resize(size + n) with a zero byte at the new end; n may be negative.
    void extend(long n);

private:
    friend class KtStr;
    // Drops the first n bytes of the buffer without copying: the buffer starts
    // n bytes later and size shrinks by n.
    void dropFront(long n);
    // Whether p lies in the allocated array, before the buffer included.
    bool holds(const char* p) const;
    void reallocate(long newSize, long newCapacity);
    // Moves the text into a smaller array once it uses less than a quarter
    // of a large one, so a string that was long does not keep its peak size.
    void shrinkIfSparse();

    char* buffer_ = nullptr;
    long size_ = 0;
    int refCount_ = 0;
    char* block_ = nullptr;  // start of the allocated array (buffer_ lies in it)
    long capacity_ = 0;      // bytes of the allocated array
};

class KtStr {
public:
    // A position in a string, taken and returned by the position-based
    // insert and erase.
    struct iterator {
        KtStr* str = nullptr;
        int index = 0;
    };

    // The null string.
    KtStr() = default;
    // A copy of the C string; a null pointer gives the null string.
    KtStr(const char* text);
    // The first n characters (none of them a zero byte); a null pointer gives
    // the null string.
    KtStr(const char* text, int n);
    // Copies share the representation.
    KtStr(const KtStr& other);
    KtStr(KtStr&& other) noexcept;
    ~KtStr();

    // A null pointer makes the string null; a pointer into the string's own
    // buffer whose text runs to the buffer's end only moves the offset;
    // anything else is copied into a fresh representation.
    KtStr& operator=(const char* text);
    KtStr& operator=(const KtStr& other);
    KtStr& operator=(KtStr&& other) noexcept;

    // --- Basic accessors ------------------------------------------------
    [[nodiscard]] bool isNull() const { return rep_ == nullptr; }
    [[nodiscard]] KtStrRep* rep() const { return rep_; }
    // The string must not be null (this holds for every member below that
    // does not say otherwise).
    [[nodiscard]] long length() const { return rep_->size() - offset_ - 1; }
    // length + 1: the bytes needed to copy the text with its zero byte.
    [[nodiscard]] int size() const { return static_cast<int>(length() + 1); }
    [[nodiscard]] bool isValidIndex(int i) const { return i >= 0 && i < length(); }
    // Stays valid until the string or a sharer of its representation is next
    // written or released.
    [[nodiscard]] const char* c_str() const { return rep_->buffer() + offset_; }
    // Null for the null string; aborts the process when the text holds a
    // zero byte before its end.
    [[nodiscard]] const char* strictCStr() const;
    // A copy of the text in a new char array; the caller frees it with delete[].
    [[nodiscard]] char* newCString() const;
    // Points at character i for reading or writing; unshares first.
    [[nodiscard]] char* charAt(int i) {
        if (rep_->refCount() > 1) unshare();
        return rep_->buffer() + offset_ + i;
    }
    // Gives this handle a private copy of its own text; called only when the
    // representation is shared.
    void unshare();

    // --- Editing ---------------------------------------------------------
    // Removes n characters at pos (0 <= pos, 0 <= n, pos + n <= length). At
    // the front of a shared string, or while less than half of the buffer is
    // skipped, only the offset moves.
    KtStr& erase(int pos, int n);
    iterator erase(iterator at);
    iterator erase(iterator first, iterator last);
    KtStr& setChar(int i, char c);
    // Inserts the n characters at s before pos (0 <= pos <= length); s may
    // point into the string's own text.
    KtStr& insert(int pos, const char* s, int n);
    KtStr& insert(int pos, const char* s);
    iterator insert(iterator at, char c);
    KtStr& append(const char* s);
    KtStr& appendFormat(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // Appends s cut or padded with blanks to exactly width characters.
    KtStr& appendPadded(const char* s, int width);
    // Replaces the whole content, also of a null string, by the formatted text
    // (at most 1023 characters).
    KtStr& format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    KtStr& replace(int pos, int n, const char* s);
    KtStr& replaceFirst(const char* pattern, const char* s);
    // Replaces every occurrence of the (non-empty) pattern; the inserted text
    // is never searched again.
    KtStr& replaceAll(const char* pattern, const char* s);
    KtStr& removeFirst(const char* s);
    KtStr& padLeft(int n, char fill);
    KtStr& padRight(int n, char fill);
    // Pads with blanks or cuts to exactly n characters (n >= 0).
    KtStr& setLength(int n);
    // Cuts the text to n characters without unsharing; the caller unshares.
    void truncate(int n);
    // With keepLineBreaks, '\r' and '\n' end the removal.
    KtStr& trimLeft(bool keepLineBreaks = false);
    KtStr& trimRight();
    KtStr& removeWhitespace();
    // Removes the white space that all non-empty lines have in common at
    // their start; accepts the null string (which becomes "").
    KtStr& dedent();
    KtStr& toUpper();
    KtStr& toLower();

    // --- Searching -------------------------------------------------------
    bool find(const char* pattern, int* pos) const;
    // Finds the zero character at position length.
    bool findChar(char c, int* pos) const;
    bool findNthChar(char c, int n, int* pos) const;
    bool findLastChar(char c, int* pos) const;
    // The position of the last c, or 2147483647 when there is none.
    [[nodiscard]] int lastIndexOf(char c) const;
    [[nodiscard]] int countChar(char c) const;
    // The other string must not be null.
    [[nodiscard]] bool endsWith(const KtStr& other) const;

    // --- Pieces (new strings; the source stays unchanged) ----------------
    // The first n characters, padded with blanks to n when the text is shorter.
    [[nodiscard]] KtStr left(int n) const;
    // The last n characters (0 <= n <= length), sharing the representation;
    // "" for n <= 0, also of the null string.
    [[nodiscard]] KtStr right(int n) const;
    [[nodiscard]] KtStr dropFirst(int n) const;
    [[nodiscard]] KtStr dropLast(int n) const;
    // The n characters at pos, padded with blanks when fewer remain; a copy
    // of the whole string for n <= 0.
    [[nodiscard]] KtStr mid(int pos, int n) const;
    // At most n characters at pos (0 <= pos <= length, n >= 0).
    [[nodiscard]] KtStr substr(int pos, int n) const;
    [[nodiscard]] KtStr erased(int pos, int n) const;
    // The first run of characters not in delims after any leading delimiters;
    // start is null when only delimiters remain.
    void tokenBounds(const char* delims, const char*& start, const char*& end) const;
    // The first token; null when the string is null or holds no token.
    [[nodiscard]] KtStr firstToken(const char* delims) const;
    // The first token, removed from the string together with the delimiter
    // after it; the string becomes null when the token ends its text.
    [[nodiscard]] KtStr popToken(const char* delims);
    // The first line without its '\n', removed from the string; the last
    // line leaves the string null.
    [[nodiscard]] KtStr popLine();
    // The fields between occurrences of c; empty fields are "" (never null).
    [[nodiscard]] KtDArray<KtStr> split(char c) const;
    [[nodiscard]] KtDArray<KtStr> splitLines() const;

    // --- Comparing -------------------------------------------------------
    // A null string equals only a null string or a null pointer.
    bool operator==(const char* s) const;
    bool operator==(const KtStr& other) const;
    bool operator!=(const char* s) const { return !(*this == s); }
    bool operator!=(const KtStr& other) const { return !(*this == other); }
    // Both operands must be non-null.
    bool operator<(const char* s) const;
    bool operator<(const KtStr& other) const;
    bool operator<=(const char* s) const;
    bool operator<=(const KtStr& other) const;
    bool operator>(const char* s) const;
    bool operator>(const KtStr& other) const;
    bool operator>=(const char* s) const;
    bool operator>=(const KtStr& other) const;
    [[nodiscard]] int compare(const char* s) const;
    [[nodiscard]] int compareN(const char* s, int n) const;
    // 0 when the text begins with s.
    [[nodiscard]] int comparePrefix(const char* s) const;
    [[nodiscard]] int compareNoCaseN(const char* s, int n) const;
    [[nodiscard]] int comparePrefixNoCase(const char* s) const;
    // 0 when the texts are equal ignoring case.
    [[nodiscard]] int compareNoCase(const char* s) const;
    // Compares by the collation of the process locale, set up on first use.
    [[nodiscard]] int collate(const char* s) const;

    // --- Converting (the whole text; the output is written even on failure)
    bool toLong(long* out) const;
    bool toInt(int* out) const;
    bool toHexInt(int* out) const;
    bool toDouble(double* out, bool allowNonFinite = false) const;
    bool toFloat(float* out, bool allowNonFinite = false) const;
    // "1", "TRUE", "ON", "YES" and "0", "FALSE", "OFF", "NO" (any case);
    // anything else returns false and leaves out unchanged.
    bool toBool(bool* out) const;

    // --- Keyword syntax (defined with the keyword reader in toolkit/syntax)
    // Removes everything up to and including the first '\n'; without one
    // the string becomes "".
    KtStr& dropLine();
    // trimLeft(keepLineBreaks); then, with skipComments, while the text
    // starts with '#': dropLine and trim again.
    KtStr& skipBlanksAndComments(bool skipComments, bool keepLineBreaks = false);
    // The length of the identifier at the front: a letter or '_', then
    // letters, '_' and digits 0-9; 0 when the text does not start with one
    // (defined with the value readers in toolkit/syntax).
    [[nodiscard]] int identifierLength() const;

    // --- Variable references and numbers in names -----------------------
    // A variable reference is '$' and the name after it: every character up
    // to the first '/', blank, tab, form feed or line feed, or the end. The
    // forms without an environment read the process environment.

    // Replaces every reference to a variable that env defines by its value,
    // in place; references inside an inserted value are expanded in turn, down
    // to a fixed depth, so a value that refers back to itself ends with the
    // reference left as it is. With stripSlashes every '/' at the end of a
    // value goes before it is inserted. A reference to an undefined variable
    // stays unchanged.
    KtStr& expandVars(bool stripSlashes, KtAbstractEnv& env);
    // expandVars keeping the values' trailing '/'.
    KtStr& expandEnvVars(KtAbstractEnv& env);
    KtStr& expandEnvVars();
    // expandVars removing the values' trailing '/': the form for stored paths.
    KtStr& expandPathVars(KtAbstractEnv& env);
    KtStr& expandPathVars();
    // Writes a path that lies in the directory the variable names (its value
    // without trailing '/') as '$' + varName, followed by '/' and the rest of
    // the path when there is one. Only a whole directory matches: with the
    // value '/data/ws', '/data/ws/x' and '/data/ws' are rewritten but
    // '/data/ws2/x' is not, and a relative path never is when the value is
    // the root. True when the path was rewritten; false, with the path
    // unchanged, when the variable is undefined or the path lies elsewhere.
    bool makeRelativeToVar(const KtStr& varName, KtAbstractEnv& env);
    bool makeRelativeToVar(const KtStr& varName);
    // The number of '/' characters at the end of the text.
    [[nodiscard]] int countTrailingSlashes() const;
    // True with the position of the first character '0' to '9' in pos;
    // false when there is none.
    bool findFirstDigit(int* pos) const;
    // Reads the decimal number at the start of the text as strtol does
    // (leading white space and a sign allowed); value receives its low 32
    // bits and used the number of characters read (0 when there is no
    // number). False when the number is out of the range of long.
    bool parseLeadingInt(int* value, int& used) const;
    // This string becomes name without its trailing digits, and number the
    // value of those digits (INT_MAX when it is larger), or 1 when name ends
    // in no digit.
    void splitTrailingNumber(int* number, const KtStr& name);

    // --- Stream input and output -----------------------------------------
    // Writes the text, no line end.
    std::ostream& print(std::ostream& out) const;
    // The next line of the stream without its line end ('\n', "\r\n" or a
    // lone '\r') and without its zero bytes, or null at the end of input.
    void readLine(std::istream& in);
    // Reads like the stream's get into an n-byte buffer, stopping before
    // delim; the string becomes the characters read ("" when none).
    void get(std::istream& in, int n, char delim = '\n');
    // Reads one word after skipping white space; at the end of input the
    // string is "" and the stream failed.
    std::istream& read(std::istream& in);

private:
    // Replaces the content by n characters, reusing a sole-owned buffer.
    void setText(const char* text, long n);
    void releaseRep();
    // Whether p points into this string's buffer (its zero byte included).
    bool pointsIntoBuffer(const char* p) const;
    // Whether p points into the storage behind the buffer, which a write may
    // move or free; text from there is copied first.
    bool pointsIntoStorage(const char* p) const;

    KtStrRep* rep_ = nullptr;
    long offset_ = 0;
};

std::istream& operator>>(std::istream& in, KtStr& s);

// Concatenation: the result always has a fresh representation of its own.
// Neither operand may be null.
KtStr operator+(const KtStr& a, const char* b);
KtStr operator+(const KtStr& a, const KtStr& b);
KtStr operator+(const char* a, const KtStr& b);

bool operator==(const char* s, const KtStr& str);
bool operator!=(const char* s, const KtStr& str);
bool operator<(const char* s, const KtStr& str);
bool operator<=(const char* s, const KtStr& str);
bool operator>(const char* s, const KtStr& str);
bool operator>=(const char* s, const KtStr& str);
