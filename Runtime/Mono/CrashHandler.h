#pragma once
// The handler of native crashes (SIGSEGV, SIGBUS, SIGFPE, SIGILL) and aborts (SIGABRT) installed
// while the scripting runtime runs: one line naming the kind of end, the native stack with managed
// frames named by the runtime, then the process ends by SIGABRT, so that whoever waits for it sees
// an abnormal end.
// It runs inside a signal handler, so it writes with write(2) from buffers prepared beforehand,
// takes no lock of the engine, and a second fault while it runs takes the default action.
#include <signal.h>

void HandleCrashSignal(int signalNumber, siginfo_t* info, void* context);
void PrintCrashStackTrace();

// The runtime's "method containing this address" (its answer is freed by the runtime's free);
// null while no runtime runs. Also records where the trace is written (the log's descriptor).
typedef char* (*CrashManagedFrameLookup)(void* address);
void SetCrashHandlerManagedFrameLookup(CrashManagedFrameLookup lookup);
// Points the trace at the log's current descriptor; called whenever the log file is switched
// after the runtime started (the handler itself cannot ask the log, which takes a lock).
void UpdateCrashHandlerOutput();
