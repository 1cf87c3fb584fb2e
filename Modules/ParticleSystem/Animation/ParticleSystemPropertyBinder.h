#pragma once
// Lets animation clips read and write particle module values by name ("ClampVelocityModule.
// x.scalar"): the modules' property rows gathered once into one table sorted by the CRC-32 of
// their names, served through the animation module's binding interface.
#include <cstdint>
#include "Modules/ParticleSystem/Modules/ParticleModule.h"
#include "Runtime/Animation/AnimatedPropertyHandler.h"
#include "Runtime/Core/Containers/DynamicArray.h"

// How the binder reaches a bound particle system; the particle system gives both functions.
struct ParticleSystemBindingAccess
{
    // The system's module set; null when the object has none.
    ParticleSystemModules* (*getModules)(Object* system);
    // Waits until no update job of the system runs.
    void (*syncJobs)(Object* system);
};

class ParticleSystemPropertyBinder : public AnimatedPropertyHandler
{
public:
    explicit ParticleSystemPropertyBinder(const ParticleSystemBindingAccess& access) : m_Access(access) {}

    // Gathers the handlers' rows (in the given order) and sorts them by hash, compared signed.
    void Build(ParticleModulePropertyHandler* const* handlers, int count);
    // The row with this hash, or null.
    const ParticlePropertyEntry* Find(uint32_t hash) const;
    const RTTI* FindValueKind(uint32_t hash) const;
    const dynamic_array<ParticlePropertyEntry>& GetRows() const { return m_Rows; }

    float GetFloatValue(const ResolvedCurve& curve) override;
    void SetFloatValue(const ResolvedCurve& curve, float value) override;
    // Module rows are numbers only.
    void SetObjectReferenceValue(const ResolvedCurve&, InstanceID) override {}
    InstanceID GetObjectReferenceValue(const ResolvedCurve&) override { return InstanceID(); }
    bool ParseAttribute(const char* attributePath, bool isObjectReferenceCurve, PropertyCurveBinding& binding) override;
    const RTTI* ResolveAttribute(const PropertyCurveBinding& binding, uint32_t& resolvedAttribute) override;

private:
    ParticlePropertyTarget TargetOf(const ResolvedCurve& curve) const;

    ParticleSystemBindingAccess m_Access;
    dynamic_array<ParticlePropertyEntry> m_Rows;
};

// The animation module keeps class bindings by number; particle systems use this one.
constexpr int32_t kParticleSystemAnimationBindingIndex = 27;

// Creates the one binder with every module's rows and registers it for `particleSystemType`;
// without an animation module nothing is created. Called from the particle system's class set-up.
void CreateParticleSystemPropertyBinder(const RTTI& particleSystemType, const ParticleSystemBindingAccess& access);
void DestroyParticleSystemPropertyBinder();
ParticleSystemPropertyBinder* GetParticleSystemPropertyBinder();

// The module handlers in the binder's order (21: the sub-emitter module has no rows).
int GetParticleModulePropertyHandlers(ParticleModulePropertyHandler* const** handlers);
