#pragma once
// Shared by the serialized file tests: files written by the Python writer from a JSON description,
// files opened from memory, and the test class's sample values.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Testing/Serialization/SerializedFileTestClasses.h"

namespace serializedfiletests
{
// The fields of TestAsset as the Python writer describes them.
extern const char kTestAssetFieldsJson[];

// The values object `index` of a sample file holds, as JSON and as the class sees them.
std::string SampleValuesJson(int index);
void FillSample(TestAsset& asset, int index);
void ExpectSample(const TestAsset& asset, int index);

// A description with `count` TestAsset objects (identifiers 1, 3, 5, ...). `extraTop` is spliced
// into the top-level object (for example "\"header\": {\"version\": 1},"), `extraType` into the type.
std::string SampleDescription(int version, bool bigEndian, int count, const std::string& extraTop = "", const std::string& extraType = "");

// Runs the Python writer; fails the test when it does not succeed.
std::vector<uint8_t> WriteWithPython(const std::string& descriptionJson);

// Owns a file opened from bytes it keeps alive.
class OpenedFile
{
public:
    explicit OpenedFile(std::vector<uint8_t> bytes, uint32_t options = 0);
    ~OpenedFile();
    SerializedFileLoadResult result;
    SerializedFile* file;
    std::vector<uint8_t> bytes;
};

class SerializedFileTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Produces a TestAsset and reads object `id` of the file into it.
    TestAsset* Read(SerializedFile& file, int64_t id, bool* throughTree = nullptr, bool* ok = nullptr);
    std::vector<Object*> m_Objects;
    ReferenceHooks* m_Hooks = nullptr;
};
}
