#pragma once
// Connects the OpenGL device's context code to this window layer: make-current, delete, swap and
// the current context through the window system, the screen manager's window and its step before
// a present, the GL entry points through the window system's loader, and the back buffer's size
// as the screen manager renders it. The master context is not made on request here: it is the
// one the device creation makes on the main window (CreateMainGraphicsContext).
// Threads: installed on the main thread before the device exists; the hooks themselves are
// called on whichever thread owns the device (the render thread of a threaded device).

void InstallLinuxGraphicsContextPlatform();
