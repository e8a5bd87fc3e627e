// KaClassicLocale: puts the classic "C" locale on a stream for as long as it
// lives and gives the stream its former locale back, so that the legacy model
// file reads and writes its numbers the same way whatever the global locale.
#pragma once

#include <ios>
#include <locale>

class KaClassicLocale {
public:
    explicit KaClassicLocale(std::ios& stream) : stream_(stream), previous_(stream.imbue(std::locale::classic())) {}
    ~KaClassicLocale() { stream_.imbue(previous_); }
    KaClassicLocale(const KaClassicLocale&) = delete;
    KaClassicLocale& operator=(const KaClassicLocale&) = delete;

private:
    std::ios& stream_;
    std::locale previous_;
};
