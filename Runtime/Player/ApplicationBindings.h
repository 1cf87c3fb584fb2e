#pragma once
// The script class Application's answers that need the player's settings, command line and build
// settings: identity, folders, frame rate, stack-trace modes, scene availability and the fixed
// answers of this platform.
struct InternalCallEntry;

void RegisterPlayerApplicationBindings();
const InternalCallEntry* GetPlayerApplicationBindingBlock();
