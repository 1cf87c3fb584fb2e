#pragma once
#include "Modules/Substance/Kit/SubstanceKit.h"

namespace skit
{
// Records the call in the trace; answers the injected status for it (kSubstanceKitOk when none).
SubstanceKitStatus EnterOperation(SubstanceKitOperation operation);
} // namespace skit

// Starts every public operation: a call whose fault is injected returns that status at once.
#define SKIT_ENTER(operation) \
    do { SubstanceKitStatus injected_ = skit::EnterOperation(operation); if (injected_ != kSubstanceKitOk) return injected_; } while (0)
