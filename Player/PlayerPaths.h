#pragma once
// Where the player runs from: its own executable and the game's data folder beside it.
#include "Runtime/Core/Containers/String.h"

// The running executable's absolute path with every link resolved. The kernel's answer
// ("/proc/self/exe") is taken first, so a launch through PATH or through a relative link finds
// the real file wherever the working directory is; argv[0] is only the fall-back, made
// absolute against the working directory when it is relative. Empty when neither resolves.
core::string FindExecutablePath(const char* argv0);

// True when the folder holds "globalgamemanagers" or "data.tovan3d".
bool DataFolderHasGameData(const core::string& folder);
// The first candidate with game data: the executable's path without its extension plus
// "_Data", then the executable's folder joined with "DataSource", then with "Data"; empty when
// none qualifies.
core::string ComputeDataFolder(const core::string& executablePath);

// The data folder of this run, computed from the application path on first use and kept.
core::string GetDataFolder();
