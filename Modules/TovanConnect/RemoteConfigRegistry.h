#pragma once
// Where parts of the engine register for a named section of the remote configuration ("connect",
// "prefs", ...) and how a configuration document reaches them. Reference counted.
// Threads: registration on the main thread, Dispatch on the cloud worker. The section list is
// guarded by a mutex; Dispatch copies a section's callbacks under it and calls them outside it,
// so a callback may register or remove listeners.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Threads/Mutex.h"

struct JSONNode;

// The order of section names and remote setting keys: byte-wise, a shorter prefix first.
int CompareConfigKeys(const char* a, size_t aLength, const char* b, size_t bLength);

// root: the document's root object.
typedef void (*RemoteConfigCallback)(void* userData, const core::string& section, const JSONNode* root);

class RemoteConfigRegistry
{
public:
    static constexpr size_t kMaxCallbacksPerSection = 65;

    static RemoteConfigRegistry* Create();
    void Retain() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    // The release that brings the count to 0 destroys the registry.
    void Release();

    // A full section logs "Callback registration failed. Increase kMaxCallback." and answers false.
    bool AddListener(const char* section, RemoteConfigCallback callback, void* userData);
    // Removes the first entry with this callback and user data.
    void RemoveListener(const char* section, RemoteConfigCallback callback, void* userData);
    size_t GetListenerCount(const char* section);

    // Parses the document and calls, section by section in byte-wise key order, the callbacks of
    // every section that the root object has a member of. False when the text is not JSON.
    bool Dispatch(const char* text, size_t length);

private:
    struct Entry
    {
        RemoteConfigCallback callback;
        void* userData;
    };
    struct Section
    {
        core::string name{kMemString};
        dynamic_array<Entry> entries{kMemDefault};
    };

    RemoteConfigRegistry() = default;
    ~RemoteConfigRegistry();
    Section& FindOrInsert(const char* name);

    std::atomic<int32_t> m_ReferenceCount{1};
    Mutex m_Mutex;
    // Sorted by name, byte-wise, a shorter prefix first.
    dynamic_array<Section*> m_Sections{kMemDefault};
};
