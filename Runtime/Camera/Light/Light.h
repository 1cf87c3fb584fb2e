#pragma once
// The component that makes a game object a light source. Nearly all of its settings, and what
// rendering derives from them, live in its SharedLightData record; every writer makes that record
// unique first (copy on write). Enabled lights on active game objects are in the light manager's
// list and keep a halo and a lens-flare entry with those managers. Main thread only.
#include <cstddef>
#include <cstdint>
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Objects/Behaviour.h"

class RenderingCommandBuffer;
class Texture;

// The reference to a lens-flare asset, stored as "PPtr<Flare>".
struct LightFlareReference
{
    InstanceID id = kInstanceIDNone;
};

class Light : public Behaviour
{
    DECLARE_OBJECT_CLASS(Light, Behaviour)
public:
    Light(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Light() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    // ---- copy on write ----
    void UnshareLightData();
    void EnsureUniqueLightData();
    // Readers that keep the record beyond the call add a reference of their own.
    SharedLightData& GetLightData() const { return *m_LightData; }

    // ---- settings ----
    void SetIntensity(float intensity);
    void SetColor(const ColorRGBAf& color);
    void SetType(int32_t type);
    void SetCookie(Texture* texture);
    void SetShadows(int32_t type);
    void SetAlreadyLightmapped(bool lightmapped);
    void SetRange(float range);
    void SetSpotAngle(float angle);
    void SetCookieSize(float size);
    void SetDrawHalo(bool drawHalo);
    void SetFlare(InstanceID flare);
    InstanceID GetFlare() const { return m_Flare.id; }
    float GetIntensity() const { return m_LightData->m_Intensity; }
    int32_t GetLightType() const { return m_LightData->m_Type; }

    // ---- command buffers per light event (0..5) ----
    void AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer, int32_t shadowPassMask);
    void RemoveCommandBuffer(int32_t event, RenderingCommandBuffer* buffer);
    void RemoveCommandBuffers(int32_t event);
    void RemoveAllCommandBuffers();
    int32_t GetCommandBufferCount(int32_t event) const;

    // Empty: the GI default; 13 values: those samples; any other count is refused (false).
    [[nodiscard]] bool SetFalloffTable(const float* values, size_t count);

    // ---- derived data ----
    void Precalc();
    void RefreshTransformData();
    void RefreshAfterTransformChange();
    void SetupHalo();
    void SetupFlare();
    void DeleteFlare();
    int32_t GetHaloHandle() const { return m_HaloHandle; }
    int32_t GetFlareHandle() const { return m_FlareHandle; }

    // The light manager's intrusive list link; both null while the light is not listed.
    Light* m_ListPrevious = nullptr;
    Light* m_ListNext = nullptr;
    // The index of the light's record in the manager's culling array; -1 while not listed.
    int32_t m_CullingSlot = -1;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    bool IsEventInRange(int32_t event, const char* operation) const;
    bool IsLiveAndActive() const;

    SharedLightData* m_LightData;
    LightFlareReference m_Flare;
    int32_t m_HaloHandle;
    int32_t m_FlareHandle;
};

// Runs the light manager's pending transform refresh when this light's data may be stale.
void UpdateLightTransformIfChanged(Light& light);
// Runs Precalc on every live light (the graphics settings' light flags changed).
void RefreshAllLights();

