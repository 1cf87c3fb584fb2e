#pragma once
// Version folders made on disk for cache tests.
#include <string>
#include <sys/stat.h>
#include "Modules/AssetBundle/Cache/CacheLayout.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/FileHelpers.h"

namespace cachetest
{
// A version folder whose "__info" (with the given last-used time) and "__data" total `size` bytes.
inline bool MakeVersion(const std::string& folder, int64_t size, int64_t lastUsed)
{
    core::string path(folder.c_str());
    if (!CreateDirectoryRecursive(path))
        return false;
    dynamic_array<core::string> names(kMemDynamicArray);
    names.push_back(core::string("__data"));
    int32_t infoSize = WriteVersionInfoFile(path, names, lastUsed);
    if (infoSize == 0 || infoSize > size)
        return false;
    std::string data(static_cast<size_t>(size - infoSize), 'x');
    return WriteBytesToFile(data.data(), data.size(), JoinPath(path, core::string("__data")));
}

inline bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}
} // namespace cachetest
