#pragma once
// The script classes Input, Compass, LocationService and Gyroscope. Their calls join the runtime's
// table once the core calls are registered, from this library's row of the engine's wiring.
struct InternalCallEntry;

void RegisterInputBindings();
// The block as registered, for tests that call the natives directly.
const InternalCallEntry* GetInputBindingBlock();

void InstallInputBindingBlocks();
void RemoveInputBindingBlocks();
