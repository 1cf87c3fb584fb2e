// The independent writer's shared cache of written files.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "Runtime/Testing/SerializedFileWriterTool.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace
{
// The two descriptions differ only in the value of m_Int, 5 here and 6 below, so the cache has to
// tell them apart by content.
const char kOneIntAsset[] =
    R"({"version": 17, "types": [{"classID": 30101, "className": "TestAsset", "fields": [{"name": "m_Int", "type": "int"}]}],)"
    R"( "objects": [{"id": 1, "type": 0, "values": {"m_Int": 5}}]})";
const char kOtherIntAsset[] =
    R"({"version": 17, "types": [{"classID": 30101, "className": "TestAsset", "fields": [{"name": "m_Int", "type": "int"}]}],)"
    R"( "objects": [{"id": 1, "type": 0, "values": {"m_Int": 6}}]})";

// Names the cache folder for the test's lifetime and restores the caller's setting after.
class WriterCacheFolder
{
public:
    WriterCacheFolder()
    {
        // The value is copied into a string because the pointer from getenv may not survive the
        // setenv below. The flag keeps a variable set to empty text apart from one not set at all.
        const char* before = getenv("TOVAN_SERIALIZED_WRITER_CACHE");
        m_HadBefore = before != nullptr;
        if (m_HadBefore)
            m_Before = before;
        setenv("TOVAN_SERIALIZED_WRITER_CACHE", m_Folder.Join("cache").c_str(), 1);
    }
    // This body runs before m_Folder is destroyed, so the variable no longer names the folder when
    // it is removed.
    ~WriterCacheFolder()
    {
        if (m_HadBefore)
            setenv("TOVAN_SERIALIZED_WRITER_CACHE", m_Before.c_str(), 1);
        else
            unsetenv("TOVAN_SERIALIZED_WRITER_CACHE");
    }
    std::vector<std::string> Entries(const char* extension) const
    {
        std::vector<std::string> found;
        // With the error code, a cache folder that was never created gives an empty list instead
        // of an exception.
        std::error_code error;
        for (const auto& item : std::filesystem::directory_iterator(m_Folder.Join("cache"), error))
            if (item.path().extension() == extension)
                found.push_back(item.path().string());
        return found;
    }

private:
    TemporaryFolder m_Folder;
    std::string m_Before;
    bool m_HadBefore = false;
};

void Overwrite(const std::string& path, const std::string& bytes)
{
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before the caller goes on.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
}

TEST(SerializedFileWriterCache, AKeptFileServesTheSameDescriptionOnlyAndAMismatchedEntryIsWrittenAgain)
{
    WriterCacheFolder cache;
    const std::vector<uint8_t> written = WriteSerializedFileWithPython(kOneIntAsset);
    ASSERT_FALSE(written.empty());
    ASSERT_EQ(cache.Entries(".bin").size(), 1u);
    ASSERT_EQ(cache.Entries(".json").size(), 1u);

    // A marked entry shows that the second request is read from the cache.
    const std::string marker = "kept bytes";
    // The marker is something the writer would not produce, so getting it back proves that the
    // stored file was used.
    Overwrite(cache.Entries(".bin")[0], marker);
    EXPECT_EQ(WriteSerializedFileWithPython(kOneIntAsset), std::vector<uint8_t>(marker.begin(), marker.end()));

    // Another description is written by the writer and kept apart.
    const std::vector<uint8_t> other = WriteSerializedFileWithPython(kOtherIntAsset);
    EXPECT_FALSE(other.empty());
    EXPECT_NE(other, std::vector<uint8_t>(marker.begin(), marker.end()));
    EXPECT_NE(other, written);
    // Two files now: the marked one for the first description and a new one for the second.
    EXPECT_EQ(cache.Entries(".bin").size(), 2u);

    // An entry whose stored description differs (a key shared by two descriptions) is not used.
    for (const std::string& json : cache.Entries(".json"))
    {
        std::ifstream file(json);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (text == kOneIntAsset)
            Overwrite(json, kOtherIntAsset);
    }
    // The marker still lies in the binary file, so getting the original bytes shows that the
    // changed description forced a new write.
    EXPECT_EQ(WriteSerializedFileWithPython(kOneIntAsset), written);
}

TEST(SerializedFileWriterCache, WithoutACacheFolderEveryRequestRunsTheWriter)
{
    WriterCacheFolder cache;
    // Undoes only the constructor's setting; the fixture still restores the caller's value at the
    // end.
    unsetenv("TOVAN_SERIALIZED_WRITER_CACHE");
    const std::vector<uint8_t> first = WriteSerializedFileWithPython(kOneIntAsset);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(WriteSerializedFileWithPython(kOneIntAsset), first);
    // The folder was named but not in use, so no entry may appear in it.
    EXPECT_TRUE(cache.Entries(".bin").empty());
}
