// Reading only the body hierarchy of a model file (any supported version):
// the model is read whole, and its bodies' headers fill the body list.
#pragma once

#include <iosfwd>

class KaBodyList;

// Reads a model from a stream at the first byte of a model file (relative
// texture names found in the model directory) and, when no error is then the
// newest message of ktGlobalMessages, replaces the list's bodies by copies of
// the model's. A failed read leaves the list as it was. Safe on untrusted
// input.
void kaReadBodyList(KaBodyList& list, std::istream& in);
// The same from a file (or its ".gz" or ".Z" variant).
void kaReadBodyList(KaBodyList& list, const char* path);
