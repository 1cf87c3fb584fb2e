#pragma once
// The delayed calls (coroutine waits, Invoke, delayed destruction) sit below the time manager and
// cannot ask it: the frame driver hands them its clocks each time it moves them, the frame's time
// step, each fixed step and the end of the fixed steps, and the reset before the first scene; a
// cluster slave hands them over again once it has taken its master's clocks.
// Without a time manager every clock is 0, which delays nothing that could be scheduled then.
// Threads: main thread only.
void HandGameTimeToDelayedCalls();
