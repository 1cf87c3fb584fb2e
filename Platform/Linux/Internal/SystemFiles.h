#pragma once
// Small reads of system files and programs for the platform queries.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

// The whole file, read until its end (files under /proc report no size). False when it cannot
// be opened or read.
bool ReadWholeFile(const char* path, core::string& out);

enum ProgramOutcome : int32_t
{
    kProgramExited = 0,     // exitStatus holds its exit status
    kProgramNotStarted = 1,
    kProgramTimedOut = 2,   // stopped after the time limit
    kProgramCrashed = 3,    // ended by a signal
};

// Runs the program with the arguments, collecting its standard output, for at most the given
// time; a program still running then is killed and reaped.
[[nodiscard]] ProgramOutcome RunProgramForOutput(const char* const* argv, int32_t timeoutMilliseconds, core::string& output, int& exitStatus);
