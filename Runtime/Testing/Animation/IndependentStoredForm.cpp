/*
 * Runs a Python script that writes an object to a temporary file, then reads that file back
 * through the type tree stored at its front. Failures of the environment, the script or the tree
 * return before the object is read, and the result is true only when that read reports no error.
 */
#include "Runtime/Testing/Animation/IndependentStoredForm.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include "Runtime/Objects/Object.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Transfer/TypeTree.h"

bool ReadIndependentStoredForm(Object& target, const char* script, const std::vector<std::string>& options)
{
    const char* root = getenv("TOVAN_SOURCE_DIR");
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot stand in a
    // function returning bool.
    EXPECT_NE(root, nullptr) << "TOVAN_SOURCE_DIR names the checkout (set by CTest)";
    if (root == nullptr)
        return false;
    TemporaryFolder folder;
    std::vector<std::string> arguments = {std::string(root) + "/" + script, folder.Join("object.bin")};
    arguments.insert(arguments.end(), options.begin(), options.end());
    ChildResult result = RunProgram("/usr/bin/python3", arguments);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::string file = folder.ReadFile("object.bin");
    const uint8_t* position = reinterpret_cast<const uint8_t*>(file.data());
    const uint8_t* end = position + file.size();
    TypeTree tree;
    if (result.exitCode != 0 || !tree.ReadBlob(position, end, false))
        return false;
    dynamic_array<uint8_t> bytes;
    // ReadBlob has moved `position` past the tree, so what is left up to `end` is the object's own
    // bytes.
    bytes.assign(position, end);
    SafeBinaryRead transfer;
    CachedReader& reader = transfer.Init(tree.Root(), 0, bytes.size(), kIgnoreHierarchyLinks, target.GetMemoryLabel());
    ByteArrayCacheReader source(bytes);
    reader.InitRead(source, 0, bytes.size());
    transfer.ReadObject(target);
    const bool ok = !transfer.HasReadError();
    transfer.End();
    return ok;
}
