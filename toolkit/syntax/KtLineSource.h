// KtLineSource, the character source of the block reader: it looks at a
// stream's text in place, in the blocks its stream buffer reads, so that the
// reader can take whole runs of characters at once and copy them only where
// they go. It consumes no more of the stream than the characters it has been
// moved past, so the stream goes on exactly after what the reader used. It
// can also record what it is moved past, for a reader that only finds where
// a block ends and leaves the block's text to be collected later.
#pragma once

#include <cstddef>
#include <istream>
#include <streambuf>

class KtLineSource {
public:
    // Reads from in, starting at its current position; a stream that is not
    // good reads as empty.
    explicit KtLineSource(std::istream& in);
    // Hands the characters moved past over to the stream as consumed.
    ~KtLineSource();
    KtLineSource(const KtLineSource&) = delete;
    KtLineSource& operator=(const KtLineSource&) = delete;

    // The character at the read position as an unsigned byte value, reading
    // on when the characters at hand are used up; -1 at the end of the input,
    // which also sets the stream's end-of-file flag. Zero bytes are passed
    // over as if they were not there.
    int peek() {
        if (cur_ < end_ && *cur_ != '\0') return static_cast<unsigned char>(*cur_);
        return refill();
    }
    // Moves past the character peek() returned (which must not be -1).
    void advance() { ++cur_; }
    // Moves past n characters, at most span() of them.
    void advance(std::size_t n) { cur_ += n; }

    // Consumes characters up to and including the first '\n', '\r' or the
    // end, and returns that one (-1 for the end).
    int skipLine();

    // The read position (valid after peek() gave a character), and the
    // number of characters from there, among those at hand, before the first
    // of stops or a zero byte. At least 1 when peek() gave a character that
    // is none of stops.
    [[nodiscard]] const char* position() const { return cur_; }
    [[nodiscard]] std::size_t span(const char* stops) const;

    // Moves past every whole line at hand (one that a '\n' ends) that holds
    // none of '{', '}', '#', '\\', '\r' and no zero byte, and stops at the
    // start of the first other line: a line a block scan passes over without
    // anything to decide. Called at the start of a line.
    void skipPlainLines();

    // Receives the characters a recording source is moved past, in order,
    // zero bytes left out.
    class Recorder {
    public:
        virtual void take(const char* text, std::size_t n) = 0;

    protected:
        ~Recorder() = default;
    };
    // From the read position on, every character moved past also goes to
    // recorder, until stopRecording.
    void startRecording(Recorder& recorder);
    // Hands over what was moved past and not yet handed over, and stops.
    void stopRecording();

private:
    // Settles what was moved past, then makes the next characters of the
    // stream the ones at hand and returns the first (-1 at the end).
    int refill();
    // Consumes, in the stream buffer, the characters moved past.
    void settle();
    // Gives the recorder what was moved past since the last hand-over.
    void handOverRecorded();

    std::istream& in_;
    std::streambuf* buffer_ = nullptr;
    // The characters at hand: the stream buffer's own unread characters, or
    // the one character a buffer without a readable block gave (held in
    // single_ and consumed from the buffer only once it is moved past).
    const char* begin_ = nullptr;
    const char* cur_ = nullptr;
    const char* end_ = nullptr;
    bool inPlace_ = true;
    char single_ = '\0';
    // While recording: where the characters not yet handed over start.
    Recorder* recorder_ = nullptr;
    const char* recordedTo_ = nullptr;
};
