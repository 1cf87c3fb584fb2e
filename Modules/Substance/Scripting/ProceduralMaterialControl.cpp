/*
 * Controls when procedural materials regenerate their textures, and when they give up the means to
 * do so. Requests meet in RequestRebuild, which either queues the material with the substance
 * system or, on a clone's first request, gives it textures of its own. Immediate rebuilds,
 * animation and the global reload build on that call and add waiting or dirty inputs around it.
 * The material's flags and loading behaviour steer each path, and a frozen material is not queued
 * by RequestRebuild.
 */
#include "Modules/Substance/Scripting/ProceduralMaterialControl.h"
#include "Modules/Substance/Assets/ProceduralMaterial.h"
#include "Modules/Substance/Assets/ProceduralTexture.h"
#include "Modules/Substance/Scripting/ProceduralPropertyAccess.h"
#include "Modules/Substance/SubstanceSystem.h"
#include "Runtime/Objects/IdMap.h"

namespace
{
void SetEveryInputDirty(ProceduralMaterial& material)
{
    ProceduralMaterialData& data = material.GetDataForWriting();
    data.SetAllInputsDirty(true);
    data.m_Flags |= kMaterialPushAllInputs;
}
} // namespace

void RequestRebuild(ProceduralMaterial& material)
{
    ProceduralMaterialData& data = material.GetDataForWriting();
    if (data.m_Flags & kMaterialCloneTexturesAtRebuild)
    {
        // Cleared first, so the textures are cloned once and later requests take the normal path.
        data.m_Flags &= ~kMaterialCloneTexturesAtRebuild;
        if (data.m_LoadingBehavior != kLoadingBakeAndDiscard)
            PrepareOutputTextures(material);
        return;
    }
    SubstanceSystem* system = GetSubstanceSystem();
    if (data.m_LoadingBehavior == kLoadingBakeAndDiscard || material.IsBroken() || material.IsFrozen() || system == nullptr)
        return;
    // Raised before queueing, so isProcessing is already true once the request is in the queue.
    material.RaisePendingRebuildCount();
    system->QueueSubstance(material, false);
}

// Replaces each resolvable texture reference with a copy made for this material; references that
// do not resolve stay as they are.
void PrepareOutputTextures(ProceduralMaterial& material)
{
    for (PPtr<ProceduralTexture>& reference : material.GetTexturesForWriting())
    {
        Object* object = reference.GetInstanceID() != 0 ? DereferenceInstanceID(reference.GetInstanceID()) : nullptr;
        if (object == nullptr || !object->Is<ProceduralTexture>())
            continue;
        ProceduralTexture* copy = ProceduralTexture::CreateCopyForMaterial(*static_cast<ProceduralTexture*>(object), &material);
        if (copy != nullptr)
            copy->SetName((core::string(object->GetName()) + " (Clone)").c_str());
        reference = copy;
    }
    // The new textures hold no output from this material yet, so every input has to be pushed
    // again.
    SetEveryInputDirty(material);
    ProceduralMaterialData& data = material.GetDataForWriting();
    if (material.GetTextures().empty())
        data.m_Flags |= kMaterialBroken | kMaterialPushAllInputs;
    else
        material.ResolvePackageAndOutputs();
    if (data.m_LoadingBehavior == kLoadingNothing || data.m_LoadingBehavior == kLoadingNothingCached)
        data.m_Flags |= kMaterialGenerateAfterLinking;
    SubstanceSystem* system = GetSubstanceSystem();
    if (system == nullptr || material.IsBroken() || data.engineHandle != nullptr)
        return;
    if (!system->RequestLink(material))
        material.RaisePendingRebuildCount();
}

void RebuildTexturesImmediately(ProceduralMaterial& material)
{
    RequestRebuild(material);
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->WaitForMaterial(material);
}

// A second call has no effect. The wait must come before the release, or running work could still
// be using the engine handle and images.
void FreezeAndReleaseSourceData(ProceduralMaterial& material)
{
    if (material.IsFrozen())
        return;
    SubstanceSystem* system = GetSubstanceSystem();
    if (system != nullptr)
    {
        system->WaitForMaterial(material);
        // An animated material would otherwise ask for rebuilds it can no longer have.
        system->RemoveAnimatedMaterial(material.GetInstanceID());
    }
    ProceduralMaterialData& data = material.GetDataForWriting();
    data.FreeTextureInputImages();
    material.ReleaseEngineHandle();
    material.ClearSubstancePackage();
    // With the source data gone, texture inputs drop their references too.
    for (SubstanceInput& input : data.m_Inputs)
        if (input.internalType == 5)
            input.value.texture.SetInstanceID(0);
    data.m_Flags |= kMaterialFrozen;
}

void UpdateAnimationTime(ProceduralMaterial& material, float time)
{
    const int32_t rate = material.GetAnimationUpdateRate();
    if (rate <= 0 || material.IsFrozen())
        return;
    const float last = material.GetLastAnimationTime();
    // Goes on only if time ran backwards or more than the interval has passed. With a rate of 40
    // and a last time of 2.0, 2.03 is skipped while 2.05 and 1.5 proceed.
    if (!(time < last) && !(time > last + float(rate) / 1000.0f))
        return;
    material.SetLastAnimationTime(time);
    ProceduralValue value;
    value.components[0] = time;
    SetProceduralInput(material, "$time", value);
    RequestRebuild(material);
}

void RebuildAllMaterials(bool unload, bool reload)
{
    dynamic_array<Object*, 16> materials(kMemTempAlloc);
    Object::FindObjectsOfType(ProceduralMaterial::GetTypeStatic(), materials);
    SubstanceSystem* system = GetSubstanceSystem();
    if (materials.empty() || system == nullptr)
        return;
    // Textures are unloaded below, so no generation may still be running.
    system->WaitForAll();
    for (Object* object : materials)
    {
        ProceduralMaterial& material = *static_cast<ProceduralMaterial*>(object);
        if (material.IsFrozen())
            continue;
        // Starts from reload; while unloading, one texture in any other generation state cancels
        // the rebuild.
        bool rebuild = reload;
        for (const PPtr<ProceduralTexture>& reference : material.GetTextures())
        {
            ProceduralTexture* texture = unload ? static_cast<ProceduralTexture*>(FindObjectInIdMap(reference.GetInstanceID())) : nullptr;
            if (texture == nullptr || !texture->Is<ProceduralTexture>())
                continue;
            const int32_t state = texture->GetDescription().generationState;
            if (state != kGenerationStoredData && state != kGenerationGenerated)
                rebuild = false;
            else
            {
                texture->ClearHasData();
                texture->UnloadFromGfxDevice(false);
            }
        }
        if (!rebuild)
            continue;
        // RequestRebuild ignores these materials, so their existing textures are uploaded again
        // instead.
        if (material.GetData().m_LoadingBehavior == kLoadingBakeAndDiscard)
        {
            for (const PPtr<ProceduralTexture>& reference : material.GetTextures())
                if (Object* texture = FindObjectInIdMap(reference.GetInstanceID()); texture != nullptr && texture->Is<ProceduralTexture>())
                    static_cast<ProceduralTexture*>(texture)->UploadToGfxDevice();
            continue;
        }
        SetEveryInputDirty(material);
        RequestRebuild(material);
    }
    system->WaitForAll();
}

// Animated materials count as generated whatever their loading behaviour.
bool IsLoadTimeGenerated(const ProceduralMaterial& material)
{
    const ProceduralMaterialData& data = material.GetData();
    if (data.m_Flags & kMaterialAnimated)
        return true;
    return data.m_LoadingBehavior != kLoadingNothing && data.m_LoadingBehavior != kLoadingNothingCached;
}

// Overwrites any finer setting: kLoadingNothingCached becomes kLoadingNothing when false is
// passed.
void SetLoadTimeGenerated(ProceduralMaterial& material, bool generated)
{
    material.GetDataForWriting().m_LoadingBehavior = generated ? kLoadingGenerate : kLoadingNothing;
}

// Removes the cached mark from every input, so IsProceduralPropertyCached then answers false for
// all.
void ClearProceduralCache(ProceduralMaterial& material)
{
    for (SubstanceInput& input : material.GetDataForWriting().m_Inputs)
        input.flags &= ~kInputCached;
    SubstanceSystem* system = GetSubstanceSystem();
    if (!material.IsBroken() && system != nullptr)
        system->QueueSubstance(material, true);
}
