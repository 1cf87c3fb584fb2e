/*
 * Checks which paths named by data may be opened: relative ones, those below a given root, and
 * those on the archive and memory prefixes, provided no component is "..". One test passes its
 * roots in directly, the other registers a root and removes it.
 */
#include "Runtime/Files/PathConfinement.h"
#include <gtest/gtest.h>

TEST(PathConfinement, PathsFromDataStayInsideTheDataFolderArchivesAndCaches)
{
    const char* roots[] = {"/games/My_Data", "/cache/tovan3d/"};
    struct Case
    {
        const char* path;
        bool allowed;
    } cases[] = {
        {"sharedassets0.assets", true},
        {"Resources/tovan_builtin_extra", true},
        {"./level0", true},
        {"a/../b", false},
        {"../outside", false},
        {"a\\..\\..\\outside", false},
        {"~/.ssh/id_rsa", false},
        {"/games/My_Data/level1", true},
        {"/games/My_Data/sub/../level1", false},
        {"/games/My_DataX/level1", false},
        {"/cache/tovan3d/bundle", true},
        {"/etc/passwd", false},
        {"\\etc\\passwd", false},
        {"archive:/CAB-1234/CAB-1234", true},
        {"archive:/CAB-1234/../../etc/passwd", false},
        {"mem:/fixture/a.assets", true},
        {"mem:/../x", false},
        {"xarchive:/a", true}, // not a prefix: a relative name inside the data folder
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsConfinedPathWithin(c.path, roots, 2), c.allowed) << c.path;
    EXPECT_FALSE(IsConfinedPathWithin("/anything", nullptr, 0));
    EXPECT_FALSE(IsConfinedPathWithin(nullptr, roots, 2));
}

TEST(PathConfinement, CacheRootsMustBeAbsoluteWithoutParentComponents)
{
    EXPECT_FALSE(AddConfinementRoot("relative/cache"));
    EXPECT_FALSE(AddConfinementRoot("/tmp/../etc"));
    // As a root, "/" would admit every absolute path.
    EXPECT_FALSE(AddConfinementRoot("/"));
    ASSERT_TRUE(AddConfinementRoot("/var/cache/tovan-test"));
    EXPECT_TRUE(IsConfinedPath("/var/cache/tovan-test/x"));
    // Registered roots outlast the call that added them, so the test takes its own out again.
    RemoveConfinementRoot("/var/cache/tovan-test");
    EXPECT_FALSE(IsConfinedPath("/var/cache/tovan-test/x"));
}
