#pragma once
// The main module's 30 animated values: rows 0 to 2 are the particle system's looping, simulation
// speed and start delay (their names carry no module prefix), rows 3 to 29 the module's curves,
// colours and rotation direction.
#include "Modules/ParticleSystem/Modules/ParticleModule.h"

class InitialModulePropertyHandler : public ParticleModulePropertyHandler
{
public:
    void BuildPropertyTable(dynamic_array<ParticlePropertyEntry>& rows) override;
    float GetPropertyValue(ParticlePropertyTarget& target, int index) override;
    void SetPropertyValue(ParticlePropertyTarget& target, int index, float value) override;
};

extern InitialModulePropertyHandler g_InitialModulePropertyHandler;
