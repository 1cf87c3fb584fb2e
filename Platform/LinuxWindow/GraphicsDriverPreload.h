#pragma once
// Loads the OpenGL driver on a thread of its own while the rest of the start-up runs, so that the
// first window's context finds it loaded. The driver's load is the longest single step of the
// start-up: relocating its libraries (the compiler library among them) and its one-time set-up.
// The thread opens the display on an X connection of its own, since the window system's own is
// not open yet, and keeps it until a window of the window system holds the driver: closing it
// earlier would unload the driver again.
// Used by the SDL window system, and by the player when its start fails before a window opens.

// Starts the preload when the window system will run on an X11 display; otherwise, or when
// the driver's libraries are missing, does nothing (the window system then reports the failure
// in its own words).
void StartGraphicsDriverPreload();
// Waits for the preload to finish; returns at once when none runs.
void FinishGraphicsDriverPreload();
// Waits for it and closes its connection: once a window holds the driver, or at shutdown.
void ReleaseGraphicsDriverPreload();
