#include "Runtime/Core/Modules/DynamicLibrary.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/LibraryFileCheck.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Text/Format.h"
#include <cstring>
#include <dlfcn.h>

namespace
{
struct LoadedLibrary
{
    core::string path;
    void* handle = nullptr;
};

// Sorted by path, bytewise as unsigned characters, a prefix before the longer path.
typedef dynamic_array<LoadedLibrary> LoadedLibraryCache;
LoadedLibraryCache* s_Cache = nullptr;

void CreateCache(void*)
{
    if (s_Cache == nullptr)
        s_Cache = TOVAN_NEW(LoadedLibraryCache, kMemManager)(kMemManager);
}

// Forgets the entries without closing the libraries: code may still run from them at teardown.
void DestroyCache(void*)
{
    TOVAN_DELETE(s_Cache, kMemManager);
    s_Cache = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_CacheRegistration(CreateCache, DestroyCache);

LoadedLibraryCache& GetCache()
{
    CreateCache(nullptr);
    return *s_Cache;
}

// The first entry not ordered before the path.
size_t LowerBound(const LoadedLibraryCache& cache, const char* path, size_t length)
{
    size_t low = 0, high = cache.size();
    while (low < high)
    {
        size_t middle = low + (high - low) / 2;
        if (cache[middle].path.compare(path, length) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void* LoadCached(const char* path, int flags)
{
    if (path == nullptr)
        return nullptr;
    LoadedLibraryCache& cache = GetCache();
    size_t length = strlen(path);
    size_t index = LowerBound(cache, path, length);
    if (index < cache.size() && cache[index].path.compare(path, length) == 0)
        return cache[index].handle;

    // Asking whether a library is loaded maps nothing; any real load goes through the file check.
    void* handle = (flags & RTLD_NOLOAD) != 0 ? dlopen(path, flags) : OpenCheckedLibraryFile(path, flags);
    if (handle != nullptr)
    {
        LoadedLibrary entry;
        entry.path.assign(path, length);
        entry.handle = handle;
        cache.insert(cache.begin() + index, entry);
    }
    return handle;
}
}

void* LoadDynamicLibrary(const char* path)
{
    return LoadCached(path, RTLD_NOW);
}

void* LoadDynamicLibrary(const char* path, bool global)
{
    return LoadCached(path, RTLD_NOW | (global ? RTLD_GLOBAL : 0));
}

void* GetLoadedDynamicLibrary(const char* path)
{
    // dlopen refuses a mode without a binding flag, so RTLD_NOLOAD alone would never find
    // anything; the binding flag changes nothing for a library that is already loaded.
    return LoadCached(path, RTLD_NOW | RTLD_NOLOAD);
}

void* LoadDynamicLibrarySymbol(void* handle, const char* name)
{
    dlerror();
    void* address = dlsym(handle, name);
    // Read the loader's error once: a second dlerror() call answers null.
    const char* error = dlerror();
    if (address != nullptr && error == nullptr)
        return address;
    core::string message = FormatString("Could not load symbol %s : %s\n", name, error != nullptr ? error : "");
    LogMessage(message.c_str(), 0, "", 199, kLogError);
    return address;
}

void* LoadDynamicLibraryAndSymbol(const char* path, const char* name)
{
    void* handle = LoadDynamicLibrary(path);
    if (handle == nullptr)
        return nullptr;
    return LoadDynamicLibrarySymbol(handle, name);
}

bool LoadDynamicLibrarySymbols(const char* path, const DynamicLibrarySymbol* symbols, size_t count)
{
    for (size_t i = 0; i < count && symbols[i].name != nullptr; ++i)
    {
        void* handle = LoadDynamicLibrary(path);
        *symbols[i].address = handle != nullptr ? LoadDynamicLibrarySymbol(handle, symbols[i].name) : nullptr;
        if (*symbols[i].address == nullptr)
            return false;
    }
    return true;
}

void UnloadDynamicLibrary(void* handle)
{
    if (s_Cache == nullptr)
        return;
    LoadedLibraryCache& cache = *s_Cache;
    for (size_t i = 0; i < cache.size(); ++i)
    {
        if (cache[i].handle == handle)
        {
            dlclose(handle);
            cache.erase(cache.begin() + i);
            return;
        }
    }
}

void UnloadDynamicLibraryByPath(const char* path)
{
    if (s_Cache == nullptr || path == nullptr)
        return;
    LoadedLibraryCache& cache = *s_Cache;
    size_t length = strlen(path);
    size_t index = LowerBound(cache, path, length);
    if (index < cache.size() && cache[index].path.compare(path, length) == 0)
    {
        if (cache[index].handle != nullptr)
            dlclose(cache[index].handle);
        cache.erase(cache.begin() + index);
    }
}

core::string AppendSharedLibraryExtension(const core::string& name)
{
    core::string result(name);
    result.append(".so");
    return result;
}
