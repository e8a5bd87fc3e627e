// Starting a program in the background: no shell between the caller and the
// program, so every argument reaches it unchanged, and no child left behind
// for the caller to reap.
#pragma once

#include <string>
#include <vector>

// Starts the program at argv[0] with the arguments argv (argv[0] included, as
// its own name) and does not wait for it. The program runs as a grandchild
// whose parent has already ended, so it is never an unreaped child of the
// caller; it inherits the caller's standard streams and environment but no
// other open descriptor. True once the program is running; false when no
// process could be made or the program could not be executed, with the
// system's error number in errorNumber when given.
[[nodiscard]] bool ktStartInBackground(const std::vector<std::string>& argv, int* errorNumber = nullptr);
