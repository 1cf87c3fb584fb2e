#pragma once
// The global settings object that names the cluster inputs. The stored table (m_Inputs) comes
// from "globalgamemanagers"; inputs added by scripts live in a second list that is never saved.
// Every lookup by name searches the stored table first, then the added list, so "table order"
// below always means every stored input in order, then every added one in order.
//
// On the master the device registry refreshes every input once per frame and the frame state
// carries all values to the slaves, which overwrite their own inputs with them: master and
// slaves must hold the same table and make the same AddInput calls in the same order, since the
// value block carries no names.
// Threads: main thread only.
#include "Modules/ClusterInput/ClusterInput.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Objects/GameManager.h"

class ClusterInputManager final : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(ClusterInputManager, GlobalGameManager)
public:
    typedef dynamic_array<ClusterInput> InputList;

    ClusterInputManager(MemLabelIdentifier label, ObjectCreationMode mode);

    // Empties both lists.
    void Reset() override;

    static ClusterInput* FindInputInList(InputList& list, const core::string& name);
    ClusterInput* FindInput(const core::string& name);

    // Refused (console message, false, both lists unchanged) for a name already in either list.
    bool AddInput(const core::string& name, const core::string& deviceName, const core::string& serverUrl, int32_t index, int32_t type);
    // Changes an added input's device, server, index and kind; stored inputs and unknown names
    // are refused with their console messages.
    bool EditInput(const core::string& name, const core::string& deviceName, const core::string& serverUrl, int32_t index, int32_t type);

    // Every input copies its value out of the device registry, in table order.
    void UpdateInputs();
    bool IsInputConnected(const core::string& name);

    // The input-state block: 33 bytes per input in table order, no count, no names.
    void WriteInputValues(CachedWriter& writer) const;
    void ReadInputValues(CachedReader& reader);
    uint32_t GetInputValuesSize() const { return uint32_t(m_Inputs.size() + m_AddedInputs.size()) * ClusterInput::kValueSetSize; }

    InputList& GetInputs() { return m_Inputs; }
    InputList& GetAddedInputs() { return m_AddedInputs; }

private:
    template<class Function>
    void ForEachInput(Function function);

    InputList m_Inputs;
    InputList m_AddedInputs;
};

// The manager of the global slot; GetClusterInputManager asserts that it exists.
ClusterInputManager& GetClusterInputManager();
ClusterInputManager* GetClusterInputManagerPtr();
