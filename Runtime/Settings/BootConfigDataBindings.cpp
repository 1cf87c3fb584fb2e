#include "Runtime/Settings/BootConfigDataBindings.h"
#include "Runtime/Core/Containers/ScriptHandleTable.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ScriptingStringArgument.h"
#include "Runtime/Settings/BootConfig.h"

namespace
{
ScriptHandleTable& Handles()
{
    static ScriptHandleTable s_Table(kMemDefault);
    return s_Table;
}

BootConfigData* ResolveStore(uint64_t handle)
{
    ScriptHandleStatus status;
    BootConfigData* store = static_cast<BootConfigData*>(Handles().Resolve(handle, status));
    if (store == nullptr)
        ErrorString("BootConfigData: the script's store handle is not valid; nothing is set");
    return store;
}

// A null key does nothing; a null value is passed on as null (the key alone).
template<void (BootConfigData::*change)(const char*, size_t, const char*, size_t)>
void ChangeStore(uint64_t handle, ScriptingStringPtr key, ScriptingStringPtr value)
{
    BootConfigData* store = ResolveStore(handle);
    if (store == nullptr || key == nullptr)
        return;
    ScriptingStringArgumentText keyText(key);
    ScriptingStringArgumentText valueText(value);
    (store->*change)(keyText.c_str(), keyText.size(), value != nullptr ? valueText.c_str() : nullptr, valueText.size());
}

const InternalCallEntry kBootConfigDataCalls[] = {
    { "TovanEngine.BootConfigData::Set", reinterpret_cast<const void*>(&ChangeStore<&BootConfigData::Set>) },
    { "TovanEngine.BootConfigData::Append", reinterpret_cast<const void*>(&ChangeStore<&BootConfigData::Append>) },
    { nullptr, nullptr },
};
}

uint64_t GetBootConfigDataScriptHandle(BootConfigData& store)
{
    static BootConfigData* s_Registered = nullptr;
    static ScriptHandle s_Handle = kNullScriptHandle;
    if (s_Registered != &store)
    {
        if (s_Registered != nullptr)
            Handles().Release(s_Handle);
        s_Handle = Handles().Register(&store);
        s_Registered = &store;
    }
    return s_Handle;
}

void RegisterBootConfigDataBindings()
{
    RegisterInternalCallBlock(kBootConfigDataCalls);
}

const InternalCallEntry* GetBootConfigDataBindingBlock() { return kBootConfigDataCalls; }
