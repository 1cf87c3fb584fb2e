#pragma once
// Connects asynchronous operations (scene loads, unloads, resource requests) with the scripts
// that wait for them: a coroutine that yields an operation resumes when the operation completes,
// not in the next frame, and lets go of its reference when it ends; the managed operation's
// "completed" event is raised when it completes. The operations live above the scripting bridge,
// so the bridge reaches them through the slots filled here. Main thread only.
void InstallAsyncOperationScripting();
void RemoveAsyncOperationScripting();
