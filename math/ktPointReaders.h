// The point readers of the keyword syntax: three floats X, Y and Z taken off
// the front of an entry's value, in the manner of the value readers of
// toolkit/syntax/ktValueReaders.h. Safe on untrusted text.
#pragma once

#include "math/KtPoint.h"
#include "toolkit/containers/KtList.h"
#include "toolkit/messages/KtMessageList.h"
#include "toolkit/strings/KtStr.h"

// Three floats (ktReadFloat) X, then Y, then Z; *out is written only when all
// three were read. On failure the float reader's message is on the list, and
// "Invalid X component", "Invalid Y component" or "Invalid Z component" on
// ktGlobalMessages; the components read before the failing one are removed.
bool ktReadPoint(KtStr& value, KtPoint* out, KtMessageList* list);

// Points until the value is empty, white space removed after each, every
// point appended to the list; messages on ktGlobalMessages. False at the first
// point that fails; the points read before it stay in the list.
bool ktReadPointList(KtStr& value, KtList<KtPoint>& points);
