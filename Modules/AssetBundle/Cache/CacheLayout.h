#pragma once
// The on-disk form of the bundle download cache: where cache folders lie, how a bundle and one
// version of it are named as folders, the "__info" files of caches and versions, the "Temp"
// folder where downloads are assembled, and moving finished folders into place.
//
// Names that come from scripts or URLs become folders that are later deleted recursively, so
// every such name passes one validator and every joined path must stay under its cache folder.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Hash/Hash128.h"

// Seconds since the Unix epoch. Every time stamp of the cache comes from here.
int64_t GetCurrentTime();
// Tests replace the clock; null restores the system clock.
typedef int64_t (*CacheClockFunction)();
void SetCacheClock(CacheClockFunction clock);

// The per-user cache folder joined with subFolder (when not empty); with create set the folder
// is made when missing and an empty string is the answer when that fails.
core::string GetCacheRootPath(const core::string& subFolder, bool create);
// The path when it is a directory or could be made one (with its parents); else empty.
core::string EnsureDirectoryExists(const core::string& path);
void NormalizeSlashes(core::string& text);

// A relative name of bundle folders: non-empty '/'-separated components, none "." or "..", no
// leading '/', no backslash, no control character.
bool IsSafeCacheRelativeName(const core::string& name);
// A single component (such as a data-file name read from "__info"): safe and without '/'.
bool IsPlainCacheFileName(const core::string& name);
// True when path, resolved through the links that exist, lies strictly inside folder.
bool IsPathInsideCacheFolder(const core::string& folder, const core::string& path);

// The bundle name (or, when empty, the URL's last component cut at '?') without its extension,
// as the bundle folder name. Empty, with an error logged, when the name is refused.
core::string GetBundleFolderName(const core::string& url, const core::string& bundleName);
// "<bundle folder name>/<hash text>"; empty when the name is refused.
core::string GetVersionFolderName(const core::string& url, const core::string& bundleName, const Hash128& hash);
// The 40-digit SHA-1 of the URL's last component (cut at '?') followed by the hash text when the
// hash is not zero.
core::string GetLegacyVersionFolderName(const core::string& url, const Hash128& hash);

// The cache folder's "__info": line 1 the expiration time, line 2 the format number, line 3 the
// least recently used time. False leaves the outputs as they were where the file says nothing.
bool ReadCacheInfoFile(const core::string& cacheFolder, int64_t& expirationTime, int64_t& leastRecentlyUsed);
bool WriteCacheInfoFile(const core::string& cacheFolder, int64_t expirationTime, int64_t leastRecentlyUsed);

// A version folder's "__info": a negative marker, the last-used time, the number of data files
// and their names. Either output may be null. Names that are not plain names refuse the file.
bool ReadVersionInfoFile(const core::string& versionFolder, int64_t* lastUsed, dynamic_array<core::string>* fileNames);
// The number of bytes written, 0 on failure.
int32_t WriteVersionInfoFile(const core::string& versionFolder, const dynamic_array<core::string>& fileNames, int64_t time);
int32_t WriteVersionInfoFileNow(const core::string& versionFolder, const dynamic_array<core::string>& fileNames);

// A new empty folder inside the root's "Temp", or empty.
core::string CreateCacheTempFolder();
// Deletes the folders in "Temp" that no other process holds locked through their "__lock".
void CleanCacheTempFolder();

// Refuses (logged) an existing destination.
bool MoveCacheEntry(const core::string& source, const core::string& destination);
// Deletes an existing destination folder first; makes the destination's parent.
bool ReplaceCacheFolder(const core::string& source, const core::string& destination);
