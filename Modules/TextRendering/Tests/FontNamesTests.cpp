// The operating system's font files and faces: which files a folder tree yields and in what
// order, collections, styles and their canonical names, unreadable files, the fallback names
// and a dynamic font's names.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Modules/TextRendering/Fonts/FontNames.h"
#include "Modules/TextRendering/Fonts/OSFontRegistry.h"
#include "Modules/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The helpers hand back plain std::string paths and names, so a failed comparison prints readable
// text and does not depend on where the test fonts lie.
class FontNamesTest : public texttest::FontTest
{
protected:
    // The registry rebuilt over another folder of the test fonts.
    void UseFontRoot(const char* folder)
    {
        // The root changes between cleanup and initialisation: the faces of the earlier folder are
        // gone before the engine starts over the new one. With the old registry left in place, the
        // lists below would mix two folders.
        CleanupFontEngine();
        SetOSFontRoot((texttest::TestFontsFolder() + "/" + folder).c_str());
        InitializeFontEngine();
    }

    std::vector<std::string> ListFiles()
    {
        FontNameList files(kMemTempAlloc);
        ListOSFontFiles(files);
        std::vector<std::string> names;
        const std::string root = texttest::TestFontsFolder() + "/";
        for (const core::string& file : files)
        {
            std::string path = file.c_str();
            // Only a prefix at the very start is cut: root + "tree/random.ttf" becomes
            // "tree/random.ttf". A path outside the test fonts folder stays whole and so fails the
            // comparison visibly.
            names.push_back(path.compare(0, root.size(), root) == 0 ? path.substr(root.size()) : path);
        }
        return names;
    }

    std::string RegisteredFile(const char* family, int style, int32_t* faceIndex = nullptr)
    {
        core::string path;
        int32_t index = -1;
        // An empty string stands for "no such face", and faceIndex then keeps the caller's value.
        if (!FindOSFontFile(FontRef(core::string(family), style), path, index))
            return "";
        if (faceIndex != nullptr)
            *faceIndex = index;
        std::string name = path.c_str();
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is
        // returned.
        return name.substr(name.rfind('/') + 1);
    }
};
} // namespace

TEST_F(FontNamesTest, OnlyFontExtensionsCountInAnyCaseInByteOrder)
{
    UseFontRoot("extensions");
    // Byte order puts capitals before small letters: 'A' is 0x41, 'b' 0x62 and 'd' 0x64. Comparing
    // whole vectors also fails on an extra file with another extension.
    EXPECT_EQ(ListFiles(), (std::vector<std::string>{"extensions/A.TTF", "extensions/b.otf", "extensions/d.Dfont"}));
}

TEST_F(FontNamesTest, TheWalkGoesDownAndEndsAtALinkCycle)
{
    UseFontRoot("tree");
    const std::vector<std::string> tree = ListFiles();
    EXPECT_NE(std::find(tree.begin(), tree.end(), "tree/one/two/deep.ttf"), tree.end());
    EXPECT_NE(std::find(tree.begin(), tree.end(), "tree/random.ttf"), tree.end());
    // A path that ListFiles could not shorten keeps its own first character, a '/' for an absolute
    // one, and not the 't' of "tree/".
    for (const std::string& path : tree)
        EXPECT_EQ(path[0], 't') << "paths are absolute under the root: " << path;

    // cycle/inner/back points at cycle: its file is found once and the walk ends.
    UseFontRoot("cycle");
    const std::vector<std::string> cycle = ListFiles();
    ASSERT_FALSE(cycle.empty());
    // The search is for a part of the path, so a second visit through the link, under a longer
    // path such as cycle/inner/back/cycle.ttf, would raise the count to 2.
    EXPECT_EQ(std::count_if(cycle.begin(), cycle.end(), [](const std::string& p) { return p.find("cycle.ttf") != std::string::npos; }), 1);
}

TEST_F(FontNamesTest, AMissingRootGivesNoFilesAndNoFaces)
{
    UseFontRoot("no-such-folder");
    EXPECT_TRUE(ListFiles().empty());
    dynamic_array<core::string> names(kMemTempAlloc);
    GetOSInstalledFontNames(names);
    EXPECT_TRUE(names.empty());
}

TEST_F(FontNamesTest, CollectionsStylesAndUnreadableFilesRegisterAsTheyShould)
{
    UseFontRoot("tree");
    // The capture starts after the registry was built, so it covers the listing of the names and
    // the lookups that follow.
    LogCapture log;
    dynamic_array<core::string> names(kMemTempAlloc);
    GetOSInstalledFontNames(names);
    std::vector<std::string> listed;
    for (const core::string& name : names)
        listed.push_back(name.c_str());
    // The whole list is compared, so it fixes the order and the absence of duplicates too.
    // random.ttf is found by the walk in the test above, yet adds no name here.
    EXPECT_EQ(listed, (std::vector<std::string>{"TovanDeep", "TovanTest", "TovanTest Bold Italic"}));
    EXPECT_TRUE(log.Entries().empty()) << "the random bytes are skipped silently: " << log.All();
    EXPECT_EQ(RegisteredFile("TovanTest", kFontStyleBoldAndItalic), "bolditalic.ttf");

    // Every face of a collection, by its index.
    RegisterOSFontFile((texttest::TestFontsFolder() + "/trio.ttc").c_str());
    for (int i = 0; i < 3; ++i)
    {
        // Starting from -1 keeps a failed lookup from passing as face 0, since RegisteredFile
        // writes the index only when it finds the face.
        int32_t index = -1;
        EXPECT_EQ(RegisteredFile(("TovanTrio" + std::to_string(i)).c_str(), 0, &index), "trio.ttc");
        EXPECT_EQ(index, i);
    }
}

TEST_F(FontNamesTest, ALaterFaceReplacesAnEarlierOneOnlyUnderTheCanonicalStyleName)
{
    UseFontRoot("styles");
    // The two families hold the same pair of style names in opposite file order, so together they
    // show that the name decides, neither "first wins" nor "last wins".
    EXPECT_EQ(RegisteredFile("TovanStylesA", 0), "b-regular.ttf") << "Book, then Regular: Regular wins";
    EXPECT_EQ(RegisteredFile("TovanStylesB", 0), "c-regular.ttf") << "Regular, then Book: the first stays";
    EXPECT_EQ(RegisteredFile("TovanStylesA", 1), "") << "no bold face; the style fallback is the caller's";
}

TEST_F(FontNamesTest, TheFallbackNamesAreTheSameTwentyThreeOnEveryCall)
{
    const FontNameList& first = GetGlobalFallbackFontNames();
    ASSERT_EQ(first.size(), 23u);
    EXPECT_STREQ(first[0].c_str(), "Arial");
    EXPECT_STREQ(first[11].c_str(), "DejaVu Sans");
    EXPECT_STREQ(first[22].c_str(), "LastResort");
    // The strings are copied out because both calls return the same object: comparing first with
    // second directly would compare a list with itself and miss a change made by the second call.
    std::vector<std::string> before;
    for (const core::string& name : first)
        before.push_back(name.c_str());
    const FontNameList& second = GetGlobalFallbackFontNames();
    EXPECT_EQ(&first, &second);
    std::vector<std::string> after;
    for (const core::string& name : second)
        after.push_back(name.c_str());
    EXPECT_EQ(after, before);
}

TEST_F(FontNamesTest, NamesChangeOnlyOnDynamicFontsAndOnlyWhenTheyDiffer)
{
    Font* font = NewDynamicFont("", 16, "Named");
    FontImpl& impl = font->GetImpl();
    dynamic_array<core::string> arial(kMemTempAlloc);
    arial.push_back(core::string("Arial"));
    // The names passed to SetFontNames next must equal this single default for the "same names"
    // step to mean anything.
    ASSERT_EQ(impl.m_FontNames.size(), 1u) << "a dynamic font without names takes Arial";
    // Uploads made while the font was created are dropped here, so the counts below belong to
    // SetFontNames alone.
    subUploads.clear();
    impl.SetFontNames(arial);
    EXPECT_TRUE(subUploads.empty()) << "the same names reset nothing";
    arial.push_back(core::string("TovanTest"));
    impl.SetFontNames(arial);
    EXPECT_EQ(subUploads.size(), 1u) << "new names clear the texture";
    EXPECT_EQ(impl.m_FontNames.size(), 2u);

    // A static font refuses the names with one message and keeps its empty list, even though the
    // new list differs from it.
    Font* fixed = NewStaticFont(16, {});
    LogCapture log;
    fixed->GetImpl().SetFontNames(arial);
    EXPECT_EQ(log.Count("Font.names can only be set for dynamic fonts."), 1u);
    EXPECT_TRUE(fixed->GetImpl().m_FontNames.empty());
}
