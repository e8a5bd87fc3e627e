// KaBodyList: a model's body hierarchy without geometry, as copies of its
// bodies in a table indexed by body id, linked parent to children. The
// model's toBodyList fills one; users that need only ids, names, parents and
// frames work on it instead of the model.
#pragma once

#include "model/KaBody.h"
#include "toolkit/containers/KtArray.h"

#include <iosfwd>

class KaBodyList {
public:
    // Entry i holds the body whose id is i, or null; the list owns them.
    KtDArray<KaBodyObj*> bodies;
    // The number of non-null entries.
    int liveCount = 0;

    KaBodyList() = default;
    // An empty list, then setBodies (table).
    explicit KaBodyList(const KtArray<KaBodyObj*>& table);
    // The list owns its bodies and links them among themselves.
    KaBodyList(const KaBodyList&) = delete;
    KaBodyList& operator=(const KaBodyList&) = delete;
    ~KaBodyList();

    // Replaces the contents by copies of the bodies of table (id, parent id,
    // name, frame and scale; null entries stay null), counts them and links
    // them. The table may hold this list's own bodies.
    void setBodies(const KtArray<KaBodyObj*>& table);
    // Links every body from entry 1 on to the body its parent id names and
    // appends it to that parent's children, in entry order; links made
    // before are dropped first. A negative parent id gives "Body %d has an
    // invalid parent id.", a parent id that names no body "Could not find
    // parent body %d for child body %d."; either error (on ktGlobalMessages)
    // empties the list and ends the linking. Bodies whose parent ids run in
    // a ring that never reaches entry 0 are left unlinked.
    void link();
    // Recomputes liveCount from the table.
    void countLive();
    // The dump of every body (KaBodyObj::print) in entry order.
    void print(std::ostream& out) const;
    // Deletes every body; the table and liveCount become 0.
    void deleteAll();
};
