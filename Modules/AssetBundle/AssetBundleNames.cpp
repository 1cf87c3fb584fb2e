/*
 * Maps archive file names to their folders and mount paths, normalises bundle names, and deals
 * with the serialized files of bundles through the persistent manager: unloading them and checking
 * their types against the running build. The functions keep no state of their own.
 */
#include "Modules/AssetBundle/AssetBundleNames.h"
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Settings/BuildSettings.h"

// "CAB-1f" gives "CAB-1f/", and "BuildPlayer-Main.sharedAssets" gives "BuildPlayer-Main/", so a
// scene's files with different extensions share one folder. Other names give an empty string,
// which leaves GetArchiveMountPath with just the archive root.
core::string GetArchiveFolderName(const core::string& fileName)
{
    if (StartsWith(fileName.c_str(), "CustomAssetBundle") || StartsWith(fileName.c_str(), "CAB"))
        return fileName + "/";
    if (StartsWith(fileName.c_str(), "BuildPlayer"))
        return RemovePathExtension(GetLastPathComponent(fileName)) + "/";
    return core::string();
}

core::string GetArchiveMountPath(const core::string& fileName)
{
    return core::string("archive:/") + GetArchiveFolderName(fileName);
}

// The dash is required after BuildPlayer here, while GetArchiveFolderName accepts the prefix
// without it.
bool IsAssetBundleArchiveFileName(const char* fileName)
{
    return StartsWith(fileName, "BuildPlayer-") || StartsWith(fileName, "CustomAssetBundle") || StartsWith(fileName, "CAB");
}

// Works byte by byte and keeps the length: "UI\Main" becomes "ui/main".
core::string NormaliseBundlePath(const core::string& path)
{
    core::string text(path);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = text[i] == '\\' ? '/' : ToLowerAscii(text[i]);
    return text;
}

void UnloadSerializedFiles(const dynamic_array<core::string>& paths)
{
    PersistentManager* manager = GetPersistentManagerPtr();
    if (manager == nullptr)
        return;
    for (const core::string& path : paths)
        manager->UnloadStream(path.c_str(), true);
}

// Compares the type hashes stored in the file with those of the build settings and stops at the
// first mismatch. The error is written only when the result is false.
bool CheckTypeCompatibility(const core::string& path, const core::string& displayName, core::string& error)
{
    PersistentManager* manager = GetPersistentManagerPtr();
    SerializedFile* file = manager != nullptr ? manager->GetSerializedFileOfPath(path.c_str()) : nullptr;
    // With no file at this path, with type trees present, or with no types listed, there is
    // nothing to compare and the check passes.
    if (file == nullptr || file->HasTypeTrees() || file->GetTypes().empty())
        return true;
    const BuildSettings* settings = GetBuildSettingsPtr();
    // Scripts are hashed per script, every other class per class.
    const RTTI* monoBehaviour = FindTypeByName("MonoBehaviour");
    for (const TypeTableEntry& entry : file->GetTypes())
    {
        const bool script = monoBehaviour != nullptr && entry.type == monoBehaviour;
        // Without build settings this keeps its default value, so an entry with any other hash is
        // rejected.
        Hash128 expected;
        if (settings != nullptr)
            expected = script ? settings->GetScriptHash(entry.scriptHash) : settings->GetRuntimeClassHash(entry.type);
        if (expected == entry.typeHash)
            continue;
        error = script
            ? FormatString("The AssetBundle '%s' could not be loaded because it references scripts that are not compatible with the currently loaded ones. Rebuild the AssetBundle to fix this error.", displayName.c_str())
            : FormatString("The AssetBundle '%s' could not be loaded because it contains run-time classes of incompatible version. Rebuild the AssetBundle to fix this error.", displayName.c_str());
        return false;
    }
    return true;
}
