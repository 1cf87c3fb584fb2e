#pragma once
// The project-wide graphics settings, one of the global managers of "globalgamemanagers"
// (manager slot 6).
#include "Runtime/Objects/GameManager.h"

class GraphicsSettings : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(GraphicsSettings, GlobalGameManager)
public:
    using Super::Super;

    bool GetLightsUseLinearIntensity() const { return m_LightsUseLinearIntensity; }
    bool GetLightsUseColorTemperature() const { return m_LightsUseColorTemperature; }
    // Store the flag; a change makes every light recompute its derived data.
    void SetLightsUseLinearIntensity(bool value);
    void SetLightsUseColorTemperature(bool value);

private:
    bool m_LightsUseLinearIntensity = false;
    bool m_LightsUseColorTemperature = false;
};

GraphicsSettings& GetGraphicsSettings();
GraphicsSettings* GetGraphicsSettingsPtr();
// Runs Light::Precalc on every live light.
void RefreshAllLights();
