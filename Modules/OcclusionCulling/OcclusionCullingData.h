#pragma once
// The baked visibility of one or more scenes baked together: the loaded visibility block and a
// table saying where each scene's static renderers and portals sit in the block's numbering,
// found by the scene's GUID.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Guid/GUID.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Objects/NamedObject.h"

struct PVSDatabase;

struct OcclusionScene
{
    int32_t indexRenderers = 0;
    int32_t sizeRenderers = 0;
    int32_t indexPortals = 0;
    int32_t sizePortals = 0;
    GUID scene;

    DECLARE_SERIALIZE_NO_PPTR(OcclusionScene)
};

template<class TransferFunction>
void OcclusionScene::Transfer(TransferFunction& transfer)
{
    TRANSFER(indexRenderers);
    TRANSFER(sizeRenderers);
    TRANSFER(indexPortals);
    TRANSFER(sizePortals);
    TRANSFER(scene);
}

class OcclusionCullingData final : public NamedObject
{
    DECLARE_OBJECT_CLASS(OcclusionCullingData, NamedObject)
public:
    OcclusionCullingData(MemLabelIdentifier label, ObjectCreationMode mode);
    ~OcclusionCullingData() override;

    // Releases the database; the renderer scene rebinds when it was using it.
    void MainThreadCleanup() override;

    PVSDatabase* GetDatabase() const { return m_Database; }
    const dynamic_array<OcclusionScene>& GetScenes() const { return m_Scenes; }
    void SetScenes(const OcclusionScene* scenes, size_t count) { m_Scenes.assign(scenes, scenes + count); }
    // Loads the block as a stored asset's "m_PVSData" would (tests and tools).
    void SetPVSData(const uint8_t* bytes, size_t count);

    // The first entry whose four GUID words all match; null when none does.
    const OcclusionScene* FindScene(const GUID& scene) const;
    // T, the static renderers of every scene: entries with a negative field are left out with one
    // error, the sum is taken in 64 bits and capped at the database's static object count, so the
    // binding can never write outside the table it sizes from it. A rebuild that asks twice
    // reports only once.
    uint32_t GetStaticRendererCount(bool reportRefusedEntries = true) const;

private:
    void ReplaceDatabase(const uint8_t* bytes, size_t count);
    PVSDatabase* m_Database = nullptr;
    dynamic_array<OcclusionScene> m_Scenes;
};
