#pragma once
// The scene's wind zones as the external-forces module reads them. The wind zone component fills
// this list through one interface; until a list is set (or in a player without wind zones) the
// list is empty, so the module has nothing to gather and changes no particle.
#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Matrix4x4f.h"

enum WindZoneMode : int32_t
{
    kWindZoneDirectional = 0,
    kWindZoneSpherical = 1,
};

// One zone's settings with their defaults, and its transform's local-to-world matrix.
struct WindZoneSample
{
    Matrix4x4f localToWorld;
    int32_t m_Mode = kWindZoneDirectional;
    float m_Radius = 20.0f;
    float m_WindMain = 1.0f;
    float m_WindTurbulence = 1.0f;
    float m_WindPulseMagnitude = 0.5f;
    float m_WindPulseFrequency = 0.01f;
};

// The zones enabled on active game objects, in the order they were enabled. Main thread only.
class WindZoneList
{
public:
    virtual ~WindZoneList() = default;
    virtual size_t GetCount() const = 0;
    // Fills `out` with zone `index` (below GetCount()).
    virtual void GetZone(size_t index, WindZoneSample& out) const = 0;
};

// One writer: the wind zones' owner at start-up (tests set stand-ins). Null restores the empty list.
void SetWindZoneList(const WindZoneList* list);
const WindZoneList& GetWindZoneList();
