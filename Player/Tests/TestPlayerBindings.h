#pragma once
// The test player's own internal calls, registered with the engine's blocks when the runtime starts.
void InstallTestPlayerBindings();
