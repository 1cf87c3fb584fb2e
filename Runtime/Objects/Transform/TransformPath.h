#pragma once
// Transform lookups by name and by path, and building a transform's path below a root.
#include "Runtime/Core/Containers/String.h"

class Transform;

// The names from just below root down to transform joined by "/"; empty when transform is root.
core::string BuildTransformPath(const Transform& transform, const Transform* root);
// Assigns the name to an empty path, otherwise appends "/" and the name.
void AppendTransformPathComponent(core::string& path, const char* name);
// Searches the active game objects (tagged first, then untagged); a leading "/" makes the search
// consider roots only.
Transform* FindRootTransformByPath(const char* path);
