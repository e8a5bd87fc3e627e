// Path arithmetic on KtStr: directory part, last component, joining and
// splitting, absolute paths, compression suffixes, and finding programs.
// A null KtStr result means "no such path"; it is distinct from "".
#pragma once

#include "toolkit/strings/KtStr.h"

class KtMessageList;

// The directory part of a path: everything before its last separator ('/',
// or '\\' when the path holds no '/'), after one trailing separator is
// ignored; "/" for a name directly under the root. Null for a null or empty
// path, for "/" and for a path without a separator ("a", "a/").
[[nodiscard]] KtStr ktDirName(const char* path);

// The last component of a path, one trailing separator ignored. A path
// without any other separator is returned unchanged ("b/" stays "b/", "/"
// stays "/"). Null for a null or empty path.
[[nodiscard]] KtStr ktBaseName(const char* path);

// dir + name, with one '/' between them unless dir already ends in '/'; an
// empty dir gives "/" + name. The directory must not be the null string.
[[nodiscard]] KtStr ktJoinPath(const KtStr& dir, const KtStr& name);

// dir joined with stem + "." + ext.
[[nodiscard]] KtStr ktJoinPath(const KtStr& dir, const KtStr& stem, const KtStr& ext);

// Splits a path into its directory part (as ktDirName), the stem before the
// last '.' of the rest and the extension after it. Each output may be null;
// each given one is first set to the null string, and a part that is absent
// stays null ("notes" has no extension, ".profile" an empty stem).
void ktSplitPath(const char* path, KtStr* dir, KtStr* stem, KtStr* ext);

// True when the path starts with '/'.
[[nodiscard]] bool ktIsAbsolutePath(const KtStr& path);

// The working directory. When it cannot be read (or is not absolute), pushes
// an error onto the list and returns the null string; without a list, writes
// the same text to standard error and ends the process with status 1.
[[nodiscard]] KtStr ktCurrentDir(KtMessageList* errors);

// The normalised absolute form of a path: a relative path is taken relative
// to cwd (or to the working directory when cwd is null); "." and empty
// components are dropped, ".." climbs one level, a trailing '/' goes. The
// null string when the path climbs above the root, when cwd is relative, or
// when the working directory cannot be read (then with an error pushed onto
// the list, when one is given). Pure string work: links are not resolved.
[[nodiscard]] KtStr ktAbsolutePath(const char* path, const char* cwd, KtMessageList* errors);
[[nodiscard]] KtStr ktAbsolutePath(const char* path);
[[nodiscard]] KtStr ktAbsolutePath(const char* path, const char* cwd);
[[nodiscard]] KtStr ktAbsolutePath(const char* path, KtMessageList* errors);

// True when the path ends in ".Z", ".gz" or ".jpeg" (case-sensitive) and is
// longer than that suffix; the kind "Z", "gz" or "jpeg" goes into kind when
// given. On false, kind is left untouched.
[[nodiscard]] bool ktCompressionSuffix(const char* path, KtStr* kind = nullptr);

// The first of path, path + ".gz" and path + ".Z" that exists; the path
// itself when none does.
[[nodiscard]] KtStr ktFindCompressedVariant(const char* path);

// The path without a ".gz" or ".Z" ending; the removed suffix, with its dot,
// goes into suffix when given (the null string when nothing was removed).
// Paths shorter than three characters are returned unchanged, suffix untouched.
[[nodiscard]] KtStr ktStripCompressionSuffix(const char* path, KtStr* suffix = nullptr);

// The running executable's path (the link /proc/self/exe). When the link
// cannot be read, writes a line to standard error and returns the null string.
[[nodiscard]] KtStr ktExecutablePath();

// The first PATH entry holding a regular file of that name with the owner's
// execute bit set, joined with the name; the null string when there is none
// or PATH is undefined.
[[nodiscard]] KtStr ktFindExecutable(const KtStr& name);

// True when a PATH directory holds a regular file of that name that this
// process may execute; its full path then goes into fullPath when given
// (untouched otherwise). Empty PATH entries are skipped.
[[nodiscard]] bool ktFindInPath(const char* name, KtStr* fullPath = nullptr);
