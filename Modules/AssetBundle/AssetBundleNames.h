#pragma once
// Where a bundle's archive is mounted, and whether a loaded bundle may be used: its classes must
// have the hashes this player was built with, and the bundle must not predate the runtime's
// compatibility number. Stateless apart from the persistent manager and the build settings read.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"

// "CustomAssetBundle…" and "CAB…": the whole name and "/"; "BuildPlayer…": the last component
// without extension and "/"; anything else (the test is case-sensitive): empty.
core::string GetArchiveFolderName(const core::string& fileName);
// "archive:/" followed by the folder name.
core::string GetArchiveMountPath(const core::string& fileName);
bool IsAssetBundleArchiveFileName(const char* fileName);
// A path or name as bundles and manifests store them: '\' read as '/', ASCII capitals as lower case
// (nothing else changes, so stored keys with capitals are never matched).
core::string NormaliseBundlePath(const core::string& path);
// Each path through the persistent manager, in order; paths not loaded are ignored.
void UnloadSerializedFiles(const dynamic_array<core::string>& paths);
// The loaded serialized file's stored class hashes against this build's: a file with type trees
// or no types passes; else the first mismatch fails with its message naming the bundle.
bool CheckTypeCompatibility(const core::string& path, const core::string& displayName, core::string& error);
