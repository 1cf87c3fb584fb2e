#pragma once
// Rebuilding a cache's index from its folders on disk (on the cache's own thread), and the scan
// of the cache root that finds every cache folder: to delete expired ones at start-up and to
// list them for scripts.
#include <map>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

class BundleCache;

// Folder path -> the total size of the files directly inside it; only non-zero totals.
typedef std::map<core::string, int64_t> FolderSizeMap;

// Walks folder without following links; at the top level only sub-folders are looked at.
bool CollectFolderSizes(const core::string& folder, FolderSizeMap& sizes, bool topLevel);
// The body of the index thread; the argument is the BundleCache.
void* ReadCacheIndexThread(void* cache);

// One new record per cache folder under the root ("Temp" excepted); expired folders are deleted.
void ScanCacheFolders(dynamic_array<BundleCache*>& caches, bool scans);
void DeleteExpiredCacheFolders();
// Built with scans on first use; kept until released. Main thread only.
const dynamic_array<BundleCache*>& GetCacheFoldersOnDisk();
void ReleaseCacheFoldersOnDisk();
