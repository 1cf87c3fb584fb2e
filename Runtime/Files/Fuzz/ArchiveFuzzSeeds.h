#pragma once
// Seeds shared by the archive fuzz targets: archives of the engine's own writer in both layouts
// (a serialized file and a resource stream, as a bundle or the player's data archive holds them)
// and the hostile layouts that once sized allocations by their claims.
#include <string>
#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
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
// Reads the opened reader's content forwards in pieces (at most 64): no read may pass the content.
inline void ReadContentForwards(ArchiveStorageReader& reader, uint64_t piece)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.resize_uninitialized(size_t(piece));
    const uint64_t content = reader.GetContentSize();
    for (uint64_t position = 0, step = 0; position < content && step < 64; ++step)
    {
        uint64_t read = 0;
        if (!reader.ReadAt(position, piece, buffer.data(), &read) || read == 0)
            break;
        FUZZ_CHECK(read <= piece && read <= content - position);
        position += read;
    }
}

// The file system over the local disk with the player's archive handler, made once by each
// target's LLVMFuzzerInitialize; then the seeds are written when asked.
inline void StartFileSystem()
{
    SetLocalFileSystemFactory(&CreateLinuxPlayerFileSystem);
    CreateFileSystem();
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
}
} // namespace archivefuzz
