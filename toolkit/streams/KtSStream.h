// String streams: KtOSStream formats into a growable heap buffer and hands the
// text out as a zero-terminated C string; KtISStream reads a caller's
// zero-terminated text in place. KtSStreamBuf is the stream buffer behind both.
// Both streams use the classic "C" locale, so numbers read and print the same
// whatever locale the process runs in.
#pragma once

#include <istream>
#include <ostream>
#include <streambuf>

// The stream buffer of the string streams. As an output buffer it owns a block
// from malloc holding the text written so far (from the block's start to the
// put position); as an input buffer it owns nothing and reads a borrowed text.
// Positioning is not supported: seek requests fail.
class KtSStreamBuf : public std::streambuf {
public:
    KtSStreamBuf() = default;
    ~KtSStreamBuf() override;
    KtSStreamBuf(const KtSStreamBuf&) = delete;
    KtSStreamBuf& operator=(const KtSStreamBuf&) = delete;

    // Makes this an output buffer: a fresh block of 1024 bytes as the put
    // area. If malloc fails the buffer stays without a block; the first write
    // then aborts the process.
    void startOutput();

    // Makes this an input buffer over text, read in place up to its zero
    // byte. The text must outlive the buffer; a null pointer reads as "".
    void startInput(const char* text);

    // Grows the block (by 1024 bytes at first, by its own size later) and
    // stores c after the text unless it is end-of-file. Aborts the process
    // when the block cannot grow, so it only ever returns true.
    bool enlarge(int_type c);

    // Reallocates the block to capacity() bytes, keeping the put area's
    // offsets. Aborts the process when realloc fails.
    void resize();

    // Replaces the output text with a copy of text; later writes append to
    // it. Does nothing for a buffer without a block.
    void setText(const char* text);

    // Writes "Buffer is '", the put area written so far and "'\n" to the
    // standard error stream, for debugging.
    void dump() const;

    // The text written so far, zero-terminated (the block grows when the
    // terminator does not fit). The put position does not move, so later
    // writes overwrite the terminator and continue the text.
    const char* text();

    // The block (null for an input buffer) and its size in bytes.
    const char* buffer() const { return buffer_; }
    int capacity() const { return capacity_; }

protected:
    int sync() override;
    int_type underflow() override;
    int_type overflow(int_type c) override;

private:
    char* buffer_ = nullptr;
    int capacity_ = 0;
};

// The common base of the string streams: the stream base they share and the
// buffer attached to it.
class KtSStreamBase : public virtual std::basic_ios<char> {
public:
    ~KtSStreamBase() override = default;

    KtSStreamBuf* rdbuf() { return &streamBuf_; }

protected:
    KtSStreamBase() = default;

    KtSStreamBuf streamBuf_;
};

// An output stream into a growable buffer of 1024 bytes at first. Typical
// use: construct on the stack, write the pieces, pass text() on (a message
// list copies it), let the stream go.
class KtOSStream : public KtSStreamBase, public std::ostream {
public:
    KtOSStream();
    ~KtOSStream() override = default;

    using KtSStreamBase::rdbuf;

    // The zero-terminated text written so far; valid until the next write or
    // the stream's destruction.
    const char* text() { return streamBuf_.text(); }
};

// An input stream that reads a caller's zero-terminated text in place; it
// sees end-of-file exactly at the terminating zero byte.
class KtISStream : public KtSStreamBase, public std::istream {
public:
    // text must stay valid, unchanged, for the life of the stream.
    explicit KtISStream(const char* text);
    ~KtISStream() override = default;

    using KtSStreamBase::rdbuf;
};
