#pragma once
// The engine's own current directory: relative paths resolve against it. The process's working
// directory is never read or changed.
#include "Runtime/Core/Containers/String.h"

// An over-long path is refused (logged) and the current directory stays.
void SetCurrentDirectory(const core::string& path);
core::string GetCurrentDirectory();
// Back to the empty path (player shutdown).
void ResetCurrentDirectory();
// The rest of a path below the current directory (without its leading '/'), else the empty text.
core::string MakeRelativeToCurrentDirectory(const core::string& path);
