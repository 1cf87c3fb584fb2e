#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Graphics/Light/Light.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"

IMPLEMENT_OBJECT_CLASS(GraphicsSettings, {.persistentTypeID = 30})

GraphicsSettings& GetGraphicsSettings()
{
    return *GetGraphicsSettingsPtr();
}

GraphicsSettings* GetGraphicsSettingsPtr()
{
    Object* manager = GetManagerFromContext(kGraphicsSettingsSlot);
    return manager != nullptr && manager->Is<GraphicsSettings>() ? static_cast<GraphicsSettings*>(manager) : nullptr;
}

void RefreshAllLights()
{
    dynamic_array<Object*, 16> lights;
    Object::FindObjectsOfType(Light::GetTypeStatic(), lights);
    for (Object* light : lights)
        static_cast<Light*>(light)->Precalc();
}

void GraphicsSettings::SetLightsUseLinearIntensity(bool value)
{
    if (value == m_LightsUseLinearIntensity)
        return;
    m_LightsUseLinearIntensity = value;
    RefreshAllLights();
}

void GraphicsSettings::SetLightsUseColorTemperature(bool value)
{
    if (value == m_LightsUseColorTemperature)
        return;
    m_LightsUseColorTemperature = value;
    RefreshAllLights();
}
