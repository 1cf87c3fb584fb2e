#include "Modules/AssetBundle/Loading/AssetBundleCreateRequests.h"
#include <algorithm>
#include "Runtime/Core/Paths/PathNameUtility.h"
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
