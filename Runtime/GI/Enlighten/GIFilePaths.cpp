/*
 * Builds the relative path of a hash's data file, finds and opens that file, and gives flavour
 * names for platform codes and kit objects. OpenGIFile joins folder and relative path into a full
 * path, tries it, and for archive folders tries a second place before it reports a failure. The
 * flavour functions share the names in GetGIDataFlavourName and take no part in opening files.
 */
#include "Runtime/GI/Enlighten/GIFilePaths.h"
#include <cstring>
#include "External/GIKit/EnlightenData.h"
#include "Runtime/Core/Encoding/Hash128Text.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/PathFunctions.h"
#include "Runtime/Files/PlayerDataFolder.h"

namespace
{
const char kArchivePrefix[] = "archive:/";
const char kFallbackFolder[] = "Lightmaps";
const int32_t kFileFlags = 3;

// A relative GI folder lies in the game's data folder (the tools write it there); without a data
// folder, the engine's current directory stands in.
core::string ResolvedPath(const core::string& folder, const core::string& relativePath)
{
    core::string path = JoinPath(folder, relativePath);
    if (IsAbsolutePath(folder))
        return path;
    core::string dataFolder = GetPlayerDataFolder();
    if (!dataFolder.empty())
        path = JoinPath(dataFolder, path);
    // The path is still relative when there is no data folder, or when that folder is itself
    // relative.
    return IsAbsolutePath(path) ? path : ToAbsolutePath(path);
}

bool TryOpen(File& file, const core::string& path)
{
    FileEntryData entry;
    if (!entry.SetPath(path.c_str()))
        return false;
    if (file.OpenEntry(entry, kFileOpenRead, kFileFlags))
        return true;
    // A failed open leaves the file counted as opened; close it so the caller sees it closed.
    file.Close();
    return false;
}
}  // namespace

core::string GetGIFilePath(const Hash128& hash, const core::string& extension)
{
    core::string text = Hash128ToString(hash);
    // A hash starting with 3fa0 and the extension "iws.sse" give "3f/3fa0....iws.sse"; two hex
    // digits spread the files over at most 256 sub-folders.
    core::string path(text.c_str(), size_t(2), kMemString);
    path += "/";
    path += text;
    if (!extension.empty())
    {
        path += ".";
        path += extension;
    }
    return path;
}

bool OpenGIFile(File& file, const core::string& folder, const core::string& relativePath, bool quiet)
{
    core::string path = ResolvedPath(folder, relativePath);
    if (TryOpen(file, path))
        return true;
    // The length leaves out the terminating zero, so 9 characters are compared. A folder
    // "archive:/a/b/c" falls back to "archive:/a/Lightmaps", with the same relative path.
    if (strncmp(folder.c_str(), kArchivePrefix, sizeof(kArchivePrefix) - 1) == 0)
    {
        core::string fallback = JoinPath(GetParentPath(GetParentPath(folder)), core::string(kFallbackFolder));
        path = ResolvedPath(fallback, relativePath);
        if (TryOpen(file, path))
            return true;
    }
    if (!quiet)
        ErrorStringFormat("Failed opening GI file at relative path: '%s'. Absolute path: '%s'.\n", relativePath.c_str(), path.c_str());
    return false;
}

bool MoveGIFile(const core::string& from, const core::string& to)
{
    // Both paths are used as given, with no data folder put in front.
    FileEntryData source, target;
    if (!source.SetPath(from.c_str()) || !target.SetPath(to.c_str()))
        return false;
    return source.MoveTo(target, 2);
}

const char* GetGIDataFlavourName(int32_t flavour)
{
    switch (flavour)
    {
        case Enlighten::kFlavourSse: return "sse";
        case Enlighten::kFlavourNeo: return "neo";
        case Enlighten::kFlavourReference: return "ref";
        default: return "nil";
    }
}

// Despite its name it takes a flavour, not a platform code. Only -1 is handled here, which
// GetGIDataFlavourName would call "nil".
const char* GetGIDataFlavourNameForPlatform(int32_t flavour)
{
    return flavour == -1 ? "sse" : GetGIDataFlavourName(flavour);
}

// Platform codes are not flavour numbers: platform 5 is in the first list and gives kFlavourSse,
// although flavour 5 is named "neo". A code in neither list gives kFlavourReference.
int32_t GetGIDataFlavourForPlatform(int32_t platform)
{
    static const int32_t kSsePlatforms[] = {2, 4, 5, 17, 19, 21, 24, 25, 27, 31, 33};
    static const int32_t kNeoPlatforms[] = {9, 13, 30, 32, 37, 38};
    for (int32_t code : kSsePlatforms)
        if (code == platform)
            return Enlighten::kFlavourSse;
    for (int32_t code : kNeoPlatforms)
        if (code == platform)
            return Enlighten::kFlavourNeo;
    return Enlighten::kFlavourReference;
}

const char* GetInputWorkspaceFlavourName(const Enlighten::InputWorkspace* object)
{
    return GetGIDataFlavourName(Enlighten::GetInputWorkspaceFlavour(object));
}

const char* GetRadSystemCoreFlavourName(const Enlighten::RadSystemCore* object)
{
    return GetGIDataFlavourName(Enlighten::GetRadSystemCoreFlavour(object));
}

const char* GetRadProbeSetCoreFlavourName(const Enlighten::RadProbeSetCore* object)
{
    return GetGIDataFlavourName(Enlighten::GetRadProbeSetCoreFlavour(object));
}
