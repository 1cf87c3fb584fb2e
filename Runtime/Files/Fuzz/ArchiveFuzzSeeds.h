#pragma once
// Seeds shared by the archive fuzz targets: archives of the engine's own writer in both layouts
// (a serialized file and a resource stream, as a bundle or the player's data archive holds them)
// and the hostile layouts that once sized allocations by their claims.
#include <string>
#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Files/Archive/ArchiveStorageFileSystem.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LinuxPlayerFileSystem.h"
#include "Runtime/Files/Archive/Tests/ArchiveTestSupport.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

namespace archivefuzz
{
inline void WriteWriterSeed(const char* folder, const char* name, bool inFront, int32_t kind, uint64_t chunk)
{
    std::string path = std::string(folder) + "/" + name;
    ArchiveStorageWriter writer;
    FUZZ_CHECK(writer.Open(core::string(path.c_str()), inFront));
    FUZZ_CHECK(writer.BeginBlock(kind, 5, chunk));
    std::string settings = archivetests::RandomBytes(3000) + std::string(2000, 's');
    std::string pixels = std::string(1500, '\x40') + archivetests::RandomBytes(700, 9);
    FUZZ_CHECK(writer.AddNodeWithData(core::string("CAB-1/globalgamemanagers"), 4, settings.data(), settings.size()));
    FUZZ_CHECK(writer.AddNodeWithData(core::string("CAB-1/level0.resS"), 0, pixels.data(), pixels.size()));
    FUZZ_CHECK(writer.AddNodeAtEnd(core::string("CAB-1/dir"), kArchiveNodeDirectory, 0));
    FUZZ_CHECK(writer.Finish(nullptr));
}

inline void WriteSeeds(const char* folder)
{
    WriteWriterSeed(folder, "lz4-at-end.tovan3d", false, kCompressionLZ4, 1024);
    WriteWriterSeed(folder, "lz4-in-front.tovan3d", true, kCompressionLZ4, 4096);
    WriteWriterSeed(folder, "stored.tovan3d", false, kCompressionNone, 2048);
    using namespace archivetests;
    const std::string data = "0123456789";
    const std::vector<RawBlock> stored = {{10, 10, 0}};
    fuzzsupport::WriteSeed(folder, "block-count-0x10000000", LayArchive(stored, {{0, 10, 4, "n.resS"}}, data, 6, 0x10000000));
    fuzzsupport::WriteSeed(folder, "block-of-4-gib", LayArchive({{0xFFFFFFFFu, 10, 2}}, {{0, 10, 4, "n.resS"}}, data));
    fuzzsupport::WriteSeed(folder, "compressed-size-0", LayArchive({{100, 0, 2}}, {{0, 100, 4, "n.resS"}}, data));
    fuzzsupport::WriteSeed(folder, "node-past-content", LayArchive(stored, {{5, 6, 4, "n.resS"}}, data));
}
// The file system over the local disk with the player's archive handler, made once by each
// target's LLVMFuzzerInitialize; then the seeds are written when asked.
inline void StartFileSystem()
{
    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    SetArchiveFileSystemFactory(&CreateArchiveStorageFileSystem);
    CreateFileSystem();
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
}
} // namespace archivefuzz
