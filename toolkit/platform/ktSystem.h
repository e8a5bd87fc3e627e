// Small services over the operating system that the rest of the toolkit
// uses: the temporary directory, copies of environment variables, the
// process locale, clock ticks and sleeping, the processor count, the boot id,
// a process-alive test and the user's login name. Strings returned as char*
// are copies from malloc that the caller frees with free.
#pragma once

#include "toolkit/strings/KtStr.h"

// The directory for temporary files and named pipes: "/var/tmp".
[[nodiscard]] const char* ktTempDir();

// A copy of the variable's value, or null when it is not defined.
[[nodiscard]] char* ktEnvCopy(const char* name);
// As ktEnvCopy; when the variable is not defined, writes "Environment
// variable '<name>' not defined." to standard error and ends the process
// with status 1.
[[nodiscard]] char* ktRequireEnvCopy(const char* name);
// True when the variable is defined, also when its value is empty.
[[nodiscard]] bool ktIsEnvDefined(const char* name);
// Sets the variable, overwriting; setenv's result (0 on success).
int ktSetEnv(const char* name, const char* value);
// unsetenv's result.
int ktUnsetEnv(const char* name);

// The system's clock ticks per second.
[[nodiscard]] long ktClockTicks();
// A fixed limit that no part of the toolkit interprets: 64.
[[nodiscard]] int ktFixedLimit();
// Sleeps for that many clock ticks; nanosleep's result.
int ktSleepTicks(int ticks);
// The number of configured processors.
[[nodiscard]] int ktProcessorCount();
// A copy of the system's text for an error number.
[[nodiscard]] char* ktStrError(int errorNumber);
// The system's text for an error number.
[[nodiscard]] KtStr ktErrorText(int errorNumber);

// Sets the process locale once, from LANG, before the first locale-aware
// comparison; later calls do nothing. Without LANG it warns on standard
// error and leaves the locale alone.
void ktInitLocale();

// Reads the boot id line (with its line end when it fits in size - 2
// characters) into the buffer; the number of characters read, 0 on failure.
int ktBootId(char* buffer, int size);
// True when a process with that id exists and may be signalled.
[[nodiscard]] bool ktProcessAlive(int pid);
// Copies the real user's login name into the buffer; false when there is
// no entry or the name does not fit (the buffer is then untouched).
bool ktUserName(char* buffer, int size);
