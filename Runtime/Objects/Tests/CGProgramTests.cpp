// The shader-program text asset: its file name from a path, and its stored form, which is the
// text asset's and leaves the path fields empty.
#include <gtest/gtest.h>
#include "Runtime/Objects/CGProgram.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Objects/TestManagers.h"

namespace
{
class CGProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The managers have to be in place before the object is made; the tests use the same
        // program object that TearDown destroys.
        testmanagers::EnsureManagerContext();
        program = NewObject<CGProgram>();
    }
    void TearDown() override { DestroySingleObject(program); }
    CGProgram* program = nullptr;
};
}

TEST_F(CGProgramTest, FileNameIsTheTextAfterTheLastSlash)
{
    struct Case
    {
        const char* path;
        const char* fileName;
    };
    // Without a slash the whole path is the name; with a slash at the end nothing follows it and
    // the name is empty.
    const Case cases[] = {{"a/b/c.cg", "c.cg"}, {"abc", "abc"}, {"a/b/", ""}, {"/x", "x"}, {"", ""}};
    for (const Case& c : cases)
    {
        program->SetProgramPath(core::string(c.path));
        EXPECT_STREQ(program->GetProgramFileName().c_str(), c.fileName) << c.path;
        EXPECT_STREQ(program->GetProgramPath().c_str(), c.path);
    }
    program->SetProgramPath(core::string("p/q.cg"));
    // The new value comes from the object's own path. A setter that emptied its field before
    // reading the argument could lose the text.
    program->SetProgramPath(program->GetProgramPath());
    EXPECT_STREQ(program->GetProgramPath().c_str(), "p/q.cg") << "assigning its own path keeps it";
    EXPECT_STREQ(program->GetProgramFileName().c_str(), "q.cg");
}

TEST_F(CGProgramTest, StoresNameAndScriptOnlyAndRegistersAsItsOwnClass)
{
    EXPECT_EQ(CGProgram::GetTypeStatic()->persistentTypeID, 109);
    EXPECT_EQ(CGProgram::GetTypeStatic()->base, TextAsset::GetTypeStatic());
    program->SetName("Lighting");
    program->SetScript(core::string("float4 f;"));
    program->SetProgramPath(core::string("Shaders/Lighting.cg"));
    dynamic_array<uint8_t> bytes;
    // The path is set before writing. A plain TextAsset with the same name and script must give
    // the same bytes, which shows that the path is not among them.
    WriteObjectToByteArray(*program, bytes);

    TextAsset* plain = NewObject<TextAsset>();
    plain->SetName("Lighting");
    plain->SetScript(core::string("float4 f;"));
    dynamic_array<uint8_t> plainBytes;
    WriteObjectToByteArray(*plain, plainBytes);
    DestroySingleObject(plain);
    // The sizes must agree first, because memcmp reads that many bytes from both arrays.
    ASSERT_EQ(bytes.size(), plainBytes.size());
    EXPECT_EQ(memcmp(bytes.data(), plainBytes.data(), bytes.size()), 0);

    CGProgram* copy = NewObject<CGProgram>();
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, bytes));
    EXPECT_STREQ(copy->GetName(), "Lighting");
    EXPECT_STREQ(copy->GetScript().c_str(), "float4 f;");
    // A copy read from stored bytes has no path until someone sets it again.
    EXPECT_TRUE(copy->GetProgramPath().empty());
    EXPECT_TRUE(copy->GetProgramFileName().empty());
    DestroySingleObject(copy);
}
