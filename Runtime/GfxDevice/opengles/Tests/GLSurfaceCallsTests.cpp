// The render-surface and upload calls of the GL wrapper on FakeGL: attaching surfaces on paths the
// software renderer lacks (multiview, multisampled render to texture, layered cubes), sparse
// textures, level sizes of uploads, resolves, and the blitter's program texts.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <sstream>
#include "Runtime/GfxDevice/Interface/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/GLLevels.h"
#include "Runtime/GfxDevice/opengles/GLSurfaceConstants.h"
#include "Runtime/GfxDevice/opengles/GLTextureRecord.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/SurfaceTextureGLES.h"
#include "Runtime/GfxDevice/opengles/TextureBlitterGLES.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
using SF = FakeGL;

// What the fake GL reports about sparse textures, and the next texture name to give out. The zero
// defaults mean no page size and no sparse levels until a test sets them.
struct SurfaceAnswers
{
    int tileWidth = 0;
    int tileHeight = 0;
    int sparseLevels = 0;
    uint32_t nextTexture = 300;
};
// Points at the running fixture's answers, as the entry points below have no other way to reach
// them. SetUp sets it and TearDown clears it, so these functions may be called just between the
// two.
SurfaceAnswers* s_SurfaceAnswers;

void SurfaceAnswerGenTextures(GLsizei count, GLuint* names)
{
    FakeGL::Current()->Record(SF::Call("glGenTextures", count, names));
    for (GLsizei i = 0; i < count; ++i)
        names[i] = s_SurfaceAnswers->nextTexture++;
}

void SurfaceAnswerGetInternalformativ(GLenum target, GLenum internal, GLenum pname, GLsizei count, GLint* params)
{
    // Writes a single value whatever count says. Any query other than the X page size gets the
    // tile height, so the Y page size needs no branch of its own.
    FakeGL::Current()->Record(SF::Call("glGetInternalformativ", target, internal, pname, count, params));
    *params = pname == GL_VIRTUAL_PAGE_SIZE_X_ARB ? s_SurfaceAnswers->tileWidth : s_SurfaceAnswers->tileHeight;
}

void SurfaceAnswerGetTexParameteriv(GLenum target, GLenum pname, GLint* params)
{
    FakeGL::Current()->Record(SF::Call("glGetTexParameteriv", target, pname, params));
    *params = pname == GL_NUM_SPARSE_LEVELS_ARB ? s_SurfaceAnswers->sparseLevels : 0;
}

// Builds a desktop 4.5 wrapper on FakeGL, then changes selected entry points and the global
// render-target caps. The extension list has to be given before Init and the entry points replaced
// after it, because Init fills the table. The call log is cleared last, so the tests see their own
// calls alone.
class GLSurfaceCallsTest : public GLWrapperTest
{
protected:
    void SetUp() override
    {
        GLWrapperTest::SetUp();
        DescribeDesktop45();
        fake.SetExtensions({"GL_ARB_sparse_texture"});
        int32_t level = kGLLevelCore45;
        ASSERT_EQ(InitAt(level), kGLInitSucceeded);
        wrapper.Reset(core);
        s_SurfaceAnswers = &answers;
        wrapper.gl.glGenTextures = &SurfaceAnswerGenTextures;
        wrapper.gl.glGetInternalformativ = &SurfaceAnswerGetInternalformativ;
        wrapper.gl.glGetTexParameteriv = &SurfaceAnswerGetTexParameteriv;
        // These calls belong to extensions that a desktop context need not have. Filling the slots
        // lets the tests take such paths once they also switch on the matching caps.
        FillSlot(wrapper.gl.glFramebufferTexture2DMultisample, "glFramebufferTexture2DMultisampleEXT");
        FillSlot(wrapper.gl.glFramebufferTextureMultiviewOVR, "glFramebufferTextureMultiviewOVR");
        FillSlot(wrapper.gl.glFramebufferTextureMultisampleMultiviewOVR, "glFramebufferTextureMultisampleMultiviewOVR");
        DetectRenderTargetCapsGLES(GetGraphicsCaps());
        // The map is shared by the whole process and TearDown leaves it in place, so a later test
        // finds it already there. Tests therefore have to remove the ids they add.
        if (!TextureIdMap::Exists())
            TextureIdMap::Initialize();
        fake.ClearCalls();
    }
    void TearDown() override
    {
        s_SurfaceAnswers = nullptr;
        // The caps are global and the tests write to them directly. Restoring the defaults keeps a
        // changed flag, such as multiview, out of the next test.
        GetRenderTargetCapsGLES() = RenderTargetCapsGLES();
        GLWrapperTest::TearDown();
    }
    template<class Slot>
    void FillSlot(Slot& slot, const char* variant)
    {
        // Leaves a slot that Init already resolved as it is, and asks the fake for an entry point
        // of the given name otherwise.
        if (slot == nullptr)
            slot = reinterpret_cast<Slot>(fake.GetProcAddress(variant));
    }
    // A texture-backed surface record of the dimension, held by the test.
    RenderSurfaceGLES& Surface(int32_t dimension, int32_t samples, int32_t depth, uint32_t flags)
    {
        // Starts from a blank record, so nothing is left over from the previous case. The returned
        // reference is to the fixture's one surface: a second call changes what an earlier
        // reference sees, and a caller who needs two surfaces must copy one.
        surface = RenderSurfaceGLES();
        surface.textureID = 1;
        surface.width = surface.height = 16;
        surface.depth = depth;
        surface.samples = samples;
        surface.dim = dimension;
        surface.flags = flags;
        surface.colorSurface = true;
        surface.format = 8;
        return surface;
    }
    RenderSurfaceSetup MakeSetup(int32_t mip, int32_t face, int32_t slice)
    {
        RenderSurfaceSetup setup;
        // The setup is given the address of the fixture's surface, with no depth surface. The
        // three selectors are written after the initialisation so that its own values do not
        // replace them.
        InitRenderSurfaceSetup(setup, &surface, nullptr);
        setup.mipLevel = mip;
        setup.cubemapFace = face;
        setup.depthSlice = slice;
        return setup;
    }

    SurfaceAnswers answers;
    RenderSurfaceGLES surface = RenderSurfaceGLES();
};

TEST_F(GLSurfaceCallsTest, AttachmentCallFollowsDimensionSamplesAndViews)
{
    GLTextureRecord record;
    record.name = 42;
    // Four levels make 3 the last one. The case that asks for mip 9 therefore expects level 3.
    record.mipCount = 4;
    const uint32_t target = GL_FRAMEBUFFER;
    const uint32_t color = GL_COLOR_ATTACHMENT0;
    RenderTargetCapsGLES& caps = GetRenderTargetCapsGLES();
    // Switched on by hand so that one table can reach all three extension paths. Whether a case
    // takes one then depends on its sample count and its multiview flag.
    caps.multiview = true;
    caps.multiviewMultisampled = true;
    caps.multisampledRenderToTexture = true;
    struct Case
    {
        const char* what;
        int32_t dimension, samples, depth, mip, face, slice;
        uint32_t flags, attachment;
        std::vector<std::string> calls;
    };
    // Columns are dimension, samples, depth, mip, face, slice, flags and attachment. Face -1
    // selects no single face and slice -1 all layers. The multiview calls take their view count
    // from the depth, here 2 from base view 0, and bind to GL_DRAW_FRAMEBUFFER although
    // GL_FRAMEBUFFER is passed in. The stencil case expects two calls, one for each attachment
    // point.
    const std::vector<Case> cases = {
        {"2D", 2, 1, 1, 2, -1, 0, 0, color, {SF::Call("glFramebufferTexture2D", target, color, GL_TEXTURE_2D, 42, 2)}},
        {"2D multisampled, implicit resolve", 2, 4, 1, 0, -1, 0, 0, color,
         {SF::Call("glFramebufferTexture2DMultisample", target, color, GL_TEXTURE_2D, 42, 0, 4)}},
        {"mip past the last level", 2, 1, 1, 9, -1, 0, 0, color, {SF::Call("glFramebufferTexture2D", target, color, GL_TEXTURE_2D, 42, 3)}},
        {"cube face", 4, 1, 1, 0, 3, 0, 0, color, {SF::Call("glFramebufferTexture2D", target, color, GL_TEXTURE_CUBE_MAP_POSITIVE_X + 3, 42, 0)}},
        {"cube layered", 4, 1, 1, 0, -1, -1, 0, color, {SF::Call("glFramebufferTexture", target, color, 42, 0)}},
        {"array slice", 5, 1, 4, 1, -1, 2, 0, color, {SF::Call("glFramebufferTextureLayer", target, color, 42, 1, 2)}},
        {"array multiview", 5, 1, 2, 0, -1, -1, kSurfaceFlagMultiview, color,
         {SF::Call("glFramebufferTextureMultiviewOVR", GL_DRAW_FRAMEBUFFER, color, 42, 0, 0, 2)}},
        {"array multiview multisampled", 5, 4, 2, 0, -1, -1, kSurfaceFlagMultiview, color,
         {SF::Call("glFramebufferTextureMultisampleMultiviewOVR", GL_DRAW_FRAMEBUFFER, color, 42, 0, 4, 0, 2)}},
        {"multiview stencil also names depth-stencil", 5, 1, 2, 0, -1, -1, kSurfaceFlagMultiview, GL_STENCIL_ATTACHMENT,
         {SF::Call("glFramebufferTextureMultiviewOVR", GL_DRAW_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, 42, 0, 0, 2),
          SF::Call("glFramebufferTextureMultiviewOVR", GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, 42, 0, 0, 2)}},
    };
    for (const Case& c : cases)
    {
        fake.ClearCalls();
        // Has to come before MakeSetup, so that the setup is initialised from this case's surface
        // and not from the previous one's.
        RenderSurfaceGLES& s = Surface(c.dimension, c.samples, c.depth, c.flags);
        const RenderSurfaceSetup setup = MakeSetup(c.mip, c.face, c.slice);
        wrapper.AttachSurfaceTexture(setup, s, c.attachment, record, target, (c.flags & kSurfaceFlagMultiview) != 0);
        EXPECT_EQ(fake.Calls(), c.calls) << c.what;
    }

    // Without layered attachment a cube goes face by face, face -1 meaning face 0.
    wrapper.gl.glFramebufferTexture = nullptr;
    fake.ClearCalls();
    wrapper.AttachSurfaceTexture(MakeSetup(0, -1, -1), Surface(4, 1, 1, 0), color, record, target, false);
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{SF::Call("glFramebufferTexture2D", target, color, GL_TEXTURE_CUBE_MAP_POSITIVE_X, 42, 0)}));

    // A device that cannot render into mip levels warns and uses level 0.
    caps.renderToMipLevels = false;
    LogCapture log;
    fake.ClearCalls();
    wrapper.AttachSurfaceTexture(MakeSetup(1, -1, 0), Surface(2, 1, 1, 0), color, record, target, false);
    // Asking for level 1 triggers the warning once, and the attach still happens, so the caller
    // gets a usable framebuffer at level 0.
    EXPECT_EQ(log.Count("Warning: Rendering to mipmap levels other than zero is not supported on this device"), 1u);
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{SF::Call("glFramebufferTexture2D", target, color, GL_TEXTURE_2D, 42, 0)}));
}

TEST_F(GLSurfaceCallsTest, ImplicitResolvesNeverNeedAnExplicitOne)
{
    RenderTargetCapsGLES& caps = GetRenderTargetCapsGLES();
    caps.msaa = true;
    caps.framebufferBlit = true;
    // Four samples on a device with msaa and blits: the samples have to be resolved by a separate
    // step as long as multisampled render to texture is off.
    RenderSurfaceGLES& multisampled = Surface(2, 4, 1, 0);
    EXPECT_TRUE(wrapper.NeedsResolve(multisampled, nullptr));
    // A copy, because multisampled refers to the fixture's surface. Changing the sample count
    // there would alter the second argument as well.
    RenderSurfaceGLES other = multisampled;
    other.samples = 1;
    other.format = 48;  // a float destination needs the conversion a blit makes
    EXPECT_TRUE(wrapper.NeedsResolve(other, &multisampled));
    // Now the driver resolves while it renders to the texture. Both answers flip, including the
    // one for the float format, with nothing else changed.
    caps.multisampledRenderToTexture = true;
    EXPECT_FALSE(wrapper.NeedsResolve(multisampled, nullptr));
    EXPECT_FALSE(wrapper.NeedsResolve(other, &multisampled));
}

// Width and height of every level upload call, in order.
std::vector<std::pair<int, int>> UploadedLevelSizes(const std::vector<std::string>& calls)
{
    std::vector<std::pair<int, int>> sizes;
    for (const std::string& call : calls)
    {
        // rfind with position 0 is a test for a prefix. The opening bracket is part of it, so that
        // longer names such as glTexImage2DMultisample do not match.
        const bool sub = call.rfind("glTexSubImage2D(", 0) == 0;
        const bool whole = call.rfind("glTexImage2D(", 0) == 0;
        if (!sub && !whole)
            continue;
        std::vector<int> args;
        std::stringstream stream(call.substr(call.find('(') + 1));
        std::string part;
        while (std::getline(stream, part, ','))
            args.push_back(atoi(part.c_str()));
        // The sub-image call has x and y offsets after the level, so its size is in arguments 4
        // and 5. The whole-image call has just the internal format there, so its size is in 3 and
        // 4. Arguments that are not numbers parse as 0, which does not matter because they are not
        // used.
        sizes.emplace_back(sub ? args[4] : args[3], sub ? args[5] : args[4]);
    }
    return sizes;
}

TEST_F(GLSurfaceCallsTest, LevelSizesNeverDropBelowOneTexel)
{
    const uint8_t pixels[64] = {};
    // Three levels of a 4 x 1 texture at 4 bytes a texel: 4 x 1 is 16 bytes, 2 x 1 is 8 and 1 x 1
    // is 4, 28 in all. Halving the height of 1 would give 0, so it is held at 1; otherwise the
    // lower levels would be empty.
    const int64_t bytes = wrapper.UploadTextureLevels(7, GL_TEXTURE_2D, 1, 8, pixels, 0, 8, 4, 1, 1, 3, nullptr);
    EXPECT_EQ(bytes, 16 + 8 + 4);
    EXPECT_EQ(UploadedLevelSizes(fake.Calls()), (std::vector<std::pair<int, int>>{{4, 1}, {2, 1}, {1, 1}}));
}

TEST_F(GLSurfaceCallsTest, SparseTexturesPageOnlyTheirPagedLevels)
{
    answers.tileWidth = 32;
    answers.tileHeight = 16;
    // Two sparse levels mean that levels 0 and 1 are paged and levels 2 and 3 form the mip tail.
    answers.sparseLevels = 2;
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    {
        LogCapture log;
        // The width fails: 100 is three tiles of 32 and 4 texels over, while 64 is four tiles of
        // 16. A refusal reports the tile size as 1 x 1 instead of the real one and leaves no
        // sparse record under the id.
        EXPECT_FALSE(CreateSparseTextureGL(wrapper, 9001, 100, 64, 8, 4, tileWidth, tileHeight));
        EXPECT_EQ(tileWidth, 1);
        EXPECT_EQ(tileHeight, 1);
        EXPECT_TRUE(log.Contains("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is 32x16; trying to create texture of size 100x64"));
        EXPECT_FALSE(HasSparseTextureInfo(9001));
    }
    // 128 x 64 is 4 x 4 tiles. The four levels are 128 x 64, 64 x 32, 32 x 16 and 16 x 8. The same
    // id can be used because the refused attempt stored nothing.
    ASSERT_TRUE(CreateSparseTextureGL(wrapper, 9001, 128, 64, 8, 4, tileWidth, tileHeight));
    EXPECT_EQ(tileWidth, 32);
    EXPECT_EQ(tileHeight, 16);

    // A level of the mip tail is written without a page commitment.
    const uint8_t texels[32 * 16 * 4] = {};
    fake.ClearCalls();
    UploadSparseTextureTileGL(wrapper, 9001, 0, 0, 3, texels);
    EXPECT_EQ(fake.CountOf("glTexPageCommitment"), 0u);
    // Level 3 is smaller than a tile, so the upload covers the level's own 16 x 8 and not the full
    // 32 x 16.
    EXPECT_EQ(UploadedLevelSizes(fake.Calls()), (std::vector<std::pair<int, int>>{{16, 8}}));

    // No data at a paged level releases the tile's pages and uploads nothing.
    fake.ClearCalls();
    UploadSparseTextureTileGL(wrapper, 9001, 1, 1, 1, nullptr);
    // Tile 1, 1 starts at texel 32, 16 and level 1 is 64 x 32, so the tile fits whole. GL_FALSE
    // gives its pages back.
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{SF::Call("glTexPageCommitment", GL_TEXTURE_2D, 1, 32, 16, 0, 32, 16, 1, GL_FALSE)}));

    // Tiles count by level 0 at every level: at level 2 (32 x 16) tile x 0 reaches past the
    // level's right edge by nothing, tile y 1 lies wholly below it.
    fake.ClearCalls();
    UploadSparseTextureTileGL(wrapper, 9001, 0, 1, 2, texels);
    EXPECT_TRUE(fake.Calls().empty()) << "wholly outside its level";

    // Once the sparse record is gone, an upload to the id makes no GL call at all, even for a tile
    // that was valid before.
    EraseSparseTextureInfo(9001);
    fake.ClearCalls();
    UploadSparseTextureTileGL(wrapper, 9001, 0, 0, 0, texels);
    EXPECT_TRUE(fake.Calls().empty());
    if (GLTextureRecord* record = FindGLTextureRecord(9001))
    {
        // Erasing the sparse information leaves the texture record in the map. The id is removed
        // before the record is deleted, so that the map does not keep a pointer to freed memory.
        TextureIdMap::Remove(9001);
        TOVAN_DELETE(record, kMemGfxDevice);
    }
}

// A level that is not a multiple of the tile size cuts its last tile: only the part inside the
// level is committed and written, its rows taken from the caller's wider rows.
TEST_F(GLSurfaceCallsTest, SparseTilesAreClippedToTheirLevel)
{
    // 384 x 64 is 3 x 4 tiles, so creation succeeds. Level 1 is 192 wide, which is one and a half
    // tiles, and that is where clipping begins. All three levels are paged.
    answers.tileWidth = 128;
    answers.tileHeight = 16;
    answers.sparseLevels = 3;
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    ASSERT_TRUE(CreateSparseTextureGL(wrapper, 9002, 384, 64, 8, 3, tileWidth, tileHeight));
    std::vector<uint8_t> texels(size_t(128) * 16 * 4);
    // Evaluated from the left: i / 4 is the texel and the remainder its column in a 128-wide tile.
    // Byte 516 belongs to texel 129, which is column 1 of the second row.
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = uint8_t(i / 4 % 128);  // each texel holds its column

    // Level 1 is 192 x 32: tile x 1 keeps columns 128 .. 191, tile x 2 lies outside.
    fake.ClearCalls();
    UploadSparseTextureTileGL(wrapper, 9002, 1, 0, 1, texels.data());
    ASSERT_FALSE(fake.Calls().empty());
    // The commitment has to be the first call, as writes to texels without committed pages are
    // lost. Its width is 192 - 128 = 64, and the upload below has the same size.
    EXPECT_EQ(fake.Calls().front(), SF::Call("glTexPageCommitment", GL_TEXTURE_2D, 1, 128, 0, 0, 64, 16, 1, GL_TRUE));
    EXPECT_EQ(UploadedLevelSizes(fake.Calls()), (std::vector<std::pair<int, int>>{{64, 16}}));
    fake.ClearCalls();
    UploadSparseTextureTileGL(wrapper, 9002, 2, 0, 1, texels.data());
    EXPECT_TRUE(fake.Calls().empty());

    EraseSparseTextureInfo(9002);
    if (GLTextureRecord* record = FindGLTextureRecord(9002))
    {
        TextureIdMap::Remove(9002);
        TOVAN_DELETE(record, kMemGfxDevice);
    }
}

TEST(TextureBlitterSources, ProgramTextsByLevel)
{
    TextureBlitterSources es2;
    BuildTextureBlitterSources(kGLLevelES2, 1, 0, es2);
    // The text starts with a line break and a define, with no #version line. GLSL ES then assumes
    // version 100, which is the one that has the attribute keyword.
    EXPECT_EQ(std::string(es2.vertex).rfind("\n#define ATTRIBUTE_IN attribute\n", 0), 0u);
    EXPECT_EQ(std::string(es2.fragment).rfind("\n#define ATTRIBUTE_IN attribute\n", 0), 0u);
    EXPECT_NE(std::string(es2.fragment).find("FRAG_COLOR = c;"), std::string::npos);

    TextureBlitterSources core;
    BuildTextureBlitterSources(kGLLevelCore45, 0, 1, core);
    // #version has to be the very first text of the shader, so the test is for a prefix and not
    // for a mention somewhere.
    EXPECT_EQ(std::string(core.vertex).rfind("#version 150\n", 0), 0u);
    EXPECT_NE(std::string(core.fragment).find("#define DECLARE_FRAG_COLOR out vec4 fragColor\n"), std::string::npos);
    // The other pair of arguments selects a different last line: the colour goes through
    // LinearToSRGB and alpha is fixed at 1.0, where the ES 2 text above writes c as it is.
    EXPECT_NE(std::string(core.fragment).find("FRAG_COLOR = vec4(LinearToSRGB(c.rgb), 1.0);"), std::string::npos);

    TextureBlitterSources es3;
    BuildIntegerTextureBlitterSources(kGLLevelES3, 1, es3);
    EXPECT_EQ(std::string(es3.fragment).rfind("#version 300 es\n", 0), 0u);
    // GLSL ES 3.00 has no default precision for usampler2D, so the declaration must name one or
    // the shader does not compile. The output is highp too, because integers in a fragment shader
    // default to mediump, which may drop high bits.
    EXPECT_NE(std::string(es3.fragment).find("uniform highp usampler2D tex;"), std::string::npos);
    EXPECT_NE(std::string(es3.fragment).find("out highp uvec4 fragColor;"), std::string::npos);
}
}
