#pragma once
// Modules whose settings have not been built yet: each holds its on/off switch, stores it under
// its own name and resets it to its default. Built modules have their own headers.
#include "Modules/ParticleSystem/Modules/ParticleModule.h"

#define PARTICLE_MODULE_SHELL(Name, on)                                   \
    class Name : public ParticleModule                                     \
    {                                                                      \
    public:                                                                \
        static constexpr const char* kSerializedName = #Name;              \
        static const char* GetTypeString() { return kSerializedName; }     \
        void Reset() { m_Enabled = on; }                                   \
        template<class TransferFunction>                                   \
        void Transfer(TransferFunction& transfer) { ParticleModule::Transfer(transfer); } \
    };

#define PARTICLE_MODULE(Name, on) PARTICLE_MODULE_SHELL(Name, on)
#define BUILT_PARTICLE_MODULE(Name, on)
#include "Modules/ParticleSystem/Modules/ParticleModuleList.inc"
#undef PARTICLE_MODULE
#undef BUILT_PARTICLE_MODULE
#undef PARTICLE_MODULE_SHELL
