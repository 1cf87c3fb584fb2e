#pragma once
// The script calls of the Tango device classes. This platform has no Tango service: every call
// is a stub that does nothing or answers nothing (false, zero or null), and the base coordinate
// frame is always 11.
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"

// MeshReconstructionServer's 10, TangoInputTracking's 1, then TangoDevice's 20.
const InternalCallEntry* GetTangoInternalCalls();
void RegisterTangoBindings();
