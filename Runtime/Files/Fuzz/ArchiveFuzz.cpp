// libFuzzer target: an archive file mounted by path and from memory, its nodes listed, opened and
// read in pieces, and its content read through the reader at positions the input chooses. For
// any bytes the mount answers, listings name only mounted keys, and no read returns more than its
// node holds. The input is the archive alone, so that any archive file is a seed; its length
// picks the read piece size.
#include "Runtime/Files/Archive/ArchiveStorageFileSystem.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileSystemEntry.h"
#include "Runtime/Files/Fuzz/ArchiveFuzzSeeds.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/Fuzz/FuzzFile.h"

namespace
{
void ReadEveryNode(ArchiveStorageFileSystem& handler, uint64_t piece)
{
    // An empty path lists every key, each as the key itself.
    FileEntryData root("", &handler);
    dynamic_array<FileSystemEntry> listed;
    if (!handler.Enumerate(root, listed, true, nullptr, 0))
        return;
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.resize_uninitialized(size_t(piece));
    for (const FileSystemEntry& item : listed)
    {
        core::string path("archive:/");
        path += item.path;
        FileEntryData entry(path.c_str(), &handler);
        FUZZ_CHECK(handler.Exists(entry));
        File file;
        if (!file.OpenEntry(entry, kFileOpenRead))
            continue;
        const uint64_t size = file.GetSize();
        uint64_t total = 0;
        for (int i = 0; i < 64 && total < size; ++i)
        {
            uint64_t read = 0;
            if (!file.Read(piece, buffer.data(), &read) || read == 0)
                break;
            FUZZ_CHECK(read <= piece);
            total += read;
        }
        FUZZ_CHECK(total <= size);
        (void)file.Seek(-1, kFileSeekEnd);
        file.Close();
    }
}

void ReadContent(const char* path, uint64_t piece)
{
    ArchiveStorageReader* reader = TOVAN_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
    if (reader->OpenPath(core::string(path), 0) == kArchiveReadOk)
    {
        // Forwards, then a step back, so that streamed blocks restart.
        archivefuzz::ReadContentForwards(*reader, piece);
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        buffer.resize_uninitialized(size_t(piece));
        const uint64_t content = reader->GetContentSize();
        uint64_t read = 0;
        if (content > 1)
            (void)reader->ReadAt(content / 2, piece, buffer.data(), &read);
        reader->CloseFile();
    }
    reader->Release();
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
    const uint64_t piece = 1 + (uint64_t(size) * 2654435761u) % 70000;
    const std::string archive(reinterpret_cast<const char*>(data), size);
    const char* path = file.Hold(archive.data(), archive.size());
    {
        ArchiveStorageFileSystem handler("archive:/");
        if (handler.MountArchiveFile(path, nullptr))
            ReadEveryNode(handler, piece);
        std::string copy = archive;
        if (handler.MountMemoryArchive(&copy[0], copy.size(), false))
        {
            ReadEveryNode(handler, piece);
            FUZZ_CHECK(handler.UnmountMemoryArchive(&copy[0]));
        }
        handler.UnmountArchiveFile(path);
        FUZZ_CHECK(!handler.HasMountedArchives());
    }
    ReadContent(path, piece);
    return 0;
}
