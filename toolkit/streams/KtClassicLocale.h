// KtClassicLocale: puts the classic "C" locale on a stream for as long as it
// lives and gives the stream its own locale back afterwards, so that numbers
// read and print the same (a decimal point, no digit groups) whatever locale
// the host gave its streams. A stream already in the classic locale is left
// alone, so a guard per number costs no locale change.
#pragma once

#include <ios>
#include <locale>

class KtClassicLocale {
public:
    explicit KtClassicLocale(std::ios& stream) : stream_(stream) {
        if (stream.getloc() != std::locale::classic()) saved_ = stream.imbue(std::locale::classic());
    }
    ~KtClassicLocale() {
        if (saved_ != std::locale::classic()) stream_.imbue(saved_);
    }
    KtClassicLocale(const KtClassicLocale&) = delete;
    KtClassicLocale& operator=(const KtClassicLocale&) = delete;

private:
    std::ios& stream_;
    std::locale saved_ = std::locale::classic();
};
