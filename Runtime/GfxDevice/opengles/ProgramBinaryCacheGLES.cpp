/*
 * Saves linked GL programs to disk and loads them back by a name derived from their sources and
 * the driver. InitProgramBinaryCache has to succeed first: it picks or rebuilds the folder and
 * sets s_Folder, and while that is null no path is given out and nothing is read or written. A
 * caller gets a path from GetProgramBinaryPath, tries LoadProgramBinary, and after a build from
 * source can hand the program to StoreProgramBinary. A file holds a four-byte format word followed
 * by the driver's data.
 */
#include "Runtime/GfxDevice/opengles/ProgramBinaryCacheGLES.h"
#include "Runtime/Core/Hash/FNV1a.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Files/BoundedFile.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GLProgramBufferConstants.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
const char kCacheFolderName[] = "/TovanShaderCache/";
const char kVersionFileName[] = "version";
const uint8_t kStamp[kProgramBinaryStampSize] = {};
const GLenum kNumProgramBinaryFormats = 0x87FE;
const GLenum kProgramBinaryFormats = 0x87FF;
const GLenum kProgramBinaryLength = 0x8741;
const GLenum kRendererString = 0x1F01;
const GLenum kVersionString = 0x1F02;

// Null means the cache is not set up. It points at FolderStorage once KeepFolder has run, and a
// reset clears this pointer but not the string.
core::string* s_Folder = nullptr;

core::string& FolderStorage()
{
    static core::string folder;
    return folder;
}

void KeepFolder(const core::string& folder)
{
    FolderStorage() = folder;
    s_Folder = &FolderStorage();
}

bool EndsWith(const core::string& text, const char* suffix)
{
    const size_t length = strlen(suffix);
    return text.size() >= length && memcmp(text.c_str() + text.size() - length, suffix, length) == 0;
}

bool HasParentComponent(const core::string& path)
{
    const char* p = path.c_str();
    // Stepping by one character also finds overlapping matches. "a/../b" is caught, while "a..b"
    // and "..." pass, since their dots don't make up a whole component. Reading at[2] stays inside
    // the string because the match guarantees two characters before the terminator.
    for (const char* at = strstr(p, ".."); at != nullptr; at = strstr(at + 1, ".."))
    {
        const bool startsComponent = at == p || at[-1] == '/';
        const bool endsComponent = at[2] == '\0' || at[2] == '/';
        if (startsComponent && endsComponent)
            return true;
    }
    return false;
}

// The folder name embeds names from game data: only our own folder, directly under the cache
// base and with no component that climbs, may be deleted.
bool IsDeletableCacheFolder(const core::string& folder, const core::string& base)
{
    // The equal length, the matching start and the matching end together mean the folder is
    // exactly the base plus kCacheFolderName. The base must be absolute, so a deletion never
    // depends on the working directory.
    return !base.empty() && base.c_str()[0] == '/' && EndsWith(folder, kCacheFolderName) && !HasParentComponent(folder) &&
           folder.size() == base.size() + strlen(kCacheFolderName) && memcmp(folder.c_str(), base.c_str(), base.size()) == 0;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    (void)remove(path);
    // A nonzero result would stop nftw, so one entry that can't be removed doesn't keep the rest
    // from being deleted.
    return 0;
}

void DeleteFolder(const core::string& folder)
{
    // Depth first and without following links: a link inside the folder is removed, not its target.
    (void)nftw(folder.c_str(), &RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

bool DirectoryExists(const core::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool StampMatches(const core::string& folder)
{
    // A shorter stamp counts as zero-filled, as it always has; only the first bytes are compared.
    uint8_t stamp[kProgramBinaryStampSize] = {};
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    const core::string path = folder + kVersionFileName;
    if (ReadBoundedFile(path.c_str(), 0, sizeof(stamp), bytes, OversizedFile::kKeepFirst) == BoundedReadStatus::kRead)
        memcpy(stamp, bytes.data(), bytes.size());
    return memcmp(stamp, kStamp, sizeof(stamp)) == 0;
}

void WriteStamp(const core::string& folder)
{
    const FilePart part = {kStamp, sizeof(kStamp)};
    (void)ReplaceFileContents((folder + kVersionFileName).c_str(), &part, 1);
}

// 64-bit FNV-1a over the texts, from a seed; two seeds give the 128 bits of a key.
uint64_t Digest(uint64_t seed, const char* const* texts, size_t count)
{
    static const unsigned char kSeparator = 0xFF;
    uint64_t hash = seed;
    for (size_t i = 0; i < count; ++i)
    {
        hash = HashFNV1a64(texts[i], strlen(texts[i]), hash);
        // Without it the texts "ab", "c" and "a", "bc" would feed the same bytes and get the same
        // hash.
        hash = HashFNV1a64(&kSeparator, 1, hash);  // separates the texts
    }
    return hash;
}

// The stored binary: its format word and the driver's data, within a bound no driver's program
// comes near, inside our own folder. Like every failure of this cache, a damaged file is passed
// over silently: the program is built from its sources and the file written again.
bool ReadStoredBinary(const core::string& path, dynamic_array<uint8_t>& bytes)
{
    return s_Folder != nullptr && ReadCacheFile(*s_Folder, path, 4, kMaxProgramBinaryBytes, bytes) == BoundedReadStatus::kRead;
}

bool FormatSupported(GLFunctionsGLES& wrapper, uint32_t format)
{
    // A list: sized by its count first, since the single-valued query would write past one int.
    const GLint count = wrapper.GetInteger(kNumProgramBinaryFormats);
    // Bounds the allocation below in case the driver reports an absurd count.
    if (count <= 0 || count > 1024)
        return false;
    dynamic_array<GLint> formats(size_t(count), 0, kMemTempAlloc);
    wrapper.gl.glGetIntegerv(kProgramBinaryFormats, formats.data());
    for (GLint supported : formats)
        if (uint32_t(supported) == format)
            return true;
    return false;
}
}


void ComputeProgramBinaryCacheKey(const core::string* const sources[5], char (&key)[kProgramBinaryKeySize])
{
    memset(key, 0, sizeof(key));
    GLFunctionsGLES* wrapper = CurrentGLFunctionsGLES;
    // Leaves the key as an empty string, which GetProgramBinaryPath turns into an empty path.
    if (wrapper == nullptr || wrapper->gl.glGetString == nullptr)
        return;
    const char* renderer = reinterpret_cast<const char*>(wrapper->gl.glGetString(kRendererString));
    const char* version = reinterpret_cast<const char*>(wrapper->gl.glGetString(kVersionString));
    // Slots 0 and 1 identify the driver and slots 2 to 6 hold the stages. A missing stage becomes
    // an empty text but still adds its separator, so the same source in another stage gives
    // another key.
    const char* texts[7] = {renderer != nullptr ? renderer : "", version != nullptr ? version : ""};
    for (int i = 0; i < 5; ++i)
        texts[2 + i] = sources[i] != nullptr ? sources[i]->c_str() : "";
    // Two zero-padded groups of 16 hex digits fill 32 characters, and the terminator takes the
    // 33rd.
    snprintf(key, sizeof(key), "%016llx%016llx", (unsigned long long)Digest(0xCBF29CE484222325ull, texts, 7),
             (unsigned long long)Digest(0x84222325CBF29CE4ull, texts, 7));
}

void InitProgramBinaryCache()
{
    if (s_Folder != nullptr || GetGfxDeviceHooks().cacheFolder == nullptr)
        return;
    const core::string base = GetGfxDeviceHooks().cacheFolder();
    const core::string folder = base + kCacheFolderName;
    // Checked before anything on disk is touched, since a stale folder is deleted further down.
    if (!IsDeletableCacheFolder(folder, base))
        return;
    if (DirectoryExists(folder))
    {
        if (StampMatches(folder))
        {
            KeepFolder(folder);
            return;
        }
        DeleteFolder(folder);
    }
    // The platform normally made the base already; a fresh user's may not exist yet.
    (void)mkdir(base.c_str(), 0700);
    // EEXIST is accepted because DeleteFolder ignores failures and may leave the directory behind.
    // If the base could not be made, this call fails too and the cache stays off.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return;
    WriteStamp(folder);
    // Set only at the end, so a setup that returned early can be tried again by another call.
    KeepFolder(folder);
}

void ClearProgramBinaryCache()
{
    // The base is asked for again, so a folder kept under an earlier base is left alone if the
    // hook now answers differently.
    if (s_Folder == nullptr || GetGfxDeviceHooks().cacheFolder == nullptr || !IsDeletableCacheFolder(*s_Folder, GetGfxDeviceHooks().cacheFolder()))
        return;
    // The walk removes the folder itself as well, hence the mkdir after it. s_Folder stays set, so
    // programs can be stored again straight away.
    DeleteFolder(*s_Folder);
    (void)mkdir(s_Folder->c_str(), 0700);
}

const core::string* GetProgramBinaryCacheFolder() { return s_Folder; }

void ResetProgramBinaryCache()
{
    s_Folder = nullptr;
}

core::string GetProgramBinaryPath(const core::string* const sources[5])
{
    if (!GetGraphicsCaps().gl.programBinaryCache || s_Folder == nullptr)
        return core::string();
    char key[kProgramBinaryKeySize];
    ComputeProgramBinaryCacheKey(sources, key);
    // The key must be a plain file name, so the result stays directly inside the folder. The
    // folder already ends in a slash, so the two are simply joined.
    return key[0] != '\0' && strchr(key, '/') == nullptr && strcmp(key, "..") != 0 && strcmp(key, ".") != 0 ? *s_Folder + key : core::string();
}

uint32_t LoadProgramBinary(GLFunctionsGLES& wrapper, const core::string& vertexSource, int32_t& channelMask, const core::string& path)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (!ReadStoredBinary(path, bytes))
        return 0;
    uint32_t program = wrapper.CreateProgramObject();
    if (program == 0)
        return 0;
    uint32_t format = 0;
    memcpy(&format, bytes.data(), 4);
    // The format is checked first because glProgramBinary raises a GL error for one the driver
    // doesn't list. From here on each failure deletes the new program, so the caller owns a
    // program only when the result is nonzero.
    if (!BindVertexAttributes(vertexSource, program, channelMask) || !FormatSupported(wrapper, format))
    {
        wrapper.DeleteProgram(program);
        return 0;
    }
    // The format word is not part of the driver's data: a file of 1004 bytes passes 1000 on.
    wrapper.gl.glProgramBinary(program, format, bytes.data() + 4, GLsizei(bytes.size() - 4));
    GLint linked = 0;
    // A driver may refuse a binary in a format it supports, and reports that as a failed link.
    wrapper.gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == 0)
    {
        wrapper.DeleteProgram(program);
        return 0;
    }
    return program;
}

bool StoreProgramBinary(GLFunctionsGLES& wrapper, uint32_t program, const core::string& path)
{
    if (program == 0)
        return false;
    GLint length = 0;
    wrapper.gl.glGetProgramiv(program, kProgramBinaryLength, &length);
    if (length <= 0)
        return false;
    // Leaves room for the format word in front, so the driver writes from the fifth byte and the
    // file goes out as one part.
    dynamic_array<uint8_t> bytes(size_t(length) + 4, kMemTempAlloc);
    GLenum format = 0;
    wrapper.gl.glGetProgramBinary(program, length, nullptr, &format, bytes.data() + 4);
    memcpy(bytes.data(), &format, 4);
    const FilePart part = {bytes.data(), bytes.size()};
    return s_Folder != nullptr && WriteCacheFile(*s_Folder, path, &part, 1) == FileWriteStatus::kWritten;
}
