// Script entries of the light probe set. Receivers and arguments are resolved before anything is
// allocated, since raising unwinds past native frames.
#include "Runtime/Camera/CameraBindingBlocks.h"
#include <cstring>
#include "Runtime/Camera/LightProbeContext.h"
#include "Runtime/Camera/LightProbes/LightProbes.h"
#include "Runtime/Camera/LightProbes/LightProbesScripting.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"

const char kBakedProbesCountMessage[] = "Coefficients array must have the same amount of elements as the probe count.";

// Takes the entries only when there is one per probe. With 4 probes, counts of 3 and 5 are refused
// before the set is touched, so no listener runs; a set without probes takes count 0 with a null
// pointer.
BakedProbesAssignment AssignBakedProbesFromScript(LightProbes& set, const SphericalHarmonicsL2* probes, int32_t count)
{
    if (count != set.GetCount())
        return BakedProbesAssignment::kWrongCount;
    set.SetBakedCoefficients(probes, count);
    return BakedProbesAssignment::kAssigned;
}

void GetInterpolatedLightProbe(const Vector3f& position, const Renderer* renderer, SphericalHarmonicsL2& out)
{
    // The context is built anew for every query, so the answer follows the set that is current at
    // the time of the call.
    LightProbeContext context;
    InitLightProbeContext(context);
    LightProbeCoordinates coordinates = LightProbeCoordinates();
    // The hint only chooses the cell where the walk starts; -1 stands for no earlier cell.
    const int32_t hint = renderer != nullptr ? renderer->GetRendererData().lightProbeIndex : -1;
    // The result can be ignored: without a mesh the walk leaves the cell index at -1, and the
    // blend below then answers the ambient probe.
    InterpolateLightProbeCoordinates(context, position, hint, coordinates);
    context.InterpolateSHOrAmbient(coordinates, out);
}

namespace
{
// A receiver without a native object and one of another class both raise a null reference. Raising
// does not return, so the cast at the end only sees a LightProbes.
LightProbes& ResolveLightProbes(ScriptingObjectPtr self)
{
    Object* object = GetEngineObjectFromScriptingObject(self);
    if (object == nullptr || !object->Is<LightProbes>())
        RaiseNullException();
    return static_cast<LightProbes&>(*object);
}

// A new managed array of `count` value-type elements copied from `source`.
template<class T>
ScriptingArrayPtr CopyToScriptingArray(CoreScriptingClassIndex elementClass, const T* source, int32_t count)
{
    // The bytes are copied as they are, so T must have the same size and layout as the managed
    // element class.
    ScriptingArrayPtr array = CreateScriptingArray(GetCoreScriptingClasses().Class(elementClass), int32_t(sizeof(T)), count);
    // An empty array has no element 0 whose address could be taken.
    if (count > 0)
        memcpy(GetScriptingArrayElementPtr(array, 0, int32_t(sizeof(T))), source, sizeof(T) * size_t(count));
    return array;
}

int32_t LightProbes_get_count(ScriptingObjectPtr self)
{
    return ResolveLightProbes(self).GetCount();
}

int32_t LightProbes_get_cellCount(ScriptingObjectPtr self)
{
    return ResolveLightProbes(self).GetCellCount();
}

ScriptingArrayPtr LightProbes_get_positions(ScriptingObjectPtr self)
{
    const dynamic_array<Vector3f>& positions = ResolveLightProbes(self).GetData().m_Positions;
    return CopyToScriptingArray(kCoreVector3, positions.data(), int32_t(positions.size()));
}

// The script gets a copy: changing its elements leaves the set alone until the array is assigned
// back.
ScriptingArrayPtr LightProbes_get_bakedProbes(ScriptingObjectPtr self)
{
    const dynamic_array<SphericalHarmonicsL2>& probes = ResolveLightProbes(self).GetBakedCoefficients();
    return CopyToScriptingArray(kCoreSphericalHarmonicsL2, probes.data(), int32_t(probes.size()));
}

// A null array counts as zero entries: accepted by a set without probes, refused with the count
// message by any other.
void LightProbes_set_bakedProbes(ScriptingObjectPtr self, ScriptingArrayPtr probes)
{
    LightProbes& set = ResolveLightProbes(self);
    const int32_t count = probes != nullptr ? GetScriptingArrayLength(probes) : 0;
    const SphericalHarmonicsL2* first = count > 0 ? static_cast<const SphericalHarmonicsL2*>(GetScriptingArrayElementPtr(probes, 0, int32_t(sizeof(SphericalHarmonicsL2)))) : nullptr;
    // The message is passed as an argument and not as the format, so its text is never parsed for
    // format codes.
    if (AssignBakedProbesFromScript(set, first, count) == BakedProbesAssignment::kWrongCount)
        RaiseArgumentException("%s", kBakedProbesCountMessage);
}

void LightProbes_INTERNAL_CALL_GetInterpolatedProbe(const Vector3f* position, ScriptingObjectPtr rendererObject, SphericalHarmonicsL2* out)
{
    if (position == nullptr || out == nullptr)
        RaiseNullException();
    // The renderer is optional: null, or an object that is no Renderer, just means a walk without
    // a hint, while a null position or output raises.
    Object* object = rendererObject != nullptr ? GetEngineObjectFromScriptingObject(rendererObject) : nullptr;
    const Renderer* renderer = object != nullptr && object->Is<Renderer>() ? static_cast<const Renderer*>(object) : nullptr;
    GetInterpolatedLightProbe(*position, renderer, *out);
}

// The casts drop the function types, so the compiler cannot check these signatures against the
// script declarations; both sides must be changed together. The null pair closes the table.
const InternalCallEntry kLightProbesCalls[] = {
    {"TovanEngine.LightProbes::get_count", reinterpret_cast<const void*>(LightProbes_get_count)},
    {"TovanEngine.LightProbes::get_cellCount", reinterpret_cast<const void*>(LightProbes_get_cellCount)},
    {"TovanEngine.LightProbes::get_positions", reinterpret_cast<const void*>(LightProbes_get_positions)},
    {"TovanEngine.LightProbes::get_bakedProbes", reinterpret_cast<const void*>(LightProbes_get_bakedProbes)},
    {"TovanEngine.LightProbes::set_bakedProbes", reinterpret_cast<const void*>(LightProbes_set_bakedProbes)},
    {"TovanEngine.LightProbes::INTERNAL_CALL_GetInterpolatedProbe", reinterpret_cast<const void*>(LightProbes_INTERNAL_CALL_GetInterpolatedProbe)},
    {nullptr, nullptr},
};

}

void RegisterLightProbesBindings()
{
    RegisterInternalCallBlock(kLightProbesCalls);
}
