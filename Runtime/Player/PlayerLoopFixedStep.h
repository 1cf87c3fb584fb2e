#pragma once
// Where the player loop asks whether another fixed step is due. By default the time manager
// answers (no time manager: no fixed step); tests and benchmarks install their own source.
typedef bool (*FixedStepSource)();
void SetPlayerLoopFixedStepSource(FixedStepSource source);
void ResetPlayerLoopFixedStepSource();
// One fixed step when one is due (true); false ends the frame's fixed-step section.
bool StepPlayerLoopFixedTime();
