// Texture2D uploads on the OpenGL device and Mesa's software renderer: what the recording device
// cannot show, the texels and level sizes the GL itself holds. Each case runs in a child; they
// skip under the thread sanitizer, which cannot see the software renderer's own synchronisation.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/opengles/GLTextureRecord.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/Graphics/TextureTestSupport.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureCopy.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/ChildProcess.h"

namespace
{
// Runs Texture2D against a real GL context and compares the texels that the GL returns with the
// CPU bytes they came from. Each TEST hands one Check function to RunInChild and passes on exit
// code 0. A Check function builds a Texture2DsOnGL before it creates any texture, because that
// object prepares the environment and installs the device; if it is not ready, its result ends the
// case. The checks after that carry codes from 20 up, distinct within a function, so the exit code
// tells which one failed.
const uint32_t kGLTexture2DWidthQuery = 0x1000;
// 0x1000 and 0x1001 are desktop GL's GL_TEXTURE_WIDTH and GL_TEXTURE_HEIGHT.
const uint32_t kGLTexture2DHeightQuery = 0x1001;
using GetTexImageProc = void (*)(GLenum, GLint, GLenum, GLenum, void*);
using GetTexLevelParameterProc = void (*)(GLenum, GLint, GLenum, GLint*);

// The GL device as the process's device, on an EGL context, with the two look-ups the device
// itself never calls.
struct Texture2DsOnGL
{
    // Each early return leaves ready false. The process's device is replaced only after the
    // context, the device's Init and both look-ups have succeeded.
    Texture2DsOnGL()
    {
        texturetest::EnsureTextureEnvironment();
        run = new DeviceOnEgl(EglContextApi::DesktopCore45);
        // Recorded apart from ready, so that NotReadyResult can tell a machine without a context
        // from a device that failed to start.
        contextMissing = !run->Ready();
        if (contextMissing || !run->device->Init(12))
            return;
        getTexImage = run->egl.Proc<GetTexImageProc>("glGetTexImage");
        getTexLevelParameter = run->egl.Proc<GetTexLevelParameterProc>("glGetTexLevelParameteriv");
        if (getTexImage == nullptr || getTexLevelParameter == nullptr)
            return;
        SetGfxDevice(run->device);
        SetRealGfxDevice(run->device);
        // Uploads start at the full size by default; a case that wants another limit has to set it
        // after this constructor has run.
        Texture::SetMasterTextureLimit(0, false);
        ready = true;
    }
    // 0 lets the test pass where no context can be made; 12 fails it when the context is there but
    // Init or a look-up is not.
    int NotReadyResult() const { return contextMissing ? 0 : 12; }

    // The RGBA bytes of one level of a texture's GL texture.
    bool ReadLevel(TextureID id, int level, std::vector<uint8_t>& bytes, int& width, int& height)
    {
        // The record exists as soon as the device knows the texture, but a name of 0 means that
        // there is no GL texture to read yet.
        const GLTextureRecord* record = FindGLTextureRecord(id);
        if (record == nullptr || record->name == 0)
            return false;
        // The queries below act on the bound texture, so the bind has to come first. The binding
        // stays in place after the call.
        run->device->GetApi().gl.glBindTexture(GL_TEXTURE_2D, record->name);
        GLint w = 0, h = 0;
        getTexLevelParameter(GL_TEXTURE_2D, level, kGLTexture2DWidthQuery, &w);
        getTexLevelParameter(GL_TEXTURE_2D, level, kGLTexture2DHeightQuery, &h);
        width = w;
        height = h;
        // Four bytes for each texel whatever the stored format, as glGetTexImage is asked for RGBA
        // bytes: 64 x 64 gives 16384. Rows are multiples of four bytes, so the GL's default pack
        // alignment adds no padding.
        bytes.assign(size_t(w) * size_t(h) * 4, 0);
        // A level that the GL does not hold reports size 0. Nothing is read then and the answer is
        // still true, so the caller learns of it from width and height.
        if (!bytes.empty())
            getTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        return true;
    }

    DeviceOnEgl* run = nullptr;  // left to the child's exit: the objects above still use it
    GetTexImageProc getTexImage = nullptr;
    GetTexLevelParameterProc getTexLevelParameter = nullptr;
    bool contextMissing = true;
    // Set last in the constructor, so true stands for every step before it.
    bool ready = false;
};

// A 64 x 64 RGBA32 checker with its whole chain, each level a checker of its own square size.
Texture2D* NewMipmappedChecker()
{
    Texture2D* texture = NewObject<Texture2D>();
    if (!texture->InitTexture(64, 64, TextureFormat::RGBA32, kTextureCreateMipMaps, 1, -1))
        return nullptr;
    SharedTextureData* data = texture->GetWritableTextureData();
    for (int mip = 0; mip < data->mipCount; ++mip)
    {
        // Level 2, for example, is 16 texels wide with squares of 2. From level 4 on 8 >> mip is
        // 0, so the square is held at 1, which also keeps the division below valid.
        const int size = std::max(1, 64 >> mip);
        const int square = std::max(1, 8 >> mip);
        // The size of the first mip levels together is the offset of level mip: for level 2 it is
        // 64 * 64 * 4 + 32 * 32 * 4 = 20480.
        uint8_t* level = data->GetImagePixels(0) + CalculateImageMipMapSize(64, 64, TextureFormat::RGBA32, mip);
        for (int y = 0; y < size; ++y)
        {
            for (int x = 0; x < size; ++x)
            {
                const bool dark = ((x / square) + (y / square)) % 2 == 0;
                uint8_t* texel = level + (size_t(y) * size + x) * 4;
                texel[0] = dark ? 20 : 230;
                // Green marks the level, from 0 to 180 over the seven levels, so a level uploaded
                // into the wrong slot shows even where the pattern is a single texel.
                texel[1] = uint8_t(mip * 30);
                texel[2] = dark ? 200 : 10;
                texel[3] = 255;
            }
        }
    }
    return texture;
}

// The checker written by the engine's writer and read back into a new texture, which uploads on
// load.
Texture2D* LoadStoredChecker(Texture2D*& source)
{
    // The source goes back to the caller as well, whose CPU levels are the reference for what the
    // GL returns.
    source = NewMipmappedChecker();
    if (source == nullptr)
        return nullptr;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*source, bytes);
    Texture2D* loaded = NewObject<Texture2D>();
    if (!ReadObjectFromByteArray(*loaded, bytes))
        return nullptr;
    loaded->AwakeFromLoad(kDidLoadFromDisk);
    return loaded;
}

// Points into the texture's own CPU record, so it needs a texture that still has one, and the
// pointer must not be kept once the record may be dropped.
const uint8_t* LevelOf(const Texture2D& texture, int mip)
{
    const SharedTextureData& data = *texture.GetTextureData();
    return data.GetImagePixels(0) + CalculateImageMipMapSize(data.width, data.height, data.format, mip);
}

int CheckStoredCheckerReadsBackEveryLevel()
{
    if (kUnderThreadSanitizer)
        return 0;
    Texture2DsOnGL gl;
    if (!gl.ready)
        return gl.NotReadyResult();
    Texture2D* source = nullptr;
    Texture2D* loaded = LoadStoredChecker(source);
    GLES_CHILD_CHECK(loaded != nullptr && loaded->IsUploaded(), 20);
    // 64, 32, 16, 8, 4, 2 and 1 make seven levels.
    GLES_CHILD_CHECK(loaded->GetMipmapCount() == 7, 21);
    for (int mip = 0; mip < 7; ++mip)
    {
        std::vector<uint8_t> bytes;
        int width = 0, height = 0;
        GLES_CHILD_CHECK(gl.ReadLevel(loaded->GetTextureID(), mip, bytes, width, height), 22);
        // Has to come before the memcmp, whose length is the number of bytes read: an empty level
        // would otherwise compare equal.
        GLES_CHILD_CHECK(width == (64 >> mip) && height == (64 >> mip), 23);
        // Compared with the source and not with the loaded texture, so a fault in writing, reading
        // or uploading would show.
        GLES_CHILD_CHECK(memcmp(bytes.data(), LevelOf(*source, mip), bytes.size()) == 0, 24);
    }
    return 0;
}

int CheckTextureLimitOneStartsAtHalfSize()
{
    if (kUnderThreadSanitizer)
        return 0;
    Texture2DsOnGL gl;
    if (!gl.ready)
        return gl.NotReadyResult();
    // Comes after the constructor, which sets the limit to 0, and before the load, whose upload
    // has to see it.
    Texture::SetMasterTextureLimit(1, false);
    Texture2D* source = nullptr;
    Texture2D* loaded = LoadStoredChecker(source);
    GLES_CHILD_CHECK(loaded != nullptr && loaded->IsUploaded(), 20);
    std::vector<uint8_t> bytes;
    int width = 0, height = 0;
    GLES_CHILD_CHECK(gl.ReadLevel(loaded->GetTextureID(), 0, bytes, width, height), 21);
    // With one level left out, GL level 0 is the source's level 1: 64 >> 1 = 32.
    GLES_CHILD_CHECK(width == 32 && height == 32, 22);
    GLES_CHILD_CHECK(memcmp(bytes.data(), LevelOf(*source, 1), bytes.size()) == 0, 23);
    return 0;
}

int CheckNonReadableTextureKeepsOnlyTheGpuCopy()
{
    if (kUnderThreadSanitizer)
        return 0;
    Texture2DsOnGL gl;
    if (!gl.ready)
        return gl.NotReadyResult();
    Texture2D* source = NewMipmappedChecker();
    GLES_CHILD_CHECK(source != nullptr, 20);
    // Copied out before the upload, which drops the CPU record that LevelOf points into.
    std::vector<uint8_t> expected(LevelOf(*source, 0), LevelOf(*source, 0) + 64 * 64 * 4);
    source->SetIsReadable(false);
    source->UploadTexture();
    GLES_CHILD_CHECK(source->GetTextureData() == nullptr, 21);
    // Kept in a local because the look-ups after the destroy still need the id.
    const TextureID id = source->GetTextureID();
    GLES_CHILD_CHECK(Texture::FindTextureByID(id) == source, 22);
    std::vector<uint8_t> bytes;
    int width = 0, height = 0;
    GLES_CHILD_CHECK(gl.ReadLevel(id, 0, bytes, width, height), 23);
    GLES_CHILD_CHECK(bytes == expected, 24);

    DestroySingleObject(source);
    // Destroying the object has to clear both tables, the engine's id look-up and the device's
    // records.
    GLES_CHILD_CHECK(Texture::FindTextureByID(id) == nullptr, 25);
    GLES_CHILD_CHECK(FindGLTextureRecord(id) == nullptr, 26);
    return 0;
}

// A wrap mode set before the first upload reaches the device as sampling settings, which makes
// the texture's device record; destroying the never uploaded texture still releases it.
int CheckSettingsBeforeTheFirstUploadAreReleasedWithTheTexture()
{
    if (kUnderThreadSanitizer)
        return 0;
    Texture2DsOnGL gl;
    if (!gl.ready)
        return gl.NotReadyResult();
    Texture2D* texture = NewMipmappedChecker();
    GLES_CHILD_CHECK(texture != nullptr, 20);
    texture->SetWrapMode(kTexWrapClamp);
    const TextureID id = texture->GetTextureID();
    // Shows that the record was made by the wrap mode alone; without this check the release below
    // would prove nothing.
    GLES_CHILD_CHECK(!texture->IsUploaded() && FindGLTextureRecord(id) != nullptr, 21);
    DestroySingleObject(texture);
    GLES_CHILD_CHECK(FindGLTextureRecord(id) == nullptr, 22);
    return 0;
}

int CheckSharedRecordIsCopiedBeforeAWrite()
{
    if (kUnderThreadSanitizer)
        return 0;
    Texture2DsOnGL gl;
    if (!gl.ready)
        return gl.NotReadyResult();
    Texture2D* first = NewMipmappedChecker();
    // Sharing asks for a record of the same layout.
    Texture2D* second = NewMipmappedChecker();
    GLES_CHILD_CHECK(first != nullptr && second != nullptr, 20);
    SharedTextureData* shared = first->GetSharedTextureData();
    GLES_CHILD_CHECK(second->ShareTextureData(shared), 21);
    // Gives back the reference taken by GetSharedTextureData. Both textures keep the record
    // through their own.
    ReleaseSharedTextureData(shared);
    GLES_CHILD_CHECK(first->GetTextureData() == second->GetTextureData(), 22);
    first->UploadTexture();
    second->UploadTexture();
    std::vector<uint8_t> before(LevelOf(*first, 0), LevelOf(*first, 0) + 64 * 64 * 4);

    // Asking for writable data is what splits a shared record: second gets its own copy and first
    // keeps the old one.
    SharedTextureData* written = second->GetWritableTextureData();
    GLES_CHILD_CHECK(written != first->GetTextureData(), 23);
    // Sixteen bytes are the first four texels, so byte 15 is the last one changed and byte 16 the
    // first that must keep its old value.
    memset(written->GetImagePixels(0), 0x42, 16);
    // Both re-upload: the second's GL texture takes its own bytes, the first's keeps the old ones.
    second->Apply(false, false);
    // Uploads first's record again after the write, so 0x42 bytes would reach its GL texture if
    // the two still shared memory.
    first->Apply(false, false);

    std::vector<uint8_t> bytes;
    int width = 0, height = 0;
    GLES_CHILD_CHECK(gl.ReadLevel(first->GetTextureID(), 0, bytes, width, height), 24);
    GLES_CHILD_CHECK(bytes == before, 25);
    GLES_CHILD_CHECK(gl.ReadLevel(second->GetTextureID(), 0, bytes, width, height), 26);
    GLES_CHILD_CHECK(bytes[0] == 0x42 && bytes[15] == 0x42 && bytes[16] == before[16], 27);
    return 0;
}

// A readable, uploaded RGBA32 texture of one colour.
Texture2D* NewUploadedColor(int size, const uint8_t rgba[4])
{
    Texture2D* texture = NewObject<Texture2D>();
    if (!texture->InitTexture(size, size, TextureFormat::RGBA32, 0, 1, -1))
        return nullptr;
    SharedTextureData* data = texture->GetWritableTextureData();
    for (int i = 0; i < size * size; ++i)
        memcpy(data->data.data() + i * 4, rgba, 4);
    texture->UploadTexture();
    return texture;
}

int CheckRegionCopyLandsOnGpuAndCpu()
{
    if (kUnderThreadSanitizer)
        return 0;
    Texture2DsOnGL gl;
    if (!gl.ready)
        return gl.NotReadyResult();
    const uint8_t red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 255};
    Texture2D* source = NewUploadedColor(8, red);
    Texture2D* destination = NewUploadedColor(16, blue);
    GLES_CHILD_CHECK(source != nullptr && destination != nullptr, 20);
    // The whole 8 x 8 source goes to (4, 4) and so covers 4 to 11 in both directions of the 16 x
    // 16 destination.
    GLES_CHILD_CHECK(CopyTexture(source, 0, 0, 0, 0, 8, 8, destination, 0, 0, 4, 4), 21);
    std::vector<uint8_t> bytes;
    int width = 0, height = 0;
    GLES_CHILD_CHECK(gl.ReadLevel(destination->GetTextureID(), 0, bytes, width, height), 22);
    GLES_CHILD_CHECK(width == 16 && height == 16, 23);
    for (int y = 0; y < 16; ++y)
    {
        for (int x = 0; x < 16; ++x)
        {
            const bool inside = x >= 4 && x < 12 && y >= 4 && y < 12;
            // Texel (4, 4), the first one inside, starts at byte (4 * 16 + 4) * 4 = 272. The blue
            // texels around the square are checked too, so a copy that spills over its edge fails.
            GLES_CHILD_CHECK(memcmp(&bytes[size_t(y * 16 + x) * 4], inside ? red : blue, 4) == 0, 24);
            // The readable copy agrees with the device's.
            const ColorRGBAf cpu = destination->GetPixel(0, x, y);
            // Exact comparison works because the channels hold just 0 and 255, which become 0.0
            // and 1.0.
            GLES_CHILD_CHECK(cpu.r == (inside ? 1.0f : 0.0f) && cpu.b == (inside ? 0.0f : 1.0f), 25);
        }
    }
    return 0;
}
}

TEST(Texture2DOnGL, RegionCopyLandsOnGpuAndInTheReadableCopy)
{
    // The Check function replaces the process's graphics device and does not put the old one back,
    // so it must not run in the test process itself.
    ChildResult result = RunInChild(&CheckRegionCopyLandsOnGpuAndCpu);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(Texture2DOnGL, StoredMipmappedCheckerReadsBackEqualAtEveryLevel)
{
    ChildResult result = RunInChild(&CheckStoredCheckerReadsBackEveryLevel);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(Texture2DOnGL, MasterTextureLimitOneUploadsFromHalfSize)
{
    ChildResult result = RunInChild(&CheckTextureLimitOneStartsAtHalfSize);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(Texture2DOnGL, NonReadableTextureKeepsOnlyTheGpuCopyUntilDestroyed)
{
    ChildResult result = RunInChild(&CheckNonReadableTextureKeepsOnlyTheGpuCopy);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(Texture2DOnGL, SettingsBeforeTheFirstUploadAreReleasedWithTheTexture)
{
    ChildResult result = RunInChild(&CheckSettingsBeforeTheFirstUploadAreReleasedWithTheTexture);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(Texture2DOnGL, SharedRecordIsCopiedBeforeAWrite)
{
    ChildResult result = RunInChild(&CheckSharedRecordIsCopiedBeforeAWrite);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
