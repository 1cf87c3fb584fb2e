#pragma once
// The one object that knows every loaded custom render texture and drives them: once per frame it
// prepares each texture, initialises those that are due, and updates those that are due in an
// order in which a texture is drawn after the custom render textures it samples. It binds each
// face or slice, sets the shader values the update shaders read, and draws one procedural quad
// per zone (a batch of zones per draw call).
// Created by the render-settings class set-up and destroyed by its clean-up. Main thread only.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Shaders/FastPropertyName.h"

class CustomRenderTexture;
class Material;
struct DeviceDepthState;

class CustomRenderTextureManager
{
public:
    CustomRenderTextureManager();
    ~CustomRenderTextureManager();

    // A texture whose update material's shader is unsupported is not registered.
    void Register(CustomRenderTexture& texture);
    // Removes the texture from every list and clears its dependency sets.
    void Unregister(CustomRenderTexture& texture);
    // Puts the texture in the lists its update and initialisation modes call for.
    void RefreshLists(CustomRenderTexture& texture);
    // Appends count updates (none for a realtime texture or count <= 0).
    void QueueUpdate(CustomRenderTexture& texture, int count);
    void QueueInitialize(CustomRenderTexture& texture);

    // The per-frame run; a second call in the same frame does nothing unless forced.
    void Update(bool force);
    // New device resources, then every registered texture initialised and updated next frame.
    void ReinitializeAll();
    void RebuildPendingDependencies();

    // Orders a list so that every texture comes after the textures it samples. Textures in a
    // cycle, and those that do not depend on each other, keep their list order; each entry is
    // kept as often as it is listed.
    static void SortByDependencies(dynamic_array<CustomRenderTexture*>& list);

private:
    void CreateResources();
    void ResetMaterialZoneArrays(CustomRenderTexture& texture);
    void InitializeTextures(const dynamic_array<CustomRenderTexture*>& list);
    void InitializeSlice(CustomRenderTexture& texture, int slice);
    void UpdateTextures(dynamic_array<CustomRenderTexture*>& list, bool sort);
    void UpdateTexture(CustomRenderTexture& texture);
    void UpdateSlice(CustomRenderTexture& texture, int slice);

    dynamic_array<CustomRenderTexture*> m_AllTextures;
    dynamic_array<CustomRenderTexture*> m_PendingInitializations;
    dynamic_array<CustomRenderTexture*> m_RealtimeInitializations;
    dynamic_array<CustomRenderTexture*> m_RealtimeUpdates;
    dynamic_array<CustomRenderTexture*> m_PendingUpdates;
    dynamic_array<CustomRenderTexture*> m_DependencyRebuilds;
    Material* m_BlitMaterial = nullptr;
    const DeviceDepthState* m_DepthState = nullptr;
    bool m_ResourcesCreated = false;
    bool m_RealtimeUpdatesChanged = false;
    int32_t m_LastFrame = -1;
    FastPropertyName m_Centers;
    FastPropertyName m_SizesAndRotations;
    FastPropertyName m_PrimitiveIDs;
    FastPropertyName m_Parameters;
    FastPropertyName m_Info;
    FastPropertyName m_SelfTexture2D;
    FastPropertyName m_SelfTexture3D;
    FastPropertyName m_SelfTextureCube;
};

// Null before the render-settings class set-up and after its clean-up.
CustomRenderTextureManager* GetCustomRenderTextureManager();
void CreateCustomRenderTextureManager();
void DestroyCustomRenderTextureManager();
