#pragma once
// The script calls of "TovanEngine.Time" (the time manager's clocks, counters and settings) and
// Debug's build flag, which the settings managers hold. Registered once
// the scripting runtime is loaded, before any managed code runs.
void RegisterTimeBindings();
