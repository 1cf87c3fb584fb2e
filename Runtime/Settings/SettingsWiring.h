#pragma once
// The settings managers' script calls (the clocks, the quality levels, the start-up switch
// table and the system's description). Their row of the engine's wiring list adds the
// registration to the runtime's start-up and removes it at teardown.
void InstallSettingsBindingBlocks();
void RemoveSettingsBindingBlocks();
