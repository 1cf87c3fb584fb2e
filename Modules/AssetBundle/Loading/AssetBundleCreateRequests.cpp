/*
 * Starts and runs the bundle loads from a file, a memory block, the cache and a script stream.
 * File and stream loads share one path: open in place, and only when the archive needs conversion
 * read it in chunks into the converter. The asynchronous forms work in background jobs and end in
 * QueueAndRelease, the synchronous ones on the calling thread and end in CompleteAndRelease.
 * Either ending also follows a failure or a cancel and drops the load's reference, so nothing here
 * touches the operation after it.
 */
#include "Modules/AssetBundle/Loading/AssetBundleCreateRequests.h"
#include <algorithm>
#include "Modules/AssetBundle/BundleCache.h"
#include "Modules/AssetBundle/Cache/CacheLayout.h"
#include "Modules/AssetBundle/Cache/CachingManager.h"
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Files/ManagedStreamFile.h"
#include "Runtime/Files/PathConfinement.h"
#include "Runtime/Files/PathFunctions.h"
#include <ctime>
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileSystemTypes.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"

void ScheduleBundleLoadJob(void (*job)(void*), void* operation)
{
    BackgroundJobQueue* queue = GetBackgroundJobQueue();
    // Without a queue the job, and one it schedules in turn, runs inside this call. The operation
    // may be gone on return, so a caller must not use it afterwards without a reference of its
    // own.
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

namespace
{
// The background steps of the file and stream loads: the open in place, then, only for an archive
// that must be converted and unless cancelled meanwhile, the chunked read and feed.
template<class Operation>
void ReadAndFeedJob(void* userData)
{
    Operation* operation = static_cast<Operation*>(userData);
    if (operation->GetResult() != kAssetBundleLoadCancelled)
        (void)operation->ReadAndFeed();
    operation->QueueAndRelease();
}

template<class Operation>
void OpenJob(void* userData)
{
    Operation* operation = static_cast<Operation*>(userData);
    // The cancel test comes first so that a cancelled load does not open its file. kOpenedInPlace
    // and kOpenFailed both end the background work here.
    if (operation->GetResult() == kAssetBundleLoadCancelled || operation->OpenInPlace() != AssetBundleLoadOperation::kNeedsConversion)
    {
        operation->QueueAndRelease();
        return;
    }
    // The reference passes on to the second job, which releases it; releasing here too would drop
    // it twice.
    ScheduleBundleLoadJob(&ReadAndFeedJob<Operation>, operation);
}

template<class Operation>
void OpenOrConvertOnThisThread(Operation& operation)
{
    if (operation.OpenInPlace() == AssetBundleLoadOperation::kNeedsConversion)
        (void)operation.ReadAndFeed();
    operation.CompleteAndRelease();
}

// Feeds the open file from its position in chunks of at most 128 KiB, then finishes the feed;
// a read error ends the data, and the converter then lacks the rest.
bool FeedFileInChunks(AssetBundleStreamedLoadOperation& operation, File& file)
{
    // The buffer is no larger than the file. With full reads, 300000 bytes from offset 0 come as
    // 131072, 131072 and 37856. An empty file gives chunk 0 and ends the loop before any read.
    const uint64_t chunk = std::min<uint64_t>(AssetBundleLoadFromFileOperation::kReadChunkSize, file.GetSize());
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.resize_uninitialized(chunk);
    // This thread is already a worker or a caller that waits, so the conversion runs on it, piece
    // by piece, as it is fed.
    operation.m_ConverterThreaded = false;
    for (;;)
    {
        uint64_t read = 0;
        if (chunk == 0 || !file.Read(chunk, buffer.data(), &read) || read == 0)
            break;
        if (!operation.FeedData(buffer.data(), read))
        {
            (void)file.Close();
            return false;
        }
    }
    (void)file.Close();
    return operation.FinishFeeding();
}
}

bool AssetBundleLoadFromFileOperation::ReadAndFeed()
{
    // The in-place open has already released its reader, so the path is opened afresh and moved to
    // the same offset.
    File file;
    if (!file.Open(m_Path.c_str(), kFileOpenRead))
        return false;
    if (!file.Seek(int64_t(m_Offset), kFileSeekBegin))
    {
        (void)file.Close();
        return false;
    }
    return FeedFileInChunks(*this, file);
}

void AssetBundleLoadFromFileOperation::LoadAsync()
{
    ScheduleBundleLoadJob(&OpenJob<AssetBundleLoadFromFileOperation>, this);
}

void AssetBundleLoadFromFileOperation::LoadSync()
{
    OpenOrConvertOnThisThread(*this);
}

AssetBundleMemoryLoadOperation::AssetBundleMemoryLoadOperation(MemLabelIdentifier label)
    : AssetBundleStreamedLoadOperation(label)
{
    m_BundleName = "Memory";
    m_ConverterThreaded = true;
}

void AssetBundleMemoryLoadOperation::LoadAsync(const void* bytes, uint64_t length)
{
    // The bytes are fed on the calling thread, so the caller may free them on return; only
    // finishing goes to a background job. After refused bytes there is nothing to finish, and the
    // load goes straight to the queue.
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
    // The constructor cannot do this, as m_CacheName and m_Hash are set after it. It happens
    // before scheduling, so the job finds the entry name ready.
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
    // A path such as cache/../other could pass a textual prefix test and yet lie outside the
    // cache, so it is refused first.
    if (folder.empty() || PathHasParentComponent(folder.c_str()))
        return;
    BundleCache* cache = GetCachingManager().RetainCurrentCacheForWriting();
    if (cache == nullptr)
        return;
    // The cache root itself does not count as inside, since deleting it would remove the other
    // versions too. The test reads cache->path and so precedes the Release.
    const bool inside = IsPathInsideCacheFolder(cache->path, folder) && folder != cache->path;
    cache->Release();
    if (!inside)
        return;
    // A version some other load or process is writing or using keeps its folder.
    const core::string lockPath = JoinPath(folder, core::string("__lock"));
    FileEntryData lock;
    // A lock file that exists but is not locked does not stop the deletion.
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
    // Cached data has to be readable in place: kNeedsConversion counts as unusable just like
    // kOpenFailed. Either way the reader is already destroyed when the folder is deleted.
    if (OpenArchiveFromPath(JoinPath(folder, core::string("__data")), 0) != kOpenedInPlace)
    {
        cache->Release();
        DeleteUnusableVersion(folder);
        return false;
    }
    // The folder is marked while the cache is still retained. The base destructor takes the mark
    // back through m_DataPath, unless a bundle has taken the folder over by then.
    cache->MarkInUse(folder);
    cache->Release();
    m_DataPath = folder;
    m_DataPathIsInCache = true;
    return true;
}

AssetBundleLoadFromManagedStreamOperation::AssetBundleLoadFromManagedStreamOperation(MemLabelIdentifier label, ManagedStreamSource* source)
    : AssetBundleStreamedLoadOperation(label)
    , m_Source(source)
{
    m_BundleName = "IO.Stream";
}

AssetBundleLoadFromManagedStreamOperation::~AssetBundleLoadFromManagedStreamOperation()
{
    // A bundle opened in place reads through its reader's entry; the source stays with it.
    if (m_Source != nullptr)
        m_Source->Release();
}

bool AssetBundleLoadFromManagedStreamOperation::MakeEntry(FileEntryData& entry)
{
    // A new reader is asked for on each call, so the in-place open and the chunked read do not
    // share one.
    ManagedStream* stream = m_Source != nullptr ? m_Source->CreateReader(kMemFile) : nullptr;
    if (stream == nullptr)
        return false;
    CreateManagedStreamAccessor(entry, kMemFile, stream, m_ReadBufferSize);
    return true;
}

int32_t AssetBundleLoadFromManagedStreamOperation::OpenInPlace()
{
    FileEntryData entry;
    if (!MakeEntry(entry))
        return kOpenFailed;
    // The entry's file cannot be reopened once closed: it stays open while the reader lives.
    return OpenArchiveFromFileEntry(entry, 0, false);
}

bool AssetBundleLoadFromManagedStreamOperation::ReadAndFeed()
{
    FileEntryData entry;
    File file;
    if (!MakeEntry(entry) || !file.OpenEntry(entry, kFileOpenRead))
        return false;
    if (!file.Seek(0, kFileSeekBegin))
    {
        (void)file.Close();
        return false;
    }
    return FeedFileInChunks(*this, file);
}

void AssetBundleLoadFromManagedStreamOperation::LoadAsync()
{
    ScheduleBundleLoadJob(&OpenJob<AssetBundleLoadFromManagedStreamOperation>, this);
}

void AssetBundleLoadFromManagedStreamOperation::LoadSync()
{
    OpenOrConvertOnThisThread(*this);
}
