/*
 * Numbers joysticks registered by name, offset by how many the platform lists itself. The free
 * functions all go through one registry object, made by the runtime initialiser or by the first
 * caller if that comes earlier. Lookups refresh a cached copy of the platform's names when it is
 * over a second old. Entries are not removed, only flagged, so an entry's position holds for the
 * registry's life while the platform offset may change.
 */
#include "Platform/LinuxWindow/JoystickNameRegistry.h"
#include <cstring>
#include "Platform/Linux/RuntimeEnvironment.h"
#include "Platform/LinuxWindow/GameControllers.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
JoystickRegistryClock s_Clock = &GetTimeSinceStartup;
// The platform's list is asked at most this often.
constexpr double kRefreshSeconds = 1.0;

struct RegistryRecord
{
    JoystickNameRegistry* instance;
    MemLabelIdentifier label;
    size_t alignment;
    char name[64];
};
RegistryRecord s_Registry = {nullptr, kMemInput, 16, ""};

void CreateRegistry(void* userData)
{
    RegistryRecord* record = static_cast<RegistryRecord*>(userData);
    // An early call to GetJoystickNameRegistry may have made the registry already; a second one
    // here would lose its entries.
    if (record->instance == nullptr)
        record->instance = TOVAN_NEW_ALIGNED(JoystickNameRegistry, record->label, record->alignment)();
}

void DestroyRegistry(void* userData)
{
    RegistryRecord* record = static_cast<RegistryRecord*>(userData);
    TOVAN_DELETE(record->instance, record->label);
    // Cleared so that a later lookup makes a new registry instead of using the deleted one.
    record->instance = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_RegistryRegistration(CreateRegistry, DestroyRegistry, 0, &s_Registry);
}

JoystickNameRegistry::JoystickNameRegistry() = default;
JoystickNameRegistry::~JoystickNameRegistry() = default;

int32_t JoystickNameRegistry::GetIndex(const char* name, bool addIfMissing)
{
    if (name == nullptr)
        return -1;
    int32_t position = -1;
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (m_Entries[i].name == name)
        {
            position = int32_t(i);
            break;
        }
    if (position < 0)
    {
        if (!addIfMissing)
            return -1;
        m_Entries.push_back(RegisteredJoystick{core::string(name), true});
        position = int32_t(m_Entries.size()) - 1;
    }
    // Refreshed before the sum below, so the offset is at most about a second old. With two
    // platform names, the entry at position 1 gets index 3.
    RefreshPlatformNamesIfStale();
    return position + int32_t(m_PlatformNames.size());
}

void JoystickNameRegistry::GetNames(dynamic_array<core::string>& out) const
{
    out.clear_dealloc();
    // A disconnected entry still takes a slot, so the ones after it keep their positions.
    for (const RegisteredJoystick& entry : m_Entries)
        out.push_back(entry.connected ? entry.name : core::string());
}

void JoystickNameRegistry::SetConnected(const char* name, bool connected)
{
    if (name == nullptr)
        return;
    for (RegisteredJoystick& entry : m_Entries)
        if (entry.name == name)
        {
            entry.connected = connected;
            return;
        }
}

void JoystickNameRegistry::RefreshPlatformNamesIfStale()
{
    double now = s_Clock();
    // m_LastRefreshTime starts at -2, so even a first call at time 0 refreshes: 0 - (-2) = 2 is
    // over the limit.
    if (now - m_LastRefreshTime <= kRefreshSeconds)
        return;
    FillPlatformJoystickNames(m_PlatformNames);
    m_LastRefreshTime = now;
}

JoystickNameRegistry* GetJoystickNameRegistry()
{
    // Callers before the runtime initialisers (tools, tests) still find a registry.
    if (s_Registry.instance == nullptr)
        CreateRegistry(&s_Registry);
    return s_Registry.instance;
}

int32_t FindRegisteredJoystick(const char* name)
{
    return GetJoystickNameRegistry()->GetIndex(name, false);
}

int32_t FindOrRegisterJoystick(const char* name)
{
    return GetJoystickNameRegistry()->GetIndex(name, true);
}

void GetRegisteredJoystickNames(dynamic_array<core::string>& out)
{
    GetJoystickNameRegistry()->GetNames(out);
}

void SetRegisteredJoystickConnected(const char* name, bool connected)
{
    GetJoystickNameRegistry()->SetConnected(name, connected);
}

void FillPlatformJoystickNames(dynamic_array<core::string>& out)
{
    GetJoystickNames(out);
}

void SetJoystickRegistryClock(JoystickRegistryClock clock)
{
    s_Clock = clock != nullptr ? clock : &GetTimeSinceStartup;
}
