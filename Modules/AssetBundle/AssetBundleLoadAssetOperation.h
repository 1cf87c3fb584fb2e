#pragma once
// An asset request on a bundle: the objects it loads and, once loaded, the ones it holds. The
// bundle manager knows every request from its construction to its destruction, so that the
// unused-asset collection keeps what finished requests still hold. The loading itself is the
// concrete request's.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Scene/PreloadManagerOperation.h"

class AssetBundleLoadAssetOperation : public PreloadManagerOperation
{
public:
    explicit AssetBundleLoadAssetOperation(MemLabelIdentifier label);
    ~AssetBundleLoadAssetOperation() override;

    dynamic_array<int32_t> m_PreloadIDs;
    dynamic_array<int32_t> m_LoadedPreloadIDs;
};
