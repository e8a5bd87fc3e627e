// KaClassicLocale: puts the classic "C" locale on a stream for as long as it
// lives and gives the stream its former locale back, so that the model's
// files read and write their numbers the same way whatever the global
// locale. It is the toolkit's stream guard under the model's name.
#pragma once

#include "toolkit/streams/KtClassicLocale.h"

using KaClassicLocale = KtClassicLocale;
