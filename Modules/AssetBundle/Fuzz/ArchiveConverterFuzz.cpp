// libFuzzer target: downloaded bytes fed to the archive converter in pieces whose size the input's
// length picks, rewritten into LZ4 chunks in an in-memory file; whatever it accepts reads back
// through the archive reader with every read inside the content. The input is the archive alone,
// so that any archive file is a seed.
#include "Modules/AssetBundle/Loading/ArchiveStorageConverter.h"
#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/Fuzz/ArchiveFuzzSeeds.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

namespace
{
const char kOutputPath[] = "mem:/converted/__data";

class MemoryOutput final : public ArchiveConverterListener
{
public:
    bool PrepareOutput(ArchiveStorageConverter& converter, ArchiveStorageReader&) override
    {
        return converter.OpenOutput(core::string(kOutputPath), kCompressionLZ4, 4096);
    }
    bool ValidateDirectory(ArchiveStorageConverter&, ArchiveStorageReader&) override { return true; }
};

void ReadBack(uint64_t piece)
{
    ArchiveStorageReader* reader = TOVAN_NEW(ArchiveStorageReader, kMemFile)(kMemFile);
    if (reader->OpenPath(core::string(kOutputPath), 0) == kArchiveReadOk)
    {
        archivefuzz::ReadContentForwards(*reader, piece);
        reader->CloseFile();
    }
    reader->Release();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    archivefuzz::StartFileSystem();
    FUZZ_CHECK(GetFileSystem()->AcquireMemoryFileSystem() != nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t piece = 1 + (size * 2654435761u) % 20000;
    MemoryOutput output;
    bool finished = false;
    {
        ArchiveStorageConverter converter(&output, false);
        bool accepted = true;
        for (size_t at = 0; at < size && accepted; at += piece)
            accepted = converter.AddData(data + at, size - at < piece ? size - at : piece) == 0;
        uint32_t crc = 0;
        finished = accepted && converter.Finish(&crc);
    }
    if (finished)
        ReadBack(1 + piece % 70000);
    return 0;
}
