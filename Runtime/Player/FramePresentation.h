#pragma once
// Rendering and presenting the frame: the render stage for a window, the end-of-frame present,
// and the two flags that decide whether a frame is presented at the start of the next frame or
// within its own (the first frame and the first after a resolution change always are).
// Threads: main thread only.
#include "Runtime/Settings/PlayerLoopCallbacks.h"

// The lower-resolution blit pass for the present when the device asks for one, else -1.
int32_t LowerResBlitForPresent();
// Presents the back buffer (the lower-resolution blit texture first when there is one).
void PresentFrameIfNeeded();
// Finishes the device's frame and makes the back buffer current; with presentNow also ends the
// device frame and presents.
void EndFrameAndPresent(bool presentNow);

// Slot 17: presents the previous frame for devices that present at the start of the next one.
void PresentPreviousFrameStage();
// Slot 96: renders the frame into the window; one recovery attempt per frame when the device is
// in an invalid state.
void RenderFrameStage();
// Slot 100: ends the device frame and presents when the frame is presented within itself.
void EndOfFrameStage();
// Slot 103: applies a pending resolution change; the next frame is then presented within itself.
void ApplyPendingResolutionStage();

// The present flags, for tests.
bool IsPresentPending();
void ResetFramePresentationState();
