#pragma once
// The stored forms of the realtime-GI scene mapping; included only where they are instantiated.
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/Lightmaps/EnlightenSceneMapping.h"
#include "Runtime/Transfer/TransferFlags.h"

// A renderer reference is stored as "PPtr<Object>": a renderer or a terrain.
struct StoredObjectReferenceName
{
    static constexpr const char* GetClassNameStatic() { return "Object"; }
};

template<class TransferFunction>
void EnlightenRendererInformation::Transfer(TransferFunction& transfer)
{
    PPtr<StoredObjectReferenceName> reference = PPtr<StoredObjectReferenceName>::FromInstanceID(renderer);
    transfer.Transfer(reference, "renderer");
    if (transfer.AssignsReferences())
        renderer = reference.GetInstanceID();
    transfer.Transfer(dynamicLightmapSTInSystem, "dynamicLightmapSTInSystem", TransferMetaFlags(0x200000));
    TRANSFER(systemId);
    TRANSFER(instanceHash);
}

template<class TransferFunction>
void EnlightenSystemInformation::Transfer(TransferFunction& transfer)
{
    TRANSFER(rendererIndex);
    TRANSFER(rendererSize);
    TRANSFER(atlasIndex);
    TRANSFER(atlasOffsetX);
    TRANSFER(atlasOffsetY);
    TRANSFER(inputSystemHash);
    TRANSFER(radiositySystemHash);
}

template<class TransferFunction>
void EnlightenSystemAtlasInformation::Transfer(TransferFunction& transfer)
{
    TRANSFER(atlasSize);
    TRANSFER(atlasHash);
    TRANSFER(firstSystemId);
}

template<class TransferFunction>
void EnlightenTerrainChunksInformation::Transfer(TransferFunction& transfer)
{
    TRANSFER(firstSystemId);
    TRANSFER(numChunksInX);
    TRANSFER(numChunksInY);
}

// The reader rebuilds the lookup; the owner checks consistency first (it knows whom to name).
template<class TransferFunction>
void EnlightenSceneMapping::Transfer(TransferFunction& transfer)
{
    TRANSFER_WITH_FLAGS(m_Renderers, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_Systems, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_Probesets, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_SystemAtlases, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_TerrainChunks, kAlignBytesFlag);
}
