/*
 * Checks that a path typed in the wrong letter case is rewritten to the spelling found on disk.
 * The fixture lays out a small tree, and the tests compare corrected paths with the expected ones,
 * first absolute, then relative to the engine's current directory, and finally as seen through an
 * entry, which applies the correction when it is built.
 */
#include "Runtime/Files/PathCaseCorrection.h"
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Testing/Files/LocalDiskFixture.h"

namespace
{
class PathCaseCorrectionTest : public LocalDiskFixture
{
protected:
    void SetUp() override
    {
        LocalDiskFixture::SetUp();
        folder.WriteFile("T/Data/Levels/Level1.bin", "level");
        folder.WriteFile("T/Pair/readme", "lower");
        // Pair holds two names that differ only in case, so this setup needs a disk that treats
        // them as separate files.
        folder.WriteFile("T/Pair/README", "upper");
        folder.WriteFile("T/Assets/x", "");
    }
    std::string Corrected(const std::string& path) { return CorrectPathCase(core::string(path.c_str())).c_str(); }
};
} // namespace

TEST_F(PathCaseCorrectionTest, ComponentsTakeTheDisksSpelling)
{
    const std::string t = At("T");
    struct Case { std::string given; std::string expected; };
    // Components are matched from the left until one is missing, and from there the text is kept
    // as given. "MISSING//X/" therefore keeps its double and trailing slashes, while a path found
    // in full loses its extra ones.
    const Case cases[] = {
        {t + "/data/levels/LEVEL1.BIN", t + "/Data/Levels/Level1.bin"},
        {t + "/data/levels/New.txt", t + "/Data/Levels/New.txt"},
        {t + "/data/MISSING/x", t + "/Data/MISSING/x"},
        {t + "/data/MISSING//X/", t + "/Data/MISSING//X/"},
        {"/" + t + "//data///levels/", t + "/Data/Levels"},
        {t + "/Data/Levels/Level1.bin", t + "/Data/Levels/Level1.bin"},
        // Directories spelled as on the disk, the last component not.
        {t + "/Data/Levels/level1.BIN", t + "/Data/Levels/Level1.bin"},
        {t + "/Data/Levels/Absent.dll", t + "/Data/Levels/Absent.dll"},
        {t + "/Data//Levels/absent/", t + "/Data/Levels/absent/"},
        {t + "/Data/Levels/Level1.bin/x", t + "/Data/Levels/Level1.bin/x"},
        {t + "/Data/levels/level1.bin", t + "/Data/Levels/Level1.bin"},
        // An exact name wins over another spelling, whichever the directory lists first.
        {t + "/pair/readme", t + "/Pair/readme"},
        {t + "/pair/README", t + "/Pair/README"},
        {"/", "/"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Corrected(c.given), c.expected) << c.given;
}

TEST_F(PathCaseCorrectionTest, RelativePathsUseTheEnginesCurrentDirectory)
{
    FileSystem::SetCurrentDirectory(core::string(At("T").c_str()));
    EXPECT_EQ(Corrected("assets/x"), "Assets/x");
    EXPECT_EQ(Corrected("assets/nothing"), "Assets/nothing");
    EXPECT_EQ(Corrected("Assets/X"), "Assets/x");
    EXPECT_EQ(Corrected("Assets/nothing"), "Assets/nothing");
    // Without a current directory there is nothing to look a relative path up in, so it comes back
    // unchanged.
    FileSystem::SetCurrentDirectory(core::string());
    EXPECT_EQ(Corrected("assets/x"), "assets/x");
}

TEST_F(PathCaseCorrectionTest, EntriesAreBoundWithTheCorrectedPath)
{
    FileEntryData entry((At("T") + "/data/levels/LEVEL1.BIN").c_str());
    EXPECT_EQ(std::string(entry.GetPath()), At("T/Data/Levels/Level1.bin"));
    EXPECT_TRUE(entry.Exists());
    // Unlike the corrected string above, the entry's path comes out absolute, which works here
    // because the current directory is the test folder.
    FileEntryData relative("t/DATA/levels");
    EXPECT_EQ(std::string(relative.GetPath()), At("T/Data/Levels"));
    EXPECT_TRUE(relative.IsExistingDirectory());
}
