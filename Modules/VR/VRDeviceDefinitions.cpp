/*
 * Keeps the device definitions that providers hand in and finds them again by name. A registration
 * enters through the interface record, must pass the build's list of enabled VR devices, pushes
 * out a stored entry of the same name, and is then copied into a heap block of its own. A replaced
 * entry that the loaded device still points at moves to a second list, where a later registration
 * or the final clear frees it. The statistic readers at the end share no state with these lists.
 */
#include "Modules/VR/VRDeviceDefinitions.h"

#include <cstring>
#include "Modules/VR/VRDevice.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/GfxDevice/Interface/PluginInterfaceRegistry.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/BuildSettings.h"

namespace
{
const size_t kNameField = 64;

// Registration order; each entry allocated on its own so that pointers to it stay valid.
dynamic_array<TovanVRDeviceDefinition*>& Definitions()
{
    static dynamic_array<TovanVRDeviceDefinition*> s_Definitions(kMemVR);
    return s_Definitions;
}

// Replaced definitions a device still used when the replacement came.
dynamic_array<TovanVRDeviceDefinition*>& Retired()
{
    static dynamic_array<TovanVRDeviceDefinition*> s_Retired(kMemVR);
    return s_Retired;
}

// Compares addresses, not names: a replacement bears the same name as the entry the device was
// made from, and only that older entry has to stay alive.
bool InUse(const TovanVRDeviceDefinition* definition)
{
    const VRDevice* device = GetVRDevice();
    return device != nullptr && &device->GetDefinition() == definition;
}

void FreeRetiredNotInUse()
{
    dynamic_array<TovanVRDeviceDefinition*>& retired = Retired();
    // Walks from the end because erase moves later entries down; the indexes still to be visited
    // stay valid.
    for (size_t i = retired.size(); i-- > 0;)
        if (!InUse(retired[i]))
        {
            TOVAN_FREE(kMemVR, retired[i]);
            retired.erase(retired.begin() + i);
        }
}

// Without build settings no name counts as listed, so RegisterVRDevice then drops each definition
// it is given.
bool BuildListsName(const core::string& name)
{
    const BuildSettings* build = GetBuildSettingsPtr();
    if (build == nullptr)
        return false;
    for (const core::string& enabled : build->enabledVRDevices)
        if (VRDeviceNamesMatch(enabled.c_str(), enabled.size(), name.c_str(), name.size()))
            return true;
    return false;
}

// The parameter is already a copy and RegisterVRDevice stores another, so the provider need not
// keep its own record.
void RegisterDeviceByValue(TovanVRDeviceDefinition definition)
{
    RegisterVRDevice(definition);
}

void RequestEyeTextureRecreation()
{
    // Without a device there are no eye textures to make again.
    if (VRDevice* device = GetVRDevice())
        device->SetEyeTexturesDirty();
}

TovanVRInterface s_Interface = {&RegisterDeviceByValue, &RequestEyeTextureRecreation};
} // namespace

TovanVRInterface& GetVRInterface()
{
    return s_Interface;
}

void RegisterVRInterface()
{
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    registry->RegisterInterfaceByGuidHalves(TOVAN_VR_INTERFACE_GUID_HIGH, TOVAN_VR_INTERFACE_GUID_LOW, &s_Interface);
}

bool VRDeviceNamesMatch(const char* a, size_t aLength, const char* b, size_t bLength)
{
    // The length test comes first, so the byte comparison cannot run past the shorter name.
    return aLength == bLength && EqualBytesIgnoreCase(a, b, aLength);
}

core::string VRDefinitionName(const TovanVRDeviceDefinition& definition)
{
    // The scan stops at 64 bytes because a full field has no terminator; plain strlen would read
    // on into the next member.
    return core::string(definition.deviceName, strnlen(definition.deviceName, kNameField));
}

void RegisterVRDevice(const TovanVRDeviceDefinition& definition)
{
    const core::string name = VRDefinitionName(definition);
    if (!BuildListsName(name))
        return;
    dynamic_array<TovanVRDeviceDefinition*>& list = Definitions();
    for (size_t i = 0; i < list.size(); ++i)
    {
        const core::string stored = VRDefinitionName(*list[i]);
        if (!VRDeviceNamesMatch(stored.c_str(), stored.size(), name.c_str(), name.size()))
            continue;
        // The loaded device holds a bare pointer to its definition, so freeing that entry here
        // would leave the device reading freed memory.
        if (InUse(list[i]))
            Retired().push_back(list[i]);
        else
            TOVAN_FREE(kMemVR, list[i]);
        list.erase(list.begin() + i);
        // Stored names are unique, since each registration removes its match before adding itself,
        // so one hit ends the search.
        break;
    }
    // The copy is bytewise: pointers inside the record, such as the provider's functions, are
    // shared and must stay valid as long as the entry is used. Growing the list moves only its
    // pointers, never this block.
    auto* copy = static_cast<TovanVRDeviceDefinition*>(TOVAN_MALLOC(kMemVR, sizeof(TovanVRDeviceDefinition)));
    std::memcpy(copy, &definition, sizeof(TovanVRDeviceDefinition));
    list.push_back(copy);
    // An entry retired just above survives this sweep because it is still in use; entries from
    // earlier replacements go once their device is gone.
    FreeRetiredNotInUse();
}

TovanVRDeviceDefinition* FindVRDeviceDefinition(const core::string& name)
{
    for (TovanVRDeviceDefinition* definition : Definitions())
    {
        const core::string stored = VRDefinitionName(*definition);
        if (VRDeviceNamesMatch(stored.c_str(), stored.size(), name.c_str(), name.size()))
            return definition;
    }
    return nullptr;
}

size_t GetVRDeviceDefinitionCount()
{
    return Definitions().size();
}

const TovanVRDeviceDefinition* GetVRDeviceDefinitionAt(size_t index)
{
    return index < Definitions().size() ? Definitions()[index] : nullptr;
}

void ClearVRDeviceDefinitions()
{
    // Both lists are freed without the in-use test, so a device alive now would keep a dangling
    // definition.
    for (TovanVRDeviceDefinition* definition : Definitions())
        TOVAN_FREE(kMemVR, definition);
    Definitions().clear();
    for (TovanVRDeviceDefinition* definition : Retired())
        TOVAN_FREE(kMemVR, definition);
    Retired().clear();
}

namespace
{
// Clears the output before any test, so a null or invalid statistic yields zero bits, which read
// as 0 in the integer getters and 0.0f in the float one.
bool ReadStatistic(const VRDeviceStatistic* statistic, uint32_t& bits)
{
    bits = 0;
    if (statistic == nullptr || statistic->valid == 0)
        return false;
    std::memcpy(&bits, &statistic->value, sizeof(bits));
    return true;
}
} // namespace

bool TryGetGPUTimeLastFrame(const VRDeviceStatistics* stats, float& out)
{
    uint32_t bits = 0;
    // The member's address is formed only for a non-null block; ReadStatistic handles the null
    // passed otherwise.
    const bool valid = ReadStatistic(stats != nullptr ? &stats->gpuTimeLastFrame : nullptr, bits);
    std::memcpy(&out, &bits, sizeof(out));
    return valid;
}

bool TryGetDroppedFrameCount(const VRDeviceStatistics* stats, int32_t& out)
{
    uint32_t bits = 0;
    const bool valid = ReadStatistic(stats != nullptr ? &stats->droppedFrameCount : nullptr, bits);
    out = int32_t(bits);
    return valid;
}

bool TryGetFramePresentCount(const VRDeviceStatistics* stats, int32_t& out)
{
    uint32_t bits = 0;
    const bool valid = ReadStatistic(stats != nullptr ? &stats->framePresentCount : nullptr, bits);
    out = int32_t(bits);
    return valid;
}
