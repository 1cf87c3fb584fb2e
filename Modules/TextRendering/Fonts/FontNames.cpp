/*
 * Walks the font root with nftw, records the folders it may enter and then lists the font files in
 * them; the fallback family names are kept beside that. ListOSFontFiles drives the work:
 * CollectFontFolder fills the folder list through s_Walk, linked folders are walked afterwards,
 * and ListFolder supplies sorted entries for the extension and stat checks. Both lists exist only
 * between CreateFontNameLists and DestroyFontNameLists; outside that span the getters answer empty
 * lists and a listing finds nothing.
 */
#include "Modules/TextRendering/Fonts/FontNames.h"

#include <dirent.h>
#include <ftw.h>
#include <sys/stat.h>
#include <cstring>
#include <set>
#include <utility>
#include "Runtime/Core/Paths/PathNameUtility.h"
#include "Runtime/Core/Strings/StringCompare.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/STLAllocator.h"

namespace
{
const char* const kGlobalFallbackFontNames[] = {
    "Arial", "Arial Unicode MS", "Helvetica Neue", "Microsoft Sans Serif", "Microsoft YaHei", "Gulim", "Malgun Gothic", "MS Gothic",
    "Nirmala UI", "FreeSans", "Droid Sans", "DejaVu Sans", "Liberation Sans", "WenQuanYi Micro Hei", "HYSong", "NanumGothic",
    "TakaoGothic", "Noto Sans CJK JP", "Noto Sans CJK KR", "Noto Sans CJK SC", "Noto Sans CJK TC", "Droid Sans Fallback", "LastResort",
};
// The root has depth 0. A folder at depth 16 is still recorded, but nothing below it is entered.
const int kMaxWalkDepth = 16;
const int kMaxOpenFolders = 16;

FontNameList* s_FontFolders = nullptr;
FontNameList* s_FallbackNames = nullptr;
core::string s_FontRoot("/usr/share/fonts", kMemFont);

// The walk's state: nftw's callback takes no user data.
struct FolderWalk
{
    // Keyed by device and inode, since one folder can be reached by several paths and inode
    // numbers are unique only within a device.
    std::set<std::pair<dev_t, ino_t>> visited;
    dynamic_array<std::pair<core::string, int>> linkedFolders = dynamic_array<std::pair<core::string, int>>(kMemTempAlloc);
    int baseDepth = 0;
};
FolderWalk* s_Walk = nullptr;
typedef std::set<core::string, std::less<core::string>, stl_allocator<core::string, kMemFont>> FontPathSet;

int CollectFontFolder(const char* path, const struct stat* status, int kind, struct FTW* position)
{
    const int depth = s_Walk->baseDepth + position->level;
    if (kind == FTW_D)
    {
        // A folder seen before is neither recorded nor entered again, which also ends loops made
        // by links.
        if (!s_Walk->visited.insert({status->st_dev, status->st_ino}).second)
            return FTW_SKIP_SUBTREE;
        s_FontFolders->push_back(core::string(path, kMemFont));
        return depth >= kMaxWalkDepth ? FTW_SKIP_SUBTREE : FTW_CONTINUE;
    }
    // A link to a folder is walked after this tree, once, from its own path.
    struct stat target;
    // stat follows the link, whereas the walk's own status describes the link itself. Links to
    // files are not queued; ListOSFontFiles meets them among the folder's entries.
    if (kind == FTW_SL && depth <= kMaxWalkDepth && stat(path, &target) == 0 && S_ISDIR(target.st_mode))
        s_Walk->linkedFolders.push_back({core::string(path, kMemTempAlloc), depth});
    return FTW_CONTINUE;
}

// The folder's entries as absolute paths in byte order; false when it cannot be read. The font
// folders lie outside the game's data, so they are read directly rather than through the
// engine's file system and its mounted handlers.
bool ListFolder(const core::string& folder, FontPathSet& out)
{
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr)
        return false;
    while (const dirent* entry = readdir(directory))
    {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        core::string path(folder, kMemFont);
        path.append("/");
        path.append(entry->d_name);
        // readdir promises no order. The sorted set makes the listing repeatable, and EnterFace's
        // choice between faces depends on the order in which files arrive.
        out.insert(path);
    }
    closedir(directory);
    return true;
}

bool IsFontFileExtension(const core::string& path)
{
    core::string extension = GetPathExtension(path);
    for (size_t i = 0; i < extension.size(); ++i)
        extension[i] = ToLowerAscii(extension[i]);
    return extension == "ttf" || extension == "ttc" || extension == "otf" || extension == "dfont";
}
} // namespace

void CreateFontNameLists()
{
    if (s_FontFolders == nullptr)
        s_FontFolders = TOVAN_NEW(FontNameList, kMemFont)(kMemFont);
    if (s_FallbackNames == nullptr)
        s_FallbackNames = TOVAN_NEW(FontNameList, kMemFont)(kMemFont);
}

void DestroyFontNameLists()
{
    TOVAN_DELETE(s_FontFolders, kMemFont);
    TOVAN_DELETE(s_FallbackNames, kMemFont);
    s_FontFolders = nullptr;
    s_FallbackNames = nullptr;
}

const FontNameList& GetGlobalFallbackFontNames()
{
    static const FontNameList kNoNames(kMemFont);
    if (s_FallbackNames == nullptr)
        return kNoNames;
    if (s_FallbackNames->empty())
        for (const char* name : kGlobalFallbackFontNames)
            s_FallbackNames->push_back(core::string(name, kMemFont));
    return *s_FallbackNames;
}

const FontNameList& GetOSFontFolders()
{
    static const FontNameList kNoFolders(kMemFont);
    return s_FontFolders != nullptr ? *s_FontFolders : kNoFolders;
}

void ListOSFontFiles(FontNameList& out)
{
    out.clear_dealloc();
    if (s_FontFolders == nullptr)
        return;
    s_FontFolders->clear_dealloc();

    FolderWalk walk;
    s_Walk = &walk;
    // FTW_ACTIONRETVAL makes nftw honour FTW_SKIP_SUBTREE; without it a nonzero return would end
    // the whole walk. FTW_PHYS reports links instead of following them, so real folders are
    // recorded before the links to them.
    nftw(s_FontRoot.c_str(), CollectFontFolder, kMaxOpenFolders, FTW_PHYS | FTW_ACTIONRETVAL);
    for (size_t i = 0; i < walk.linkedFolders.size(); ++i)
    {
        // Copied: walking may append to the list.
        const std::pair<core::string, int> linked = walk.linkedFolders[i];
        // Depth carries on from the link: for a link at depth 3, a folder two levels below its
        // target counts as 3 + 2 = 5.
        walk.baseDepth = linked.second;
        // No FTW_PHYS here: the path is itself a link and would be reported but not entered.
        nftw(linked.first.c_str(), CollectFontFolder, kMaxOpenFolders, FTW_ACTIONRETVAL);
    }
    s_Walk = nullptr;

    for (const core::string& folder : *s_FontFolders)
    {
        FontPathSet entries;
        if (!ListFolder(folder, entries))
            continue;
        for (const core::string& path : entries)
        {

            struct stat status;
            // The stat drops dangling links and folders whose name ends like a font file's.
            if (IsFontFileExtension(path) && stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode))
                out.push_back(core::string(path, kMemFont));
        }
    }
}

const char* GetOSFontRoot()
{
    return s_FontRoot.c_str();
}

void SetOSFontRoot(const char* root)
{
    s_FontRoot = root;
}
