// Counters of contract breaches by callers of the library, which tests read
// through VelmoraBadHandleCount and its neighbours.
#ifndef VELMORA_CORE_BREACHES_H
#define VELMORA_CORE_BREACHES_H

namespace velmora::breaches {

void NoteBadHandle();
void NoteLockedFree();
void NoteExtraUnlock();

}  // namespace velmora::breaches

#endif
