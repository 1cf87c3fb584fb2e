#pragma once
// Loads the OpenGL driver on a thread of its own while the rest of the start-up runs, so that the
// first window's context finds it loaded. The driver's load is the longest single step of the
// start-up: relocating its libraries (the compiler library among them) and its one-time set-up.
// The thread opens the display on an X connection of its own, since the window system's own is
// not open yet. With Mesa it then also compiles one small shader on a context of its own, which
// builds the shader compiler's process-wide tables before the device's first program needs them;
// Mesa frees those tables with the last context that compiled, so the thread keeps its context,
// and with it the connection, until the first frame has been presented.
// Used by the SDL window system, and by the player when its start fails.

// Starts the preload when the window system will run on an X11 display; otherwise, or when
// the driver's libraries are missing, does nothing (the window system then reports the failure
// in its own words).
void StartGraphicsDriverPreload();
// Waits until the driver is loaded, before the first window asks for it; returns at once when
// no preload runs or the driver is loaded already.
void WaitForGraphicsDriverLoad();
// Lets the preload end on its own once a frame has been presented: called at each present,
// cheap after the first.
void ReleaseGraphicsDriverPreload();
// Ends the preload and waits for it: at shutdown, or when the start fails before a frame.
void StopGraphicsDriverPreload();
