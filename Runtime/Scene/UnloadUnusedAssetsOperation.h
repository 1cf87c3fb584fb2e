#pragma once
// Closes the serialized files nothing uses any more on the preload thread, then holds that thread
// until the main thread has run the unused-asset collection, so that nothing is read from disk
// while objects are collected. Queued after every single scene load and on a script's request.
#include "Runtime/Scene/PreloadManagerOperation.h"

class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    UnloadUnusedAssetsOperation(MemLabelIdentifier label, bool includeManagedReferences)
        : PreloadManagerOperation(label), m_IncludeManagedReferences(includeManagedReferences) {}
    void Perform() override;
    void IntegrateMainThread() override;
    bool CanLoadNextBeforeIntegration() const override { return false; }

private:
    bool m_IncludeManagedReferences;
};

// Creates the job, queues it and answers it with the creator's reference.
PreloadManagerOperation* CreateUnloadUnusedAssetsOperation(bool includeManagedReferences);

// Wires the collection into the scene manager's settings-object roots and the lower layers'
// reports. Once at start.
void InstallUnusedAssetUnloading();
