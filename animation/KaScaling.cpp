// The scaling set's table: adding, moving and deleting scalings, copying and
// combining sets, equality.
#include "animation/KaScaling.h"

#include "model/KaBody.h"
#include "toolkit/messages/ktMessages.h"

#include <algorithm>
#include <cstdint>

namespace {

// The id is taken as 64 bits so that addScalings can test the sum of an id and an offset before
// narrowing it to int.
bool isTableId(std::int64_t id) { return id >= 0 && id <= kaMaxBodyId; }

}  // namespace

KaScaling::~KaScaling() { clear(); }

bool KaScaling::hasBodyScaling(int id) const { return id >= 0 && id < scalings.count && scalings.data[id]; }

KaBodyScaling* KaScaling::bodyScaling(int id) const { return hasBodyScaling(id) ? scalings.data[id] : nullptr; }

int KaScaling::highestBodyId() const {
    // The search stops above slot 0, so an empty table and one whose only scaling is at 0 both
    // give 0.
    for (int id = scalings.count - 1; id > 0; --id)
        if (scalings.data[id]) return id;
    return 0;
}

bool KaScaling::add(const KaBodyScaling& scaling, KtMessageList* messages) {
    const int id = scaling.bodyId;
    if (!isTableId(id)) {
        ktAddError(messages, "Invalid body id %d.", id);
        return false;
    }
    if (hasBodyScaling(id)) {
        ktAddError(messages, "There is already a body scaling for body %d.", id);
        return false;
    }
    // Ids beyond the table pass the occupancy test above, so the table grows here: with 3 entries,
    // id 7 makes it 8.
    if (id >= scalings.count) scalings.resize(id + 1);
    scalings.data[id] = new KaBodyScaling(scaling);
    return true;
}

bool KaScaling::replace(const KaBodyScaling& scaling) {
    // The slot is emptied first because add refuses an occupied one. An invalid id deletes nothing
    // here and is then reported by add.
    deleteAt(scaling.bodyId);
    return add(scaling, &ktGlobalMessages);
}

void KaScaling::moveBodyScaling(int from, int to) {
    if (from == to || !hasBodyScaling(from) || !isTableId(to)) return;
    KaBodyScaling* moved = scalings.data[from];
    // The table holds pointers, so the scaling itself stays where it is while the table grows;
    // only its slot changes.
    scalings.data[from] = nullptr;
    if (to >= scalings.count) scalings.resize(to + 1);
    delete scalings.data[to];
    moved->bodyId = to;
    scalings.data[to] = moved;
}

void KaScaling::deleteAt(int id) {
    if (!hasBodyScaling(id)) return;
    delete scalings.data[id];
    scalings.data[id] = nullptr;
}

void KaScaling::clear() {
    scalings.deleteAll();
    includes.deleteAll();
}

void KaScaling::addInclude(const KtStr& fileName, int offset) {
    includes.append(new KaScalingInclude{fileName, offset});
}

void KaScaling::clearIncludes() { includes.deleteAll(); }

void KaScaling::assign(const KaScaling& other) {
    // Without this test clear would delete the very scalings that are to be copied.
    if (this == &other) return;
    clear();
    scalingCount = other.scalingCount;
    scalings.assignCopies(other.scalings);
    includes.appendCopies(other.includes);
}

bool KaScaling::combine(const KaScaling& a, const KaScaling& b, int offset) {
    // The result is built apart, so that a and b may be this set.
    KaScaling result;
    result.assign(a);
    int highest = a.highestBodyId();
    const bool combined = result.addScalings(b, offset, highest);
    // The result is taken over even after a failure, so this set then holds a's scalings and those
    // of b added before the refused one.
    assign(result);
    return combined;
}

bool KaScaling::addScalings(const KaScaling& other, int offset, int& highest) {
    // The offset is fixed before the loop because highest rises as scalings are added. With
    // highest 5, ids 1 and 2 become 6 and 7; reading highest again would turn the 2 into 8.
    const std::int64_t idOffset = offset < 0 ? highest : offset;
    int added = 0;
    for (const KaBodyScaling* scaling : other.scalings) {
        if (!scaling) continue;
        const std::int64_t newId = scaling->bodyId + idOffset;
        if (!isTableId(newId)) {
            ktReportError("Combining would result in the invalid body id %lld for body %d.",
                          static_cast<long long>(newId), scaling->bodyId);
            return false;
        }
        if (hasBodyScaling(static_cast<int>(newId))) {
            ktReportError("Combining would result in two scalings for body %d", static_cast<int>(newId));
            return false;
        }
        KaBodyScaling copy(*scaling);
        copy.bodyId = static_cast<int>(newId);
        // The result can be ignored, as both of add's refusals, a bad id and an occupied slot,
        // have been ruled out above.
        add(copy, &ktGlobalMessages);
        highest = std::max(highest, static_cast<int>(newId));
        ++added;
    }
    // Counted only once all have been added, so an early return leaves the count as it was.
    scalingCount += added;
    return true;
}

bool KaScaling::equals(const KaScaling& other) const {
    // Equal table sizes let one index serve both tables below; trailing null entries therefore
    // make sets differ.
    if (scalingCount != other.scalingCount || scalings.count != other.scalings.count) return false;
    for (int id = 0; id < scalings.count; ++id) {
        const KaBodyScaling* mine = scalings.data[id];
        const KaBodyScaling* theirs = other.scalings.data[id];
        // Past this test both entries are null or neither is, so theirs can be dereferenced
        // whenever mine is set.
        if (!mine != !theirs) return false;
        if (mine && !mine->equals(*theirs)) return false;
    }
    return ktSameObjects(includes, other.includes, [](const KaScalingInclude& mine, const KaScalingInclude& theirs) {
        return mine.fileName == theirs.fileName && mine.bodyIdOffset == theirs.bodyIdOffset;
    });
}
