#pragma once
// Local paths are matched against the disk without regard to ASCII letter case, so that data
// written on a case-insensitive system still loads here.
#include "Runtime/Core/Containers/String.h"

// Each component that exists under another spelling takes the directory's spelling; a name
// that exists exactly as given is kept. Runs of '/' become one and a trailing '/' goes. From
// the first component that matches nothing, the rest is kept as given. A relative path is
// matched against the file system's cached current directory and stays relative; without a
// current directory it is returned unchanged. Never fails.
core::string CorrectPathCase(const core::string& path);

// True when the absolute path needs no correction: it exists exactly as spelled and has no
// repeated or trailing '/'. Costs one lstat and no allocation.
bool IsAbsolutePathSpelledAsOnDisk(const char* path);
