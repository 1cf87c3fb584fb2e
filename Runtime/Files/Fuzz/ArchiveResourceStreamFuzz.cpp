// libFuzzer target: the resource stream of a fuzzed archive read as the texture upload reads it.
// The archive is mounted under "archive:/"; every node whose name ends in ".resS" is read through
// the asynchronous reads' file cache at an offset and size the input chooses (a texture's stream
// offset and image size, which come from a serialized file and are outside input too). A read
// either returns the whole range or fails; it never reads past its node. The input is the archive
// alone, so that any archive file is a seed; its length picks the offset and size.
#include "Runtime/Files/Archive/ArchiveStorageFileSystem.h"
#include "Runtime/Files/ArchiveRedirectFileSystem.h"
#include "Runtime/Files/AsyncReadFileCache.h"
#include "Runtime/Files/FileSystemEntry.h"
#include "Runtime/Files/Fuzz/ArchiveFuzzSeeds.h"
#include "Runtime/Files/PathConfinement.h"
#include "Runtime/Testing/Fuzz/FuzzFile.h"

namespace
{
const uint64_t kLargestRead = 1u << 20;

void ReadResourceStreams(ArchiveFileSystem& archives, uint64_t offset, uint64_t size)
{
    // An empty path lists every key, each as the key itself.
    FileEntryData root("", &archives);
    dynamic_array<FileSystemEntry> listed;
    if (!archives.Enumerate(root, listed, true, nullptr, 0))
        return;
    AsyncReadFileCache cache;
    dynamic_array<uint8_t> pixels(kMemTempAlloc);
    for (const FileSystemEntry& item : listed)
    {
        const size_t length = strlen(item.path);
        if (item.isDirectory || length < 5 || strcmp(item.path + length - 5, ".resS") != 0)
            continue;
        core::string path("archive:/");
        path += item.path;
        if (!IsConfinedPath(path.c_str()))
            continue;
        FileHandle* file = cache.GetFile(path);
        if (file == nullptr)
            continue;
        const uint64_t nodeSize = file->GetSize();
        const uint64_t start = nodeSize == 0 ? 0 : offset % (nodeSize + 1);
        pixels.resize_uninitialized(size_t(size));
        const uint64_t read = file->ReadAt(start, pixels.data(), size);
        FUZZ_CHECK(read <= size && read <= nodeSize - start);
        cache.Close(path);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    archivefuzz::StartFileSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzsupport::FuzzFile file;
    const uint64_t offset = (uint64_t(size) * 40503u) % 65536;
    const uint64_t readSize = (uint64_t(size) * 2654435761u) % kLargestRead;
    const std::string archive(reinterpret_cast<const char*>(data), size);
    const char* path = file.Hold(archive.data(), archive.size());
    ArchiveRedirectFileSystem* redirect = GetArchiveFileSystemHandler();
    if (redirect->MountArchiveFile(path))
    {
        ReadResourceStreams(*redirect->GetFallbackHandler(), offset, readSize);
        redirect->UnmountArchiveFile(path);
    }
    return 0;
}
