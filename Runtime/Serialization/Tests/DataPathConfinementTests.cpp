/*
 * Checks which path strings, as they might stand in data files, count as inside the data folder or
 * an archive, with a table of paths and expected answers.
 */
#include "Runtime/Serialization/DataPathConfinement.h"
#include <gtest/gtest.h>

TEST(DataPathConfinement, PathsFromDataStayInsideTheDataFolderAndArchives)
{
    // Both roots name the same folder, the second in an unnormalised spelling, which must not let
    // a refused case through.
    const char* roots[] = {"/games/My_Data", "/games/My_Data/./"};
    struct Case
    {
        const char* path;
        bool allowed;
    } cases[] = {
        {"sharedassets0.assets", true},
        {"Resources/tovan_builtin_extra", true},
        {"a/../b", true},
        {"./level0", true},
        {"../outside", false},
        {"a/../../outside", false},
        {"a\\..\\..\\outside", false},
        {"~/.ssh/id_rsa", false},
        {"/games/My_Data/level1", true},
        {"/games/My_Data/sub/../level1", true},
        {"/games/My_Data/../Other_Data/level1", false},
        {"/games/My_Data", false},
        {"/games/My_DataX/level1", false},
        {"/etc/passwd", false},
        {"\\etc\\passwd", false},
        {"archive:/CAB-1234/CAB-1234", true},
        {"archive:/CAB-1234/../../etc/passwd", false},
        {"mem:/fixture/a.assets", true},
        {"mem:/../x", false},
        {"xarchive:/a", true}, // not a prefix: a relative name inside the data folder
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDataPathConfined(c.path, roots, 2), c.allowed) << c.path;
    // With no roots there is nothing an absolute path could lie inside, and a null path is refused
    // even when roots exist.
    EXPECT_FALSE(IsDataPathConfined("/anything", nullptr, 0));
    EXPECT_FALSE(IsDataPathConfined(nullptr, roots, 2));
}
