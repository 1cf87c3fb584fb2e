#pragma once
// The handler of native crashes (SIGSEGV, SIGBUS, SIGFPE, SIGILL) installed while the scripting
// runtime runs: one line, the native stack with managed frames named by the runtime, then abort.
// It runs inside a signal handler, so it writes with write(2) from buffers prepared beforehand,
// takes no lock of the engine, and a second fault while it runs takes the default action.
#include <signal.h>

void HandleCrashSignal(int signalNumber, siginfo_t* info, void* context);
void PrintCrashStackTrace();

// The runtime's "method containing this address" (its answer is freed by the runtime's free);
// null while no runtime runs. Also records where the trace is written (the log's descriptor).
typedef char* (*CrashManagedFrameLookup)(void* address);
void SetCrashHandlerManagedFrameLookup(CrashManagedFrameLookup lookup);
