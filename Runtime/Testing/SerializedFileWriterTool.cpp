#include "Runtime/Testing/SerializedFileWriterTool.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/TemporaryFolder.h"

std::vector<uint8_t> WriteSerializedFileWithPython(const std::string& descriptionJson)
{
    const char* root = getenv("TOVAN_SOURCE_DIR");
    EXPECT_NE(root, nullptr) << "TOVAN_SOURCE_DIR names the checkout (set by CTest)";
    if (root == nullptr)
        return {};
    TemporaryFolder folder;
    folder.WriteFile("description.json", descriptionJson);
    ChildResult result = RunProgram("/usr/bin/python3", {std::string(root) + "/tools/serialized_file_writer.py", folder.Join("description.json"), folder.Join("out.bin")});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::string bytes = folder.ReadFile("out.bin");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
