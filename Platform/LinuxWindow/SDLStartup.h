#pragma once
// InitializeSDL run on a thread of its own, so that the start-up steps that never touch the
// window system (the scripting runtime's start above all) run beside it instead of after it.
// The window system is used again only after Finish, which joins the thread: everything SDL set
// up there is then visible to the caller, and from then on the window system is the main
// thread's alone again.
//   SDLStartup sdl;
//   sdl.Begin();
//   ... steps that make no window-system call ...
//   bool initialized = sdl.Finish();
// Threads: Begin and Finish on one thread (the main thread).
#include "Runtime/Jobs/Thread.h"

class SDLStartup
{
public:
    SDLStartup() = default;
    // Joins a thread still running, so that no early return leaves SDL half set up behind it.
    ~SDLStartup();
    SDLStartup(const SDLStartup&) = delete;
    SDLStartup& operator=(const SDLStartup&) = delete;

    // Starts InitializeSDL, at once on the calling thread when no thread can be had. Once only.
    void Begin();
    // Waits for InitializeSDL and answers what it answered; false when Begin was never called.
    // Asked again, it answers the same without waiting.
    [[nodiscard]] bool Finish();

private:
    static void* RunInitialize(void* self);

    Thread m_Thread;
    bool m_Begun = false;
    // Written by the initialising thread before it ends; read only after the join.
    bool m_Initialized = false;
};
