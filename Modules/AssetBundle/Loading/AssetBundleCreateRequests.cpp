#include "Modules/AssetBundle/Loading/AssetBundleCreateRequests.h"
#include <algorithm>
#include "Modules/AssetBundle/BundleCache.h"
#include "Modules/AssetBundle/Cache/CacheLayout.h"
#include "Modules/AssetBundle/Cache/CachingManager.h"
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/PathConfinement.h"
#include "Runtime/Files/PathFunctions.h"
#include <ctime>
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileSystemTypes.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"

void ScheduleBundleLoadJob(void (*job)(void*), void* operation)
{
    BackgroundJobQueue* queue = GetBackgroundJobQueue();
    if (queue == nullptr)
    {
        job(operation);
        return;
    }
    (void)queue->ScheduleJob(job, operation);
}

AssetBundleLoadFromFileOperation::AssetBundleLoadFromFileOperation(MemLabelIdentifier label)
    : AssetBundleStreamedLoadOperation(label)
    , m_Path(kMemString)
{
}

void AssetBundleLoadFromFileOperation::SetPath(const core::string& path)
{
    m_Path = path;
    m_BundleName = GetLastPathComponent(path);
}

int32_t AssetBundleLoadFromFileOperation::OpenInPlace()
{
    return OpenArchiveFromPath(m_Path, m_Offset);
}

bool AssetBundleLoadFromFileOperation::ReadAndFeed()
{
    File file;
    if (!file.Open(m_Path.c_str(), kFileOpenRead))
        return false;
    if (!file.Seek(int64_t(m_Offset), kFileSeekBegin))
    {
        (void)file.Close();
        return false;
    }
    const uint64_t chunk = std::min<uint64_t>(kReadChunkSize, file.GetSize());
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.resize_uninitialized(chunk);
    m_ConverterThreaded = false;
    bool fed = true;
    for (;;)
    {
        uint64_t read = 0;
        if (chunk == 0 || !file.Read(chunk, buffer.data(), &read) || read == 0)
            break;  // a read error ends the data; the converter then lacks the rest
        if (!FeedData(buffer.data(), read))
        {
            fed = false;
            break;
        }
    }
    (void)file.Close();
    return fed && FinishFeeding();
}

void AssetBundleLoadFromFileOperation::OpenJob(void* userData)
{
    AssetBundleLoadFromFileOperation* operation = static_cast<AssetBundleLoadFromFileOperation*>(userData);
    if (operation->GetResult() == kAssetBundleLoadCancelled || operation->OpenInPlace() != kNeedsConversion)
    {
        operation->QueueAndRelease();
        return;
    }
    ScheduleBundleLoadJob(&ReadAndFeedJob, operation);
}

void AssetBundleLoadFromFileOperation::ReadAndFeedJob(void* userData)
{
    AssetBundleLoadFromFileOperation* operation = static_cast<AssetBundleLoadFromFileOperation*>(userData);
    if (operation->GetResult() != kAssetBundleLoadCancelled)
        (void)operation->ReadAndFeed();
    operation->QueueAndRelease();
}

void AssetBundleLoadFromFileOperation::LoadAsync()
{
    ScheduleBundleLoadJob(&OpenJob, this);
}

void AssetBundleLoadFromFileOperation::LoadSync()
{
    if (OpenInPlace() == kNeedsConversion)
        (void)ReadAndFeed();
    CompleteAndRelease();
}

AssetBundleMemoryLoadOperation::AssetBundleMemoryLoadOperation(MemLabelIdentifier label)
    : AssetBundleStreamedLoadOperation(label)
{
    m_BundleName = "Memory";
    m_ConverterThreaded = true;
}

void AssetBundleMemoryLoadOperation::LoadAsync(const void* bytes, uint64_t length)
{
    if (FeedData(bytes, length))
        ScheduleBundleLoadJob(&FinishFeedingJob, this);
    else
        QueueAndRelease();
}

void AssetBundleMemoryLoadOperation::FinishFeedingJob(void* userData)
{
    AssetBundleMemoryLoadOperation* operation = static_cast<AssetBundleMemoryLoadOperation*>(userData);
    if (operation->GetResult() != kAssetBundleLoadCancelled)
        (void)operation->FinishFeeding();
    operation->QueueAndRelease();
}

void AssetBundleMemoryLoadOperation::LoadSync(const void* bytes, uint64_t length)
{
    if (FeedData(bytes, length))
        (void)FinishFeeding();
    CompleteAndRelease();
}

AssetBundleLoadFromCacheOperation::AssetBundleLoadFromCacheOperation(MemLabelIdentifier label, const core::string& url)
    : AssetBundleStreamedLoadOperation(label)
    , m_CacheName(kMemString)
    , m_URL(url)
{
    m_BundleName = url;
    m_ConverterThreaded = true;
}

void AssetBundleLoadFromCacheOperation::LoadAsync()
{
    m_CacheEntryName = GetVersionFolderName(m_URL, m_CacheName, m_Hash);
    ScheduleBundleLoadJob(&CacheJob, this);
}

void AssetBundleLoadFromCacheOperation::CacheJob(void* userData)
{
    AssetBundleLoadFromCacheOperation* operation = static_cast<AssetBundleLoadFromCacheOperation*>(userData);
    if (operation->GetResult() != kAssetBundleLoadCancelled)
        (void)operation->TryLoadFromCache();
    operation->QueueAndRelease();
}

void AssetBundleLoadFromCacheOperation::LoadSync()
{
    m_CacheEntryName = GetVersionFolderName(m_URL, m_CacheName, m_Hash);
    (void)TryLoadFromCache();
    CompleteAndRelease();
}

void AssetBundleLoadFromCacheOperation::DeleteUnusableVersion(const core::string& folder)
{
    if (folder.empty() || PathHasParentComponent(folder.c_str()))
        return;
    BundleCache* cache = GetCachingManager().RetainCurrentCacheForWriting();
    if (cache == nullptr)
        return;
    const bool inside = IsPathInsideCacheFolder(cache->path, folder) && folder != cache->path;
    cache->Release();
    if (!inside)
        return;
    // A version some other load or process is writing or using keeps its folder.
    const core::string lockPath = JoinPath(folder, core::string("__lock"));
    FileEntryData lock;
    if (FileExists(lockPath) && lock.SetPath(lockPath.c_str()) && lock.IsLocked())
        return;
    (void)DeleteFileOrDirectory(folder);
}

bool AssetBundleLoadFromCacheOperation::TryLoadFromCache()
{
    if (m_CacheEntryName.empty())
        return false;
    BundleCache* cache = nullptr;
    core::string folder(kMemString);
    dynamic_array<core::string> files(kMemTempAlloc);
    if (!GetCachingManager().FindCachedVersion(m_URL, m_CacheName, m_Hash, cache, folder, files))
    {
        DeleteUnusableVersion(folder);
        return false;
    }
    const int64_t now = int64_t(time(nullptr));
    (void)WriteVersionInfoFile(folder, files, now);
    cache->TouchIndexEntry(folder, now);
    if (OpenArchiveFromPath(JoinPath(folder, core::string("__data")), 0) != kOpenedInPlace)
    {
        cache->Release();
        DeleteUnusableVersion(folder);
        return false;
    }
    cache->MarkInUse(folder);
    cache->Release();
    m_DataPath = folder;
    m_DataPathIsInCache = true;
    return true;
}
