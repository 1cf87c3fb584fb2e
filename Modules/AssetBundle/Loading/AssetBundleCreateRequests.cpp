#include "Modules/AssetBundle/Loading/AssetBundleCreateRequests.h"
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"

AssetBundleLoadFromFileOperation::AssetBundleLoadFromFileOperation(MemLabelIdentifier label)
    : AssetBundleLoadOperation(label)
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

void AssetBundleLoadFromFileOperation::RefuseConversion()
{
    SetResult(kAssetBundleLoadDecompressFailed);
}

void AssetBundleLoadFromFileOperation::OpenJob(void* userData)
{
    AssetBundleLoadFromFileOperation* operation = static_cast<AssetBundleLoadFromFileOperation*>(userData);
    if (operation->GetResult() != kAssetBundleLoadCancelled && operation->OpenInPlace() == kNeedsConversion)
        operation->RefuseConversion();
    operation->QueueAndRelease();
}

void AssetBundleLoadFromFileOperation::LoadAsync()
{
    BackgroundJobQueue* queue = GetBackgroundJobQueue();
    if (queue == nullptr)
    {
        OpenJob(this);
        return;
    }
    (void)queue->ScheduleJob(&OpenJob, this);
}

void AssetBundleLoadFromFileOperation::LoadSync()
{
    if (OpenInPlace() == kNeedsConversion)
        RefuseConversion();
    CompleteAndRelease();
}
