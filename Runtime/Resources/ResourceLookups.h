#pragma once
// The lookups behind the script functions that load resources by path: one path, or every key
// under a folder. Each found object is loaded when it is not in memory, its recorded dependencies
// are preloaded, and the request decides what it answers for it.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

class Object;
class ResourceManager;
struct RTTI;

// What a loaded resource answers for the request: the object, one of its parts, or null to pass
// it by. The script side matches managed types; engine code matches classes (MatchResourceOfType).
typedef Object* (*ResourceMatch)(Object& object, const void* request);

// The object when its class derives from the type (a `const RTTI*`); for a game object of another
// class, its first component of the type.
Object* MatchResourceOfType(Object& object, const void* type);

// The first entry under the path ('\\' read as '/') that loads and matches; null when none.
Object* LoadResource(ResourceManager& manager, const core::string& path, ResourceMatch match, const void* request);
// Every entry under the folder that loads and matches, in container order.
void LoadAllResources(ResourceManager& manager, const core::string& folder, ResourceMatch match, const void* request, dynamic_array<Object*>& results);
