#pragma once
// Runs one of the independent Python writers of this folder (clip_fixture.py, ...) and splits what
// it wrote into the stored type tree and the object's bytes. The checkout comes from
// TOVAN_SOURCE_DIR, which CTest sets.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Transfer/TypeTree.h"

struct IndependentObject
{
    TypeTree tree;
    dynamic_array<uint8_t> bytes;
};

// `script` is the writer's file name in Runtime/Animation/Tests; the output file goes first, then
// `options`, then "--big-endian" when asked.
inline bool RunIndependentWriter(const char* script, std::vector<std::string> options, bool bigEndian, IndependentObject& stored)
{
    const char* root = getenv("TOVAN_SOURCE_DIR");
    EXPECT_NE(root, nullptr) << "TOVAN_SOURCE_DIR names the checkout (set by CTest)";
    if (root == nullptr)
        return false;
    TemporaryFolder folder;
    options.insert(options.begin(), {std::string(root) + "/Runtime/Animation/Tests/" + script, folder.Join("object.bin")});
    if (bigEndian)
        options.push_back("--big-endian");
    ChildResult result = RunProgram("/usr/bin/python3", options);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::string file = folder.ReadFile("object.bin");
    const uint8_t* position = reinterpret_cast<const uint8_t*>(file.data());
    const uint8_t* end = position + file.size();
    if (result.exitCode != 0 || !stored.tree.ReadBlob(position, end, bigEndian))
        return false;
    stored.bytes.resize_uninitialized(size_t(end - position));
    memcpy(stored.bytes.data(), position, stored.bytes.size());
    return true;
}
