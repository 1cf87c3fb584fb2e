/*
 * Splits the collection of unused assets into two steps of a queued job: Perform closes unused
 * streams, then the main-thread step collects the objects and marks the job finished.
 */
#include "Runtime/Scene/UnloadUnusedAssetsOperation.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/UnusedAssetMarking.h"
#include "Runtime/Scene/PreloadManager.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Unloading/UnloadUnusedAssets.h"

void UnloadUnusedAssetsOperation::Perform()
{
    GetPersistentManager().UnloadUnusedStreams();
}

void UnloadUnusedAssetsOperation::IntegrateMainThread()
{
    UnloadUnusedAssets(m_IncludeManagedReferences);
    // Set after the collection, so full progress means the unused assets have already been
    // handled.
    SetProgress(1.0f);
}

PreloadManagerOperation* CreateUnloadUnusedAssetsOperation(bool includeManagedReferences)
{
    PreloadManagerOperation* operation = TOVAN_NEW(UnloadUnusedAssetsOperation, kMemDefault)(kMemDefault, includeManagedReferences);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

void InstallUnusedAssetUnloading()
{
    InstallUnusedAssetMarking();
}
