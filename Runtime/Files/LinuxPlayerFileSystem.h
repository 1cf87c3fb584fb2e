#pragma once
// The local handler of the Linux player: the POSIX handler with the freedesktop per-user folders,
// the game's data folder as its contents folder, and paths matched to the disk's letter case
// when an entry is bound.
#include "Runtime/Files/PosixFileSystem.h"

class LinuxPlayerFileSystem : public PosixFileSystem
{
public:
    // Binds the entry and rewrites its path in the disk's spelling (see CorrectPathCase).
    void AttachEntry(FileEntryData& entry) override;
    // Nothing is deleted here.
    bool DeleteRecursively(FileEntryData& entry) override { return false; }
    // The player's data folder.
    core::string GetApplicationContentsPath() override;
    // "$XDG_CACHE_HOME/tovan3d", else "$HOME/.cache/tovan3d".
    core::string GetUserCacheFolder() override;
    // "$XDG_DATA_HOME/tovan3d", else "$HOME/.local/share/tovan3d".
    core::string GetUserDataFolder() override;
    // "$XDG_CONFIG_HOME/tovan3d", else "$HOME/.config/tovan3d".
    core::string GetUserConfigFolder() override;
};

// The factory the player registers with SetLocalFileSystemFactory.
LocalFileSystem* CreateLinuxPlayerFileSystem(MemLabelIdentifier label);

// JoinPath(value of variable, "tovan3d") when the variable holds an absolute path; otherwise
// JoinPath(JoinPath(HOME, fallback), "tovan3d"). Relative values are ignored, as the base
// directory rules ask. Without an absolute HOME, logs "Can't get home directory!" and answers
// the empty text. Nothing is created.
core::string GetXdgUserFolder(const char* variable, const char* fallback);
