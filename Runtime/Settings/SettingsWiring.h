#pragma once
// The settings library's row of the engine's wiring list: the settings managers' script calls
// (the clocks, the quality levels, the start-up switch table and the system's description) join
// the runtime's start-up, and the shader layer's time values read the time manager's clocks.
void InstallSettingsWiring();
void RemoveSettingsWiring();
