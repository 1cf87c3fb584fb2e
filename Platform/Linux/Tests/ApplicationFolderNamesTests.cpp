#include "Platform/Linux/ApplicationFolderNames.h"
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include "Platform/Linux/ApplicationInfo.h"
#include "Platform/Linux/Tests/PlatformTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"

namespace
{
core::string Text(const char* text) { return core::string(text); }

std::string Sanitized(void (*filter)(core::string&), const char* text)
{
    core::string name(text);
    filter(name);
    return name.c_str();
}
} // namespace

TEST(ApplicationFolderNames, FiltersAndForms)
{
    EXPECT_EQ(Sanitized(SanitizeFolderNameReserved, "a\"%*./:<>?\\|b c"), "a___________b c");
    EXPECT_EQ(Sanitized(SanitizeFolderNameAlnum, "A-b c\xc3\xa9"), "A_b c__");
    // The byte after a disallowed one is replaced; the disallowed one stays.
    EXPECT_EQ(Sanitized(SanitizeFolderNameShifted, "A.B"), "A._");
    EXPECT_EQ(Sanitized(SanitizeFolderNameShifted, "AB."), "AB.");
    EXPECT_EQ(Sanitized(SanitizeFolderNameShifted, "a..b"), "a.__");
    EXPECT_EQ(Sanitized(SanitizeFolderNameShifted, "\xc3\xa9x"), "\xc3__");

    struct Case { CompanyProductNameForm form; const char* folder; const char* name; };
    const Case cases[] = {
        {kNameFormReserved, "A_B/C_D", "A_B_C_D"},
        {kNameFormCompanyOnly, "A_B/C:D", "A_B_C:D"},
        {kNameFormAlnum, "A_B/C_D", "A_B_C_D"},
        {kNameFormShifted, "A._/C:_", "A.__C:_"},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(MakeCompanyProductFolder(Text("A.B"), Text("C:D"), c.form).c_str(), c.folder) << c.form;
        EXPECT_STREQ(MakeCompanyProductName(Text("A.B"), Text("C:D"), c.form).c_str(), c.name) << c.form;
    }
    EXPECT_STREQ(MakeCompanyProductFolder(Text(""), Text("Game"), kNameFormReserved).c_str(), "Game");
}

class ApplicationPathsTest : public PlatformDiskTest
{
protected:
    // Runs the body in a child whose per-user folders lie in the temporary folder.
    void ExpectInChild(const std::function<bool()>& body)
    {
        ChildResult result = RunInChild([&] {
            setenv("XDG_CONFIG_HOME", folder.Join("config").c_str(), 1);
            setenv("XDG_CACHE_HOME", folder.Join("cache").c_str(), 1);
            return body() ? 0 : 1;
        });
        EXPECT_EQ(result.exitCode, 0) << result.output;
    }
    std::string Config(const std::string& relative) const { return folder.Join("config/tovan3d/" + relative); }
};

TEST_F(ApplicationPathsTest, CreatesTheCurrentFormWhenNoOlderFolderExists)
{
    ExpectInChild([this] {
        FakePlayerSettings settings("My Co.", "Game:1");
        core::string path = GetPersistentDataPath();
        core::string again = GetPersistentDataPath();
        core::string cache = GetTemporaryCachePath();
        return path == Config("My Co_/Game_1").c_str() && again == path && cache == folder.Join("cache/tovan3d/My Co_/Game_1").c_str();
    });
    struct stat info;
    EXPECT_EQ(stat(Config("My Co_/Game_1").c_str(), &info), 0);
}

TEST_F(ApplicationPathsTest, OlderFormsAreFoundFirstInOrder)
{
    folder.WriteFile("config/tovan3d/My Co_/Game:1/keep", "form 2");
    ExpectInChild([this] {
        FakePlayerSettings settings("My Co.", "Game:1");
        core::string base(folder.Join("config/tovan3d").c_str()), path;
        return FindLegacyCompanyProductFolder(base, path) && path == Config("My Co_/Game:1").c_str() && GetPersistentDataPath() == path;
    });
    folder.WriteFile("config/tovan3d/My Co_/Game_1/keep", "form 1");
    ExpectInChild([this] {
        FakePlayerSettings settings("My Co.", "Game:1");
        return GetPersistentDataPath() == Config("My Co_/Game_1").c_str();
    });
}

TEST_F(ApplicationPathsTest, LegacyFormsNeverNameAnotherFolder)
{
    // Form 2 keeps the product as it is: "..", "." or a '/' would leave the company folder.
    folder.WriteFile("config/tovan3d/other/keep", "another game's folder");
    folder.WriteFile("config/tovan3d/Co/keep", "the company's folder");
    for (const char* product : {"..", ".", "../other", ""})
    {
        ExpectInChild([this, product] {
            FakePlayerSettings settings("Co", product);
            core::string base(folder.Join("config/tovan3d").c_str()), path;
            return !FindLegacyCompanyProductFolder(base, path);
        });
    }
}

TEST_F(ApplicationPathsTest, NoPerUserFolderGivesEmptyPaths)
{
    ChildResult result = RunInChild([] {
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_CACHE_HOME");
        unsetenv("HOME");
        return GetPersistentDataPath().empty() && GetTemporaryCachePath().empty() ? 0 : 1;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(ApplicationInfo, OnlyTheVersionSaysAnything)
{
    const ApplicationInfo& info = GetApplicationInfo();
    EXPECT_STREQ(info.GetVersion().c_str(), "");
    {
        FakePlayerSettings settings("Co", "Game", "1.2.3");
        EXPECT_STREQ(info.GetVersion().c_str(), "1.2.3");
    }
    EXPECT_STREQ(info.GetIdentifier().c_str(), "");
    EXPECT_STREQ(info.GetInstallerName().c_str(), "");
    EXPECT_EQ(info.GetInstallMode(), 0);
    EXPECT_EQ(info.GetSandboxType(), 0);
}
