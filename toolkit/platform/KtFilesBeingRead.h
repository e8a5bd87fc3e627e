// KtFilesBeingRead: the files a reader is in the middle of
// while it reads the files they include, so that an include naming one of
// them again is caught instead of being read without end. Files are told
// apart by device and inode, so two spellings of one path meet.
//
//     KtFilesBeingRead reading;                  // one list per kind of file
//     if (reading.holds(path)) ... an include loop ...
//     KtFilesBeingRead::Entry entry(reading, path);  // listed while entry lives
//
// A path is taken as it stands: a reader that opens a compressed variant
// names that one. A look-up takes the same time however long the list is,
// so a chain of any depth is checked in time linear in its depth.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <unordered_map>

class KtFilesBeingRead {
    // A file as the system tells it apart from others.
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const Identity&) const = default;
    };

public:
    // Whether the file the path names is on the list; false for a null path
    // and for a path that names no file.
    [[nodiscard]] bool holds(const char* path) const;

    // Puts the file the path names on the list for as long as the entry
    // lives; a null path, or one that names no file, puts nothing there.
    // Entries end in the reverse order of their making.
    class Entry {
    public:
        Entry(KtFilesBeingRead& list, const char* path);
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

    private:
        KtFilesBeingRead& list_;
        bool listed_ = false;
        Identity identity_;
    };

private:
    struct IdentityHash {
        std::size_t operator()(const Identity& identity) const;
    };

    // False when the path is null or names no file.
    static bool identityOf(const char* path, Identity* identity);

    // Each listed file with the number of entries that list it.
    std::unordered_map<Identity, int, IdentityHash> listed_;
};
