/*
 * Holds two lists of inputs, one stored and one filled at run time, and moves their values in and
 * out by position. AddInput and EditInput change only the added list; they look at the stored one
 * just to refuse the names it holds. UpdateInputs, WriteInputValues and ReadInputValues walk both
 * lists in the same order, stored before added, and that order alone ties a value set to its
 * input.
 */
#include "Modules/ClusterInput/ClusterInputManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(ClusterInputManager, {.persistentTypeID = 236})

namespace
{
bool SameName(const core::string& a, const core::string& b)
{
    // Equal sizes are settled first, so memcmp never runs past the shorter name, and two empty
    // names match without calling it. The comparison is by bytes: "Twin" matches neither "twin"
    // nor "Twin " with a space.
    return a.size() == b.size() && (a.empty() || memcmp(a.data(), b.data(), a.size()) == 0);
}
}

ClusterInputManager& GetClusterInputManager()
{
    ClusterInputManager* manager = GetClusterInputManagerPtr();
    Assert(manager != nullptr);
    return *manager;
}

ClusterInputManager* GetClusterInputManagerPtr()
{
    // The cast is unchecked, so the slot must hold a ClusterInputManager or null; null passes
    // through to the caller.
    return static_cast<ClusterInputManager*>(GetManagerFromContext(kClusterInputManagerSlot));
}

ClusterInputManager::ClusterInputManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_Inputs(kMemClusterInput), m_AddedInputs(kMemClusterInput)
{
}

void ClusterInputManager::Reset()
{
    Super::Reset();
    m_Inputs.clear();
    m_AddedInputs.clear();
}

ClusterInput* ClusterInputManager::FindInputInList(InputList& list, const core::string& name)
{
    // The first match wins when a list holds a name twice. The result points into the list's own
    // storage, so it must not be kept across a change to that list.
    for (ClusterInput& input : list)
        if (SameName(input.m_Name, name))
            return &input;
    return nullptr;
}

ClusterInput* ClusterInputManager::FindInput(const core::string& name)
{
    ClusterInput* input = FindInputInList(m_Inputs, name);
    return input != nullptr ? input : FindInputInList(m_AddedInputs, name);
}

bool ClusterInputManager::AddInput(const core::string& name, const core::string& deviceName, const core::string& serverUrl, int32_t index, int32_t type)
{
    if (FindInputInList(m_Inputs, name) != nullptr)
    {
        PrintConsole("Cluster Input : Cannot add input %s. It existed in serialized Cluster Input. Check Project Settings > Cluster Input.\n", name.c_str());
        return false;
    }
    if (FindInputInList(m_AddedInputs, name) != nullptr)
    {
        PrintConsole("Cluster Input : Cannot add input %s. It was added before. Use EditInput if you like to edit added input.\n", name.c_str());
        return false;
    }
    m_AddedInputs.push_back(ClusterInput(name, deviceName, serverUrl, index, type));
    return true;
}

bool ClusterInputManager::EditInput(const core::string& name, const core::string& deviceName, const core::string& serverUrl, int32_t index, int32_t type)
{
    if (FindInputInList(m_Inputs, name) != nullptr)
    {
        PrintConsole("Cluster Input : Cannot Edit input %s. It existed in serialized Cluster Input. Edit at Project Settings > Cluster Input.\n", name.c_str());
        return false;
    }
    ClusterInput* input = FindInputInList(m_AddedInputs, name);
    if (input == nullptr)
    {
        PrintConsole("Cluster Input : Cannot find input %s. Use AddInput if you like to add a new input entry.\n", name.c_str());
        return false;
    }
    input->m_DeviceName = deviceName;
    input->m_ServerUrl = serverUrl;
    input->m_Index = index;
    input->m_Type = type;
    // The key was built for the old device and server, so it is marked stale. The values read last
    // stay until something overwrites them.
    input->m_DeviceKeyDirty = true;
    return true;
}

template<class Function>
void ClusterInputManager::ForEachInput(Function function)
{
    for (ClusterInput& input : m_Inputs)
        function(input);
    for (ClusterInput& input : m_AddedInputs)
        function(input);
}

void ClusterInputManager::UpdateInputs()
{
    ForEachInput([](ClusterInput& input) { input.RefreshFromDevice(); });
}

bool ClusterInputManager::IsInputConnected(const core::string& name)
{
    const ClusterInput* input = FindInput(name);
    return input != nullptr && input->IsConnected();
}

void ClusterInputManager::WriteInputValues(CachedWriter& writer) const
{
    // ForEachInput is not const, so its two loops are spelled out here. Their order must stay the
    // same as there, or ReadInputValues would give values to the wrong inputs.
    for (const ClusterInput& input : m_Inputs)
        input.WriteValues(writer);
    for (const ClusterInput& input : m_AddedInputs)
        input.WriteValues(writer);
}

void ClusterInputManager::ReadInputValues(CachedReader& reader)
{
    // A master with fewer inputs than this node sends fewer value sets: reading stops at the
    // message's end and the inputs past it read zeros. Running into the end is no damage to
    // report, so the reader is never asked to read past it.
    ForEachInput([&reader](ClusterInput& input) {
        const uint64_t position = reader.GetAbsolutePosition();
        const uint64_t end = reader.GetRangeEnd();
        // position <= end is tested before the subtraction, which is unsigned and would wrap to a
        // huge count. With a 33-byte message the first input sees 33 - 0 and reads; the second
        // sees 33 - 33 = 0 and is cleared. A partial set of 20 bytes is not read at all, so no
        // input mixes new values with zeros.
        if (!reader.IsOutOfBounds() && position <= end && end - position >= ClusterInput::kValueSetSize)
            input.ReadValues(reader);
        else
            input.ClearValues();
    });
}

// The stored table only; the added inputs are never saved. Reading resizes the table to the
// stored count: entries that existed keep their run-time state.
template<class TransferFunction>
void ClusterInputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER_WITH_FLAGS(m_Inputs, kAlignBytesFlag);
}

IMPLEMENT_TRANSFERS(ClusterInputManager)
