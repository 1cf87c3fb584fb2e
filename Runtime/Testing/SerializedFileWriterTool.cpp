#include "Runtime/Testing/SerializedFileWriterTool.h"
#include "Runtime/Core/Hash/FNV1a.h"
#include <gtest/gtest.h>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace
{
bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

// Written beside its final name and renamed, so that a reader in another test process never sees
// half a file.
bool WriteThroughRename(const std::string& path, const std::string& bytes)
{
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file.write(bytes.data(), std::streamsize(bytes.size())) || !file.flush())
        {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// The cache entry's path without its extension, or "" when no cache is named or the writer
// cannot be read. The description is stored beside the bytes and compared whole on every read.
std::string CacheEntry(const std::string& writerPath, const std::string& descriptionJson)
{
    const char* folder = getenv("TOVAN_SERIALIZED_WRITER_CACHE");
    std::string writer;
    if (folder == nullptr || *folder == '\0' || !ReadWholeFile(writerPath, writer))
        return "";
    const uint64_t writerHash = HashFNV1a64(writer.data(), writer.size());
    char name[48];
    snprintf(name, sizeof(name), "%016" PRIx64 "-%016" PRIx64, writerHash, HashFNV1a64(descriptionJson.data(), descriptionJson.size(), writerHash));
    return std::string(folder) + "/" + name;
}
}

std::vector<uint8_t> WriteSerializedFileWithPython(const std::string& descriptionJson)
{
    const char* root = getenv("TOVAN_SOURCE_DIR");
    EXPECT_NE(root, nullptr) << "TOVAN_SOURCE_DIR names the checkout (set by CTest)";
    if (root == nullptr)
        return {};
    const std::string writerPath = std::string(root) + "/tools/serialized_file_writer.py";
    const std::string entry = CacheEntry(writerPath, descriptionJson);
    std::string kept;
    std::string bytes;
    if (!entry.empty() && ReadWholeFile(entry + ".json", kept) && kept == descriptionJson && ReadWholeFile(entry + ".bin", bytes))
        return std::vector<uint8_t>(bytes.begin(), bytes.end());

    TemporaryFolder folder;
    folder.WriteFile("description.json", descriptionJson);
    ChildResult result = RunProgram("/usr/bin/python3", {writerPath, folder.Join("description.json"), folder.Join("out.bin")});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    if (result.exitCode != 0)
        return {};
    bytes = folder.ReadFile("out.bin");
    // The bytes go in first: a description present means its bytes are whole. A folder that cannot
    // be written only loses the reuse.
    if (!entry.empty())
    {
        mkdir(getenv("TOVAN_SERIALIZED_WRITER_CACHE"), 0755);
        if (WriteThroughRename(entry + ".bin", bytes))
            WriteThroughRename(entry + ".json", descriptionJson);
    }
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
