// What the legacy writer holds against the legacy reader before it writes its
// first byte: every record it is about to write, each by the rules of the
// reader that takes it back, so that a legacy file the writer writes reads
// back as the records it wrote.
//
//     const std::vector<const KaBodyObj*> bodies = kaLegacyBodyOrder(model);
//     if (!kaLegacyRecordsReadBack(model, bodies)) return;   // reason on ktGlobalMessages
#pragma once

#include <vector>

class KaBodyObj;
class KaModel;

// The bodies that the writer writes, in its order: every body below the root
// depth first, each after its parent and its children in order, then the
// bodies that the tree does not reach, in slot order, each once. Null
// entries are passed over; the walk keeps its own stack and list of the
// bodies met, so neither a deep tree nor a ring of children can exhaust it.
[[nodiscard]] std::vector<const KaBodyObj*> kaLegacyBodyOrder(const KaModel& model);

// Whether the legacy reader gives back, as they are, the records that the
// writer writes of the model, the bodies in bodies (kaLegacyBodyOrder) among
// them. The first record that would not read back is reported on
// ktGlobalMessages and gives false: a name the reader changes with "The name
// \"<name>\" would not read back as it is.", any other value with "The
// <what> of <record> (<value>) would not read back as it is.". Each test
// names the rule of the reader that it mirrors. Costs one pass over the
// model, with the ids it looks up kept in hash sets.
[[nodiscard]] bool kaLegacyRecordsReadBack(const KaModel& model, const std::vector<const KaBodyObj*>& bodies);
