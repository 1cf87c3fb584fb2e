/*
 * Moves finished files from disk into memory and packs them into one bundle archive. TakeBackFile
 * reads and deletes a file; its bytes can then go to WriteBundleArchive as the serialized node or
 * as a resource. Empty bytes for the serialized node make the archive fail.
 */
#include "tools/data-folder-builder/BundleArchive.h"
#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileHelpers.h"

namespace databuilder
{
namespace
{
const uint32_t kSerializedFileNodeFlags = 4;
const uint32_t kLZ4ChunkSize = 131072;
}

std::string TakeBackFile(const std::string& path)
{
    std::string bytes;
    File file;
    if (file.Open(path.c_str(), kFileOpenRead))
    {
        bytes.resize(size_t(file.GetSize()));
        uint64_t read = 0;
        if (!file.Read(bytes.size(), bytes.data(), &read))
            read = 0;
        bytes.resize(size_t(read));
        (void)file.Close();
    }
    FileEntryData entry(path.c_str());
    // Runs whether or not the read worked, and after Close, since some systems refuse to delete an
    // open file. An empty file is reported like an unreadable one.
    entry.Delete(false);
    if (bytes.empty())
        ErrorStringFormat("The data-folder builder cannot read back '%s'", path.c_str());
    return bytes;
}

bool WriteBundleArchive(const std::string& bundlePath, const std::string& serializedNode, const std::string& serialized,
                        const std::vector<std::pair<std::string, std::string>>& resources)
{
    ArchiveStorageWriter writer;
    // Each step runs only if the ones before it succeeded, so the first failure skips the
    // remaining nodes and Finish.
    bool written = !serialized.empty() && writer.Open(core::string(bundlePath.c_str()), true) &&
                   writer.BeginBlock(kCompressionLZ4, 1, kLZ4ChunkSize) &&
                   writer.AddNodeWithData(core::string(serializedNode.c_str()), kSerializedFileNodeFlags, serialized.data(), serialized.size());
    for (const auto& resource : resources)
        written = written && writer.AddNodeWithData(core::string(resource.first.c_str()), 0, resource.second.data(), resource.second.size());
    uint32_t crc = 0;
    written = written && writer.Finish(&crc);
    if (!written)
        ErrorStringFormat("The data-folder builder cannot write the asset bundle '%s'", bundlePath.c_str());
    return written;
}
}
