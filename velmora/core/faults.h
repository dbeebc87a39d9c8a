// Counting of the library's counted operations and the one armed fault.
// Every Host... entry point listed in VelmoraOp calls Enter first, before it
// looks at its arguments, so that a test can fail exactly the n-th call.
#ifndef VELMORA_CORE_FAULTS_H
#define VELMORA_CORE_FAULTS_H

#include "velmora/velmora.h"

namespace velmora::faults {

// Counts one call of op.  Returns the status the call must fail with when
// the armed fault fires on it, else 0.  Never returns 0 for a fired fault:
// a fault armed with status 0 fires as VelmoraInjectedFault.
[[nodiscard]] Status Enter(VelmoraOp op);

}  // namespace velmora::faults

#endif
