#pragma once
// The typed key/value settings that the "prefs" section of the remote configuration fills and
// scripts read. Each new "prefs" object replaces the whole contents; values are not saved.
// Threads: filled on the cloud worker, read on the main thread; every access holds the mutex and
// copies values out under it. The script notification is posted to the main thread.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/Mutex.h"

struct JSONNode;
class RemoteConfigRegistry;

enum RemoteSettingType : int32_t
{
    kRemoteSettingInt = 0,
    kRemoteSettingFloat = 1,
    kRemoteSettingBool = 2,
    kRemoteSettingString = 3,
};

struct RemoteSettingValue
{
    core::string key{kMemString};
    RemoteSettingType type = kRemoteSettingInt;
    int32_t intValue = 0;
    double doubleValue = 0.0;
    bool boolValue = false;
    core::string text{kMemString};
};

class RemoteSettingsStore
{
public:
    // Runs on the main thread after the store was refilled (scripts' update callback).
    typedef void (*UpdateNotifier)();
    void SetUpdateNotifier(UpdateNotifier notifier) { m_Notifier = notifier; }

    int32_t GetInt(const core::string& key, int32_t defaultValue);
    float GetFloat(const core::string& key, float defaultValue);
    bool GetBool(const core::string& key, bool defaultValue);
    core::string GetString(const core::string& key, const core::string& defaultValue);
    bool HasKey(const core::string& key);
    int32_t GetCount();
    // Appends every key in the store's order.
    void GetKeys(dynamic_array<core::string>& keys);

    void StartListening(RemoteConfigRegistry* registry);
    void StopListening(RemoteConfigRegistry* registry);
    bool IsListening() const { return m_Listening; }

    // The "prefs" section: a root whose "prefs" member is an object refills the store (members
    // that are null, objects, arrays or integers beyond 32 bits are skipped; the first member of
    // a name wins) and posts the notifier; anything else changes nothing.
    static void OnPrefsSection(void* userData, const core::string& section, const JSONNode* root);

private:
    // Under the mutex: the value of the key, or null.
    const RemoteSettingValue* Find(const core::string& key) const;
    static void NotifyOnMainThread(void* userData);

    Mutex m_Mutex;
    // Sorted by key, byte-wise, a shorter prefix first.
    dynamic_array<RemoteSettingValue> m_Values{kMemDefault};
    bool m_Listening = false;
    UpdateNotifier m_Notifier = nullptr;
};
