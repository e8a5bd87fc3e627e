// Running a shell command in a new terminal window.
#pragma once

// Runs the command in a new terminal window (konsole when it is on PATH, else
// rxvt) and returns without waiting. The command is a shell command line,
// run by sh inside the window, which then prints "Command COMPLETE" and waits
// for Enter. The title and the name (each may be null) reach the terminal
// program unchanged. Failures are pushed onto ktGlobalMessages.
void ktRunInTerminal(const char* command, const char* title, const char* name);
