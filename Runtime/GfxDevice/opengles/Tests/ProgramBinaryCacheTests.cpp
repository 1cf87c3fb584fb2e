// The program-binary cache folder and files, on the call-recording fake with the cache base in a
// temporary folder: the stamp, the confinement of deletion, the default-off flag and short files.
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/ProgramBinaryCacheGLES.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace
{
// Kept at namespace scope because the hook is a plain function with no argument to carry the
// fixture. Each SetUp overwrites it with a path in that test's own temporary folder.
std::string s_Base;
core::string TestCacheBase() { return core::string(s_Base.c_str()); }

// True for a directory as well as a file, since stat succeeds on both.
bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

class ProgramBinaryCacheTest : public GLWrapperTest
{
protected:
    void SetUp() override
    {
        GLWrapperTest::SetUp();
        DescribeDesktop45();
        int32_t level = 12;
        ASSERT_EQ(InitAt(level), kGLInitSucceeded);
        s_Base = temp.Join("cache");
        InstallHook(GetGfxDeviceHooks().cacheFolder, &TestCacheBase);
        // Forgets any folder chosen earlier, so the next InitProgramBinaryCache asks the hook just
        // installed.
        ResetProgramBinaryCache();
    }
    void TearDown() override
    {
        ResetProgramBinaryCache();
        ClearHook(GetGfxDeviceHooks().cacheFolder);
        GLWrapperTest::TearDown();
    }
    std::string Folder() const { return s_Base + "/TovanShaderCache/"; }

    TemporaryFolder temp;
};

const core::string kVertex("void main() {}"), kFragment("out vec4 c; void main() { c = vec4(1); }"), kNone;
// Slots without a source point at an empty string, so no entry of the array is null.
const core::string* const kSources[5] = {&kVertex, &kFragment, &kNone, &kNone, &kNone};
}

TEST_F(ProgramBinaryCacheTest, StampDecidesWhetherTheFolderIsKept)
{
    struct Case
    {
        const char* name;
        bool writeVersion;
        std::string version;
        bool kept;
    };
    // The folder is wiped only when its version file holds a non-zero byte. A missing file or one
    // of 19 bytes passes just like the full 20. The last row is 7 + 1 + 12 = 20 bytes, so its
    // length is right and only the byte at index 7 condemns it.
    const Case cases[] = {
        {"no folder", false, "", false},
        {"no version file", false, "", true},
        {"19 zero bytes", true, std::string(19, '\0'), true},
        {"20 zero bytes", true, std::string(20, '\0'), true},
        {"one non-zero byte", true, std::string(7, '\0') + "\x01" + std::string(12, '\0'), false},
    };
    for (const Case& c : cases)
    {
        // The previous row left a folder set up; without this the next Init would not start from
        // nothing.
        ResetProgramBinaryCache();
        temp.WriteFile("cache/TovanShaderCache/marker", "m");
        if (c.writeVersion)
            temp.WriteFile("cache/TovanShaderCache/version", c.version);
        else
            (void)remove((Folder() + "version").c_str());
        // The marker written above brings the folder into being, so this row has to take it away
        // again. rmdir works only on an empty directory, which is why the version and marker files
        // go first.
        if (std::string(c.name) == "no folder")
        {
            (void)remove((Folder() + "marker").c_str());
            (void)rmdir(Folder().c_str());
        }
        InitProgramBinaryCache();
        ASSERT_NE(GetProgramBinaryCacheFolder(), nullptr) << c.name;
        EXPECT_STREQ(GetProgramBinaryCacheFolder()->c_str(), Folder().c_str());
        // The marker is the witness: it survives only if the folder was left alone, since Init has
        // no reason to write it again.
        EXPECT_EQ(Exists(Folder() + "marker"), c.kept) << c.name;
        if (!c.kept)
        {
            // A folder made afresh carries a stamp of 20 zero bytes, which the table above shows
            // is accepted on the next start.
            EXPECT_EQ(temp.ReadFile("cache/TovanShaderCache/version"), std::string(20, '\0')) << c.name;
            struct stat info;
            ASSERT_EQ(stat(Folder().c_str(), &info), 0);
            // The mask drops the file type bits that st_mode also holds, leaving the permissions:
            // access for the owner only.
            EXPECT_EQ(info.st_mode & 0777, 0700u) << c.name;
        }
    }
}

TEST_F(ProgramBinaryCacheTest, ClimbingBaseDeletesNothing)
{
    // A product name "../x" from game data puts the folder beside the cache base.
    temp.WriteFile("x/TovanShaderCache/version", "\x01");
    temp.WriteFile("x/TovanShaderCache/keep", "k");
    // Changing the base after SetUp works because the hook is asked during Init. The version file
    // written above holds a non-zero byte, which would normally get the folder wiped, so the
    // surviving file shows that the base was refused before any deletion.
    s_Base = temp.Join("company/../x");
    InitProgramBinaryCache();
    EXPECT_EQ(GetProgramBinaryCacheFolder(), nullptr);
    EXPECT_EQ(temp.ReadFile("x/TovanShaderCache/keep"), "k");
}

TEST_F(ProgramBinaryCacheTest, DefaultCapabilitiesLeaveTheCacheUnused)
{
    EXPECT_FALSE(GetGraphicsCaps().gl.programBinaryCache);
    InitProgramBinaryCache();
    EXPECT_TRUE(GetProgramBinaryPath(kSources).empty());
    GetGraphicsCaps().gl.programBinaryCache = true;
    EXPECT_FALSE(GetProgramBinaryPath(kSources).empty());
    // The capability flag stays on here, so the empty path below can only come from the missing
    // folder. A path needs both.
    ResetProgramBinaryCache();
    EXPECT_TRUE(GetProgramBinaryPath(kSources).empty()) << "no folder set up";
}

TEST_F(ProgramBinaryCacheTest, KeyFollowsSourcesRendererAndDriverVersion)
{
    // a and b come from equal input, c from another driver version, and d from swapped sources
    // under that same version. That is why d is compared with c: only the order of the sources
    // differs between them.
    char a[kProgramBinaryKeySize], b[kProgramBinaryKeySize], c[kProgramBinaryKeySize], d[kProgramBinaryKeySize];
    ComputeProgramBinaryCacheKey(kSources, a);
    ComputeProgramBinaryCacheKey(kSources, b);
    // The key is 32 characters plus a terminator, so the buffer needs room for at least 33.
    EXPECT_EQ(strlen(a), 32u);
    EXPECT_STREQ(a, b);
    fake.SetString(GL_VERSION, "4.5.0 Other driver");
    ComputeProgramBinaryCacheKey(kSources, c);
    EXPECT_STRNE(a, c);
    const core::string* const swapped[5] = {&kFragment, &kVertex, &kNone, &kNone, &kNone};
    ComputeProgramBinaryCacheKey(swapped, d);
    EXPECT_STRNE(c, d);
}

TEST_F(ProgramBinaryCacheTest, ShortFileIsIgnoredWithoutTouchingGL)
{
    temp.WriteFile("short", "abc");
    // Drops the calls recorded during SetUp, so the final check sees only what the two loads did.
    fake.ClearCalls();
    int32_t mask = 0;
    EXPECT_EQ(LoadProgramBinary(wrapper, kVertex, mask, core::string(temp.Join("short").c_str())), 0u);
    EXPECT_EQ(LoadProgramBinary(wrapper, kVertex, mask, core::string(temp.Join("absent").c_str())), 0u);
    EXPECT_TRUE(fake.Calls().empty());
}
