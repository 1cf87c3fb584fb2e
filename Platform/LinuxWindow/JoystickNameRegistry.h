#pragma once
// Joystick numbers for native modules' controllers that are not platform controllers: they come
// after the platform's, can be flagged connected or not, and appear in the names scripts read.
// Threads: main thread only.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

class JoystickNameRegistry
{
public:
    JoystickNameRegistry();
    ~JoystickNameRegistry();
    JoystickNameRegistry(const JoystickNameRegistry&) = delete;
    JoystickNameRegistry& operator=(const JoystickNameRegistry&) = delete;

    // Position in the combined list (platform names first), or -1; joystick number = answer + 1.
    int32_t GetIndex(const char* name, bool addIfMissing);
    // One string per entry in registration order; disconnected ones are empty.
    void GetNames(dynamic_array<core::string>& out) const;
    void SetConnected(const char* name, bool connected);
    void RefreshPlatformNamesIfStale();

private:
    struct RegisteredJoystick
    {
        core::string name;
        bool connected;
    };
    double m_LastRefreshTime = -2.0;
    dynamic_array<core::string> m_PlatformNames;
    dynamic_array<RegisteredJoystick> m_Entries;
};

int32_t FindRegisteredJoystick(const char* name);
int32_t FindOrRegisterJoystick(const char* name);
void GetRegisteredJoystickNames(dynamic_array<core::string>& out);
void SetRegisteredJoystickConnected(const char* name, bool connected);
void FillPlatformJoystickNames(dynamic_array<core::string>& out);
JoystickNameRegistry* GetJoystickNameRegistry();

// The clock the registry reads; the platform's seconds-since-start unless a test installs one.
typedef double (*JoystickRegistryClock)();
void SetJoystickRegistryClock(JoystickRegistryClock clock);
