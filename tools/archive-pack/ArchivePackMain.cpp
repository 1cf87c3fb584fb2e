// Packs a data folder's own files into its "data.tovan3d" with the engine's archive writer, the
// way a player ships them:
//   archive-pack FOLDER
// Every regular file directly in FOLDER except "boot.config" becomes a node of that name (a
// serialized file unless it is a resource stream, ".resS" or ".resource"), in 128 KiB LZ4
// chunks, with the blocks-info in front; the packed files are then removed. Sub-folders (the
// managed assemblies, the scripting runtime) stay as they are. Exits 1 on any failure, leaving
// the loose files in place.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"

namespace
{
const uint64_t kChunkSize = 128u << 10;

bool EndsWith(const std::string& text, const char* suffix)
{
    size_t n = strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// The names to pack, sorted so that the archive does not depend on the listing's order.
bool ListPackedFiles(const std::string& folder, std::vector<std::string>& names)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    while (dirent* item = readdir(dir))
    {
        std::string name = item->d_name;
        struct stat info;
        if (name == "boot.config" || name == "data.tovan3d" || stat((folder + "/" + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return true;
}

bool Pack(const std::string& folder, const std::vector<std::string>& names)
{
    ArchiveStorageWriter writer;
    if (!writer.Open(core::string((folder + "/data.tovan3d").c_str()), true) || !writer.BeginBlock(kCompressionLZ4, 5, kChunkSize))
        return false;
    for (const std::string& name : names)
    {
        const bool stream = EndsWith(name, ".resS") || EndsWith(name, ".resource");
        const uint32_t flags = stream ? 0u : uint32_t(kArchiveNodeSerializedFile);
        if (!writer.AddFile(core::string((folder + "/" + name).c_str()), core::string(name.c_str()), flags))
            return false;
    }
    uint32_t crc = 0;
    return writer.Finish(&crc);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    char absolute[4096];
    if (realpath(argv[1], absolute) == nullptr)
    {
        fprintf(stderr, "error: no folder %s\n", argv[1]);
        return 1;
    }
    const std::string folder = absolute;
    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    CreateFileSystem();
    std::vector<std::string> names;
    bool packed = ListPackedFiles(folder, names) && !names.empty() && Pack(folder, names);
    DestroyFileSystem();
    if (!packed)
    {
        fprintf(stderr, "error: %s could not be packed\n", folder.c_str());
        return 1;
    }
    for (const std::string& name : names)
        if (unlink((folder + "/" + name).c_str()) != 0)
            return 1;
    printf("packed %zu files into %s/data.tovan3d\n", names.size(), folder.c_str());
    return 0;
}
