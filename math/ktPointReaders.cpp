// Reading points off keyword values.
#include "math/ktPointReaders.h"

#include "toolkit/messages/ktMessages.h"
#include "toolkit/syntax/ktValueReaders.h"

// Turns keyword text into points: ktReadPoint takes x, y and z from the same value, and
// ktReadPointList repeats it until the value is null or empty. *out is written only when all three
// succeed.
bool ktReadPoint(KtStr& value, KtPoint* out, KtMessageList* list) {
    KtPoint point;
    if (!ktReadFloat(value, &point.x, list)) {
        ktReportError("Invalid X component");
        return false;
    }
    if (!ktReadFloat(value, &point.y, list)) {
        ktReportError("Invalid Y component");
        return false;
    }
    if (!ktReadFloat(value, &point.z, list)) {
        ktReportError("Invalid Z component");
        return false;
    }
    *out = point;
    return true;
}

bool ktReadPointList(KtStr& value, KtList<KtPoint>& points) {
    while (!value.isNull() && value.length() > 0) {
        KtPoint point;
        // Points appended before a failure stay in the list.
        if (!ktReadPoint(value, &point, &ktGlobalMessages)) return false;
        points.append(point);
        value.trimLeft();
    }
    return true;
}
