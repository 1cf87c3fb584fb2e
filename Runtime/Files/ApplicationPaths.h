#pragma once
// The well-known folders of the running player, answered by the file system's local handler
// (empty when it cannot tell), and fresh names that nothing uses yet: paths with a random
// 128-bit identifier and uniquely named temporary cache directories.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

// Recorded once at start-up with the executable's absolute path (links resolved).
void SetApplicationPath(const char* path);
core::string GetApplicationPath();
// The folder holding the executable.
core::string GetApplicationFolder();
// The game data folder.
core::string GetApplicationContentsPath();
// The data folder's "Managed" folder.
core::string GetManagedPath();
core::string GetUserDataPath();
core::string GetUserCachePath();
core::string GetUserConfigPath();

// The prefix followed by the 32 hexadecimal characters of a new GUID, drawn again while a file
// (not a directory) exists there. Empty, with an error, if no free name turns up at all.
core::string GetUniquePathWithPrefix(const core::string& prefix);
// JoinPath(folder, 32 hexadecimal characters), drawn the same way.
core::string GetUniquePathInFolder(const core::string& folder);
// "Temp/TovanTempFile-" and 32 hexadecimal characters, relative to the current directory.
core::string GetUniqueTempFilePath();
// Creates and deletes an empty file with a unique name in the folder; true when it could be
// created. Nothing is left behind either way.
bool IsFolderWritable(const core::string& folder);

// Makes a directory named base + 32 hexadecimal characters (no separator is added), readable by
// the owner only, trying at most `attempts` names; each failed try logs a warning. out is the
// directory made, or empty. A base with a ".." component is refused with an error.
void CreateUniqueTemporaryDirectory(core::string& out, const core::string& base, uint64_t attempts);
