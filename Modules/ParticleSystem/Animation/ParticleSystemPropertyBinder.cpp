/*
 * Answers animation curves on particle module values by looking up a name hash in one sorted
 * table. CreateParticleSystemPropertyBinder fills the table from the module handlers and then
 * registers the binder. ParseAttribute turns a path into a hash, ResolveAttribute gives its value
 * kind, and the float getter and setter find the row again on each call and pass the work to the
 * row's handler. The table's order and the search share one signed comparison, and Build must run
 * before lookups can succeed.
 */
#include "Modules/ParticleSystem/Animation/ParticleSystemPropertyBinder.h"
#include <algorithm>
#include "Modules/ParticleSystem/Modules/InitialModuleProperties.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// The signed cast must match the sort in Build: hash 0x80000000 is negative here and comes before
// 0x00000001, so an unsigned comparison would make the binary search miss rows.
bool HashLess(const ParticlePropertyEntry& row, uint32_t hash)
{
    return int32_t(row.nameHash) < int32_t(hash);
}
}

void ParticleSystemPropertyBinder::Build(ParticleModulePropertyHandler* const* handlers, int count)
{
    // Clearing first lets a repeated Build replace the rows instead of doubling them.
    m_Rows.clear();
    for (int i = 0; i < count; ++i)
        handlers[i]->BuildPropertyTable(m_Rows);
    std::sort(m_Rows.begin(), m_Rows.end(), [](const ParticlePropertyEntry& a, const ParticlePropertyEntry& b) { return int32_t(a.nameHash) < int32_t(b.nameHash); });
}

const ParticlePropertyEntry* ParticleSystemPropertyBinder::Find(uint32_t hash) const
{
    const ParticlePropertyEntry* end = m_Rows.data() + m_Rows.size();
    const ParticlePropertyEntry* row = std::lower_bound(m_Rows.data(), end, hash, HashLess);
    // The search stops at the first row not below the hash, which may belong to a larger hash,
    // hence the equality test. In an empty table row equals end, and the test order avoids reading
    // it.
    return row != end && row->nameHash == hash ? row : nullptr;
}

const RTTI* ParticleSystemPropertyBinder::FindValueKind(uint32_t hash) const
{
    const ParticlePropertyEntry* row = Find(hash);
    return row ? row->valueKind : nullptr;
}

ParticlePropertyTarget ParticleSystemPropertyBinder::TargetOf(const ResolvedCurve& curve) const
{
    // With no target or no accessor the modules pointer stays null, and the handler still receives
    // the target.
    ParticleSystemModules* modules = curve.target && m_Access.getModules ? m_Access.getModules(curve.target) : nullptr;
    return ParticlePropertyTarget{curve.target, modules, m_Access.syncJobs};
}

float ParticleSystemPropertyBinder::GetFloatValue(const ResolvedCurve& curve)
{
    const ParticlePropertyEntry* row = Find(curve.attribute);
    // An unknown hash reads as 0, which a caller can't tell from a stored zero.
    if (!row)
        return 0.0f;
    ParticlePropertyTarget target = TargetOf(curve);
    return row->handler->GetPropertyValue(target, row->index);
}

void ParticleSystemPropertyBinder::SetFloatValue(const ResolvedCurve& curve, float value)
{
    const ParticlePropertyEntry* row = Find(curve.attribute);
    if (!row)
        return;
    ParticlePropertyTarget target = TargetOf(curve);
    row->handler->SetPropertyValue(target, row->index, value);
}

bool ParticleSystemPropertyBinder::ParseAttribute(const char* attributePath, bool isObjectReferenceCurve, PropertyCurveBinding& binding)
{
    // The binding is filled in even when the name is unknown and false is returned.
    binding.attribute = PropertyNameHash(attributePath);
    binding.isObjectReferenceCurve = isObjectReferenceCurve;
    return Find(binding.attribute) != nullptr;
}

const RTTI* ParticleSystemPropertyBinder::ResolveAttribute(const PropertyCurveBinding& binding, uint32_t& resolvedAttribute)
{
    // This early exit leaves resolvedAttribute untouched, whereas an unknown hash is still copied
    // out before null is returned.
    if (binding.isObjectReferenceCurve)
        return nullptr;
    resolvedAttribute = binding.attribute;
    return FindValueKind(binding.attribute);
}

namespace
{
ParticleSystemPropertyBinder* s_Binder = nullptr;

ParticleModulePropertyHandler* const kHandlers[] = {
    &g_ClampVelocityModulePropertyHandler, &g_CollisionModulePropertyHandler, &g_ColorBySpeedModulePropertyHandler, &g_ColorModulePropertyHandler,
    &g_CustomDataModulePropertyHandler, &g_ExternalForcesModulePropertyHandler, &g_EmissionModulePropertyHandler, &g_ForceModulePropertyHandler,
    &g_InheritVelocityModulePropertyHandler, &g_InitialModulePropertyHandler, &g_LightsModulePropertyHandler, &g_NoiseModulePropertyHandler,
    &g_RotationBySpeedModulePropertyHandler, &g_RotationModulePropertyHandler, &g_ShapeModulePropertyHandler, &g_SizeBySpeedModulePropertyHandler,
    &g_SizeModulePropertyHandler, &g_TrailModulePropertyHandler, &g_TriggerModulePropertyHandler, &g_UVModulePropertyHandler, &g_VelocityModulePropertyHandler,
};
}

int GetParticleModulePropertyHandlers(ParticleModulePropertyHandler* const** handlers)
{
    *handlers = kHandlers;
    return int(sizeof(kHandlers) / sizeof(kHandlers[0]));
}

void CreateParticleSystemPropertyBinder(const RTTI& particleSystemType, const ParticleSystemBindingAccess& access)
{
    AnimationInterface* animation = GetAnimationInterface();
    // A second call while a binder exists changes nothing, and its arguments are ignored.
    if (animation == nullptr || s_Binder != nullptr)
        return;
    s_Binder = TOVAN_NEW_ALIGNED(ParticleSystemPropertyBinder, kMemParticles, 16)(access);
    ParticleModulePropertyHandler* const* handlers;
    int count = GetParticleModulePropertyHandlers(&handlers);
    // The rows are built before registration, so the animation module receives a filled table.
    s_Binder->Build(handlers, count);
    animation->RegisterCustomBinding(particleSystemType, kParticleSystemAnimationBindingIndex, s_Binder);
}

void DestroyParticleSystemPropertyBinder()
{
    if (s_Binder == nullptr)
        return;
    // The animation module must not keep a handler that is about to be freed.
    GetAnimationModule().UnregisterCustomBinding(kParticleSystemAnimationBindingIndex);
    TOVAN_DELETE(s_Binder, kMemParticles);
    // Resetting the pointer makes a second destroy harmless and lets a later create succeed.
    s_Binder = nullptr;
}

ParticleSystemPropertyBinder* GetParticleSystemPropertyBinder()
{
    return s_Binder;
}
