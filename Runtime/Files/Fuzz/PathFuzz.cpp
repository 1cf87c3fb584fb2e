// libFuzzer target: path text and path confinement. The input is one path, as a data file or a
// redirect table would give it. Lexical normalisation is stable, a relative normalisation never
// climbs, and a path accepted as confined has no ".." and, when absolute, lies inside a root.
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/PathConfinement.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

namespace
{
const char* const kRoots[] = {"/data/game", "/var/cache/tovan"};

bool StartsWithRoot(const core::string& path)
{
    for (const char* root : kRoots)
    {
        size_t length = strlen(root);
        if (path.size() >= length && memcmp(path.data(), root, length) == 0 && (path.size() == length || path[length] == '/'))
            return true;
    }
    return false;
}

void CheckConfinement(const std::string& text)
{
    core::string path(text.c_str());  // as a C string: up to the first NUL
    core::string slashed = path;
    ConvertToForwardSlashes(slashed);
    bool confined = IsConfinedPathWithin(path.c_str(), kRoots, sizeof(kRoots) / sizeof(kRoots[0]));
    (void)IsConfinedPath(path.c_str());
    if (!confined)
        return;
    FUZZ_CHECK(!PathHasParentComponent(slashed.c_str()));
    if (!slashed.empty() && slashed[0] == '/')
        FUZZ_CHECK(StartsWithRoot(NormalizePath(slashed, false)));
}

void CheckPathText(const std::string& text)
{
    core::string path(text.c_str());  // paths from data are C strings
    for (bool relative : {false, true})
    {
        core::string normal = NormalizePath(path, relative);
        FUZZ_CHECK(NormalizePath(normal, relative) == normal);
        if (relative)
        {
            FUZZ_CHECK(!PathHasParentComponent(normal.c_str()));
            FUZZ_CHECK(normal.empty() || normal[0] != '/');
        }
    }
    (void)NormalizePathWithoutRootName(path, true);
    (void)RemoveRootName(path);
    (void)HasURLScheme(path);
    (void)PathContainsComponent(path, core::string(".."));
    (void)JoinPath(path, path);
    (void)GetParentPath(path);
    (void)GetLastPathComponent(path);
    (void)GetPathExtension(path);
    (void)RemovePathExtension(path);
    (void)SplitPathComponents(path.data(), path.size());
    (void)SkipPathPrefix(path.c_str(), "archive:/", 9, false);
    (void)HasNoDotComponent(path);
    (void)CheckValidFileName(path);
    (void)UnescapeUnderscoreHex(path);
}

void WriteSeeds(const char* folder)
{
    using fuzzsupport::WriteSeed;
    WriteSeed(folder, "relative", "Data/level0/../sharedassets0.assets");
    WriteSeed(folder, "climbing", "../../etc/passwd");
    WriteSeed(folder, "absolute-inside", "/data/game/./Resources//unity default resources");
    WriteSeed(folder, "absolute-outside", "/data/gamex/..\\..\\secret");
    WriteSeed(folder, "virtual", "archive:/CAB-0123456789abcdef/CAB-0123456789abcdef.resS");
    WriteSeed(folder, "root-names", "C:\\\\server\\share\\file.txt");
    WriteSeed(folder, "escaped", "a_2Fb_2e_2E.txt");
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    CheckConfinement(text);
    CheckPathText(text);
    return 0;
}
