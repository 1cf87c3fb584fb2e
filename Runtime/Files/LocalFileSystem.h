#pragma once
// The platform-independent base of the local-disk handler: every path is its own, a path is
// absolute when it begins with '/', and relative paths resolve against the file system's cached
// current directory. The platform layer derives from it and implements the disk operations;
// it also answers the local-only questions (application and user folders, free space).
#include "Runtime/Files/FileSystemHandler.h"

class LocalFileSystem : public FileSystemHandler
{
public:
    bool IsPathHandled(const char* path) override { return true; }
    core::string ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override { return path != nullptr && path[0] == '/'; }
    void AttachEntry(FileEntryData& entry) override;
    void ReleaseEntry(FileEntryData& entry) override {}
    const char* GetName() override { return "Local"; }
    bool IsAvailable(FileEntryData& entry, bool flag) override { return flag ? false : Exists(entry); }
    bool CanMakeAbsolute(const char* path) override { return true; }

    virtual core::string GetApplicationPath() = 0;
    virtual core::string GetApplicationFolder() = 0;
    virtual core::string GetManagedFolder() { return core::string(); }
    virtual core::string GetApplicationContentsPath() { return core::string(); }
    virtual core::string GetApplicationLaunchPath() { return GetApplicationPath(); }
    virtual core::string GetUserCacheFolder() { return core::string(); }
    virtual core::string GetUserDataFolder() { return core::string(); }
    virtual core::string GetUserConfigFolder() { return core::string(); }
    virtual core::string GetLastErrorMessage() { return core::string(); }
    virtual uint64_t GetReservedValue() { return 0; }
    virtual bool GetAvailableDiskSpace(const char* path, uint64_t& bytes) { return false; }
};
