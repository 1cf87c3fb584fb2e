#pragma once
// Loads the OpenGL driver on a thread of its own while the rest of the start-up runs, so that the
// first window's context finds it loaded. The driver's load is the longest single step of the
// start-up: relocating its libraries (the compiler library among them) and its one-time set-up.
// The thread opens the display on an X connection of its own, since the window system's own is
// not open yet, and keeps it, with the screen's driver set up on it, until the first frame has been
// presented. It compiles nothing: a shader compiled on a context of its own took about 35 ms of
// CPU time from the sample game's start for no earlier first frame.
// Beside it, once the window system is up, a second thread can run the window system's own load
// of its OpenGL library (the screen's set-up on the window system's connection and a context of
// its own to ask for extensions: most of the first window's time) while the scripting runtime
// starts on the main thread.
// Used by the SDL window system, and by the player when its start fails.

// Starts the preload when the window system will run on an X11 display; otherwise, or when
// the driver's libraries are missing, does nothing (the window system then reports the failure
// in its own words).
void StartGraphicsDriverPreload();
// Waits until the driver is loaded, before the first window asks for it; returns at once when
// no preload runs or the driver is loaded already.
void WaitForGraphicsDriverLoad();
// Starts the window system's load of its OpenGL library on a thread of its own, when the preload
// runs (it has told Xlib of the threads before the window system opened its connection). True
// when it started: the caller then makes no call into the window system until it has waited.
bool StartWindowSystemGLLoad(bool (*load)());
// Waits for the started load and tells whether it ran and succeeded; false at once when no
// load runs (none was started, or it was waited for already).
bool WaitForWindowSystemGLLoad();
// Lets the preload end on its own once a frame has been presented: called at each present,
// cheap after the first.
void ReleaseGraphicsDriverPreload();
// Ends the preload and waits for it: at shutdown, or when the start fails before a frame.
void StopGraphicsDriverPreload();
