#pragma once
// The Linux player's input front end: once per pass of the main loop, before the frame, the
// window system's queue is drained into key, mouse and joystick state of the input manager,
// queued GUI input events, window changes for the screen manager and focus changes for the
// player. Threads: main thread only.

struct WindowSystemEvent;

void PumpPlatformEvents();
void ProcessSDLEvent(const WindowSystemEvent& event);
