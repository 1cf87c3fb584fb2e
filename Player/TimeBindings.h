#pragma once
// The script calls of "TovanEngine.Time": the time manager's clocks and counters. Registered once
// the scripting runtime is loaded, before any managed code runs.
void RegisterTimeBindings();
