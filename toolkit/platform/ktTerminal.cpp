/*
 * Builds one argument list for whichever terminal program PATH offers, with the caller's command
 * wrapped in a sh script, and hands it to ktStartInBackground.
 */
#include "toolkit/platform/ktTerminal.h"

#include "toolkit/messages/ktMessages.h"
#include "toolkit/platform/ktPaths.h"
#include "toolkit/platform/ktProcessPrivate.h"

#include <initializer_list>
#include <string>
#include <vector>

void ktRunInTerminal(const char* command, const char* title, const char* name) {
    KtStr konsole;
    KtStr rxvt;
    const bool haveKonsole = ktFindInPath("konsole", &konsole);
    const bool haveRxvt = ktFindInPath("rxvt", &rxvt);
    if (!haveKonsole && !haveRxvt) {
        ktReportErrorStr(KtStr("Unable to execute terminal program.  Supported terminals are konsole and rxvt."));
        return;
    }

    // Each option and its value are separate elements, so a title with spaces needs no quoting; a
    // null title or name leaves out both.
    std::vector<std::string> argv;
    argv.push_back(haveKonsole ? konsole.c_str() : rxvt.c_str());
    if (title != nullptr) {
        argv.push_back(haveKonsole ? "--title" : "-title");
        argv.push_back(title);
    }
    if (name != nullptr) {
        argv.push_back(haveKonsole ? "--name" : "-n");
        argv.push_back(name);
    }
    // Line feeds, not semicolons, end the command: a command that ends in a
    // comment or an unfinished line cannot swallow the lines after it.
    const std::string script = std::string(command) + "\necho Command COMPLETE\nread dummy_read_var";
    // These come after the title and name because the terminal takes what follows -e as the
    // program to run with its arguments.
    for (const char* arg : {"-e", "sh", "-c"}) argv.push_back(arg);
    argv.push_back(script);

    if (!ktStartInBackground(argv)) ktReportError("Unable to execute command \"%s\".", command);
}
