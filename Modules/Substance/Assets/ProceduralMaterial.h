#pragma once
// A material whose textures the procedural kit generates at run time (persistent type 185): it
// names a package and a graph in it, keeps the graph's inputs and owns one generated texture per
// output. What a generation request needs lives in its data block, copied into every request.
//
// Threads: main thread; the generation worker sees only request copies of the data block.
#include <cstdint>
#include "Modules/Substance/Assets/ProceduralMaterialData.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/ShaderRuntime/Material.h"

class ProceduralTexture;
class SubstanceArchive;

class ProceduralMaterial final : public Material
{
    DECLARE_OBJECT_CLASS(ProceduralMaterial, Material)
public:
    ProceduralMaterial(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ProceduralMaterial() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // Resolves the package, the texture inputs and the generated textures into the data block.
    void ResolvePackageAndOutputs();
    // Copies a finished request block back; input values set meanwhile survive.
    void AdoptGeneratedData(const ProceduralMaterialData& request);
    // Drops the engine handle and the package data; every input is pushed again next time.
    void ReleaseEngineHandle();
    // Takes a counted reference to the package's data anew (none when the package is gone).
    void RetakePackageData();
    // A frozen material keeps its generated textures and refuses every later change; only
    // script entry points raise for it, internal paths skip it.
    bool IsFrozen() const { return (m_Data.m_Flags & kMaterialFrozen) != 0; }
    // The instance copy the renderer's instantiation asks for.
    static Material* CreateInstanceCopy(Material& source);

    const ProceduralMaterialData& GetData() const { return m_Data; }
    ProceduralMaterialData& GetDataForWriting() { return m_Data; }
    const dynamic_array<PPtr<ProceduralTexture>>& GetTextures() const { return m_Textures; }
    dynamic_array<PPtr<ProceduralTexture>>& GetTexturesForWriting() { return m_Textures; }
    void SetSubstancePackage(SubstanceArchive* archive);
    uint32_t GetPendingRebuildCount() const { return m_PendingRebuildCount; }
    void SetPendingRebuildCount(uint32_t count) { m_PendingRebuildCount = count; }
    void RaisePendingRebuildCount() { ++m_PendingRebuildCount; }
    void LowerPendingRebuildCount() { m_PendingRebuildCount -= m_PendingRebuildCount != 0 ? 1 : 0; }
    bool IsBroken() const { return (m_Data.m_Flags & kMaterialBroken) != 0; }
    int32_t GetWidthExponent() const { return m_Width; }
    int32_t GetHeightExponent() const { return m_Height; }
    bool GetGenerateMipmaps() const { return m_GenerateMipmaps; }
    int32_t GetAnimationUpdateRate() const { return m_AnimationUpdateRate; }
    void SetAnimationUpdateRate(int32_t rate) { m_AnimationUpdateRate = rate; }
    float GetLastAnimationTime() const { return m_LastAnimationTime; }
    void SetLastAnimationTime(float time) { m_LastAnimationTime = time; }
    void ClearSubstancePackage() { m_SubstancePackage.SetInstanceID(0); }
    uint32_t GetLoadCounter() const { return m_LoadCounter; }

private:
    void ResolveAlphaSources();

    uint32_t m_PendingRebuildCount = 0;
    PPtr<SubstanceArchive> m_SubstancePackage;
    int32_t m_Width = 9;
    int32_t m_Height = 9;
    bool m_GenerateMipmaps = true;
    dynamic_array<PPtr<ProceduralTexture>> m_Textures{kMemSubstance};
    ProceduralMaterialData m_Data;
    int32_t m_AnimationUpdateRate = 42;
    float m_LastAnimationTime = 0.0f;
    uint32_t m_LoadCounter = 0;
};
