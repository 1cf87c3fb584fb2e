#pragma once
// How the analytics code on the cloud worker leaves work to the main thread: through the
// background job queue's main-thread callbacks, or through the poster a test installs.
typedef void (*MainThreadJob)(void* userData);
typedef void (*MainThreadPoster)(MainThreadJob job, void* userData);

void PostToMainThread(MainThreadJob job, void* userData);
// Null restores the background job queue.
void SetMainThreadPoster(MainThreadPoster poster);
