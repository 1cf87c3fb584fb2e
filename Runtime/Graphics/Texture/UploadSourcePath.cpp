/*
 * A path is accepted or refused as an upload source from its text and the mounted file systems.
 * Relative paths and those claimed by an archive pass once their ".." segments stay within the
 * start; other absolute paths must also lie below the player data folder. Both sides are split by
 * NormalizeSegments, so they compare in the same form.
 */
#include "Runtime/Graphics/Texture/UploadSourcePath.h"
#include <string>
#include <vector>
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Files/PlayerDataFolder.h"

namespace
{
// The segments of the path without "." and with ".." applied; false when ".." climbs above the start.
bool NormalizeSegments(const std::string& path, std::vector<std::string>& segments)
{
    size_t start = 0;
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string segment = path.substr(start, end - start);
        if (segment == "..")
        {
            // "a/./b//../c" yields a and c, while "a/../../b" fails at the second "..".
            if (segments.empty())
                return false;
            segments.pop_back();
        }
        else if (!segment.empty() && segment != ".")
            segments.push_back(segment);
        start = end + 1;
    }
    return true;
}

bool IsClaimedByMountedArchive(const char* path)
{
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return false;
    FileSystemHandler* handler = fileSystem->FindHandlerForPath(path);
    // The local and default handlers serve ordinary files, so only another handler counts as an
    // archive.
    return handler != nullptr && handler != static_cast<FileSystemHandler*>(fileSystem->GetLocalHandler()) && handler != fileSystem->GetDefaultHandler();
}
}

bool IsAllowedUploadSourcePath(const core::string& path)
{
    if (path.empty())
        return false;
    const std::string text(path.c_str(), path.size());
    std::vector<std::string> segments;
    if (!NormalizeSegments(text, segments))
        return false;
    if (text[0] != '/' || IsClaimedByMountedArchive(path.c_str()))
        return true;
    const core::string folder = GetPlayerDataFolder();
    std::vector<std::string> folderSegments;
    if (folder.empty() || folder.c_str()[0] != '/' || !NormalizeSegments(std::string(folder.c_str(), folder.size()), folderSegments))
        return false;
    // The folder itself is refused; a path needs at least one segment more.
    if (segments.size() <= folderSegments.size())
        return false;
    for (size_t i = 0; i < folderSegments.size(); ++i)
        if (segments[i] != folderSegments[i])
            return false;
    return true;
}
