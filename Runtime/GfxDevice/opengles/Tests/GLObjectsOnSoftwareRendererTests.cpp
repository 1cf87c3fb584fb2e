// Vertex input, indexed draws, framebuffers, multisample resolve, textures and texture targets of
// the GL wrapper on Mesa's software renderer, through a real GL device (for its vertex array and
// context). Each case runs in a child: the device, the capabilities and the context are
// process-wide.
#include <gtest/gtest.h>
#include <functional>
#include <cstdio>
#include <vector>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLDebugOutput.h"
#include "Runtime/GfxDevice/opengles/GLObjectConstants.h"
#include "Runtime/GfxDevice/opengles/GLProgramBufferConstants.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/VertexInputGLES.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
typedef std::function<int(GLFunctionsGLES&)> WrapperCheck;
const int32_t kRGBA8Format = 8;
const int32_t kFloatVertexFormat = 0;

// Exit codes: 0 passed, 10 no EGL context, 11 device Init failed, 20 + n the n-th check failed.
int WithDeviceWrapperOnEgl(const WrapperCheck& check)
{
    // Declared outside the inner scope so the check's answer outlives the device, whose
    // destruction at the closing brace must come before the buffer manager is torn down.
    int result = 0;
    {
        DeviceOnEgl run(EglContextApi::DesktopCore45);
        if (!run.Ready())
            return 10;
        // Declared after the device holder, so it is destroyed first and the capture has ended by
        // the time the device is taken down.
        ConsoleCapture quiet;
        if (!run.device->Init(12))
            return 11;
        result = check(run.device->GetApi());
    }
    DestroyBufferManagerGLES();
    return result;
}

void ExpectPassesOnSoftwareRenderer(const WrapperCheck& check)
{
    // The check is captured by reference, which holds because the child's exit code is in hand
    // before this function returns. The child's output becomes the failure message.
    ChildResult result = RunInChild([&]() { return WithDeviceWrapperOnEgl(check); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// Gives a bare GL buffer name the shape of a GfxBuffer, with a default description. It does not
// own the name: whoever created the buffer must delete it, as DrawQuad does.
class GLNamedVertexBuffer : public GfxBuffer
{
public:
    explicit GLNamedVertexBuffer(uint32_t glName) : GfxBuffer(GfxBufferDesc()), name(glName) {}
    uint32_t name;
};

uint32_t NameOfGLNamedVertexBuffer(const GfxBuffer* buffer)
{
    // The cast is unchecked, so every stream buffer handed to the vertex set-up along with this
    // callback has to be a GLNamedVertexBuffer.
    return static_cast<const GLNamedVertexBuffer*>(buffer)->name;
}

GfxBuffer* NoDefaultVertexBuffer(void*, int32_t, uint32_t, uint32_t*)
{
    // No substitute buffer is offered and the output argument is left unwritten. DrawQuad supplies
    // the one channel its shader reads.
    return nullptr;
}

// A colour texture of the size behind a framebuffer of the current context.
struct TextureTarget
{
    // Leaves the new framebuffer bound for drawing and the viewport at its size, so what is drawn
    // next lands here until something else is bound. With two targets the one constructed last
    // receives the drawing.
    TextureTarget(GLFunctionsGLES& wrapper, int32_t size) : api(wrapper)
    {
        texture = wrapper.CreateTexture(GL_TEXTURE_2D, kRGBA8Format, 1, size, size, 1);
        framebuffer = wrapper.GenFramebuffer();
        // Index 0 is the draw binding and 1 the read binding. This has to precede the attachment,
        // which goes to whatever framebuffer is bound for drawing.
        wrapper.BindFramebuffer(0, framebuffer.name, framebuffer.context);
        wrapper.gl.glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        wrapper.gl.glViewport(0, 0, size, size);
    }
    ~TextureTarget()
    {
        // The framebuffer goes before the texture attached to it. Both calls need the context, so
        // a target must not outlive the device that made it.
        api.DeleteFramebuffer(framebuffer, 0, 0);
        api.DeleteTexture(texture);
    }
    // Every pixel as r, g, b, a bytes.
    std::vector<uint8_t> Read(int32_t size)
    {
        // glReadPixels takes its pixels from the read binding, so that one is moved here while the
        // draw binding stays as it was.
        api.BindFramebuffer(1, framebuffer.name, framebuffer.context);
        // Four bytes a pixel make every row a multiple of four, so GL's default pack alignment
        // adds no padding: size 2 gives two rows of 8 bytes, 16 in all. The bottom row comes
        // first.
        std::vector<uint8_t> pixels(size_t(size * size * 4));
        api.gl.glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    GLFunctionsGLES& api;
    uint32_t texture;
    FramebufferHandleGLES framebuffer;
};

// Returns 0 when a shader fails to compile or the program fails to link. On success the program is
// also made current, so callers can draw or validate straight away.
uint32_t LinkProgram(GLFunctionsGLES& wrapper, const char* vertexSource, const char* fragmentSource)
{
    uint32_t vertex = wrapper.CreateShader(kShaderStageKindVertex, vertexSource);
    uint32_t fragment = wrapper.CreateShader(kShaderStageKindFragment, fragmentSource);
    if (!wrapper.CheckShader(vertex) || !wrapper.CheckShader(fragment))
        return 0;
    uint32_t program = wrapper.CreateProgram(vertex, 0, 0, 0, fragment);
    // An attribute location takes effect only at the next link, so this must stay ahead of
    // LinkProgram. Location 0 is the one DrawQuad feeds.
    wrapper.gl.glBindAttribLocation(program, 0, "position");
    wrapper.LinkProgram(program);
    if (!wrapper.CheckProgram(program))
        return 0;
    wrapper.UseProgram(program, 0);
    return program;
}

// Positions from -1 to 1 become uv from 0 to 1: the corner (-1, 1) gets uv (0, 1).
const char kQuadVertexShader[] =
    "#version 150\nin vec2 position;\nout vec2 uv;\n"
    "void main() { uv = position * 0.5 + 0.5; gl_Position = vec4(position, 0.0, 1.0); }\n";
const char kGreenFragmentShader[] = "#version 150\nout vec4 colour;\nvoid main() { colour = vec4(0.0, 1.0, 0.0, 1.0); }\n";
// No test sets tex, so it keeps the GL default of 0 and samples texture unit 0.
const char kSampleFragmentShader[] =
    "#version 150\nuniform sampler2D tex;\nin vec2 uv;\nout vec4 colour;\nvoid main() { colour = texture(tex, uv); }\n";

// A quad over the whole target from four vertices and six 16-bit indices, through the vertex
// set-up and DrawElements.
void DrawQuad(GLFunctionsGLES& wrapper)
{
    const float corners[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    GLNamedVertexBuffer vertices(wrapper.CreateBuffer(kBufferTargetArray, sizeof(corners), corners, GL_STATIC_DRAW));
    uint32_t indexName = wrapper.CreateBuffer(kBufferTargetElementArray, sizeof(indices), indices, GL_STATIC_DRAW);
    wrapper.BindElementArrayBuffer(indexName);
    VertexChannelLayout layout;
    // Two floats a vertex, which is where the stream's stride of 8 bytes below comes from.
    layout.channels[0] = ChannelInfo{0, 0, kFloatVertexFormat, 2};
    const VertexDeclarationGLES declaration(layout);
    const VertexStreamSource streams[1] = {VertexStreamSource{&vertices, 8}};
    SetupVertexInputGLES(wrapper, 1u, declaration, streams, 0, 1, 0, VertexBufferSourceGLES{&NameOfGLNamedVertexBuffer, &NoDefaultVertexBuffer, nullptr});
    // With culling off, the result does not depend on the winding of the two triangles or on cull
    // state left from device start-up.
    wrapper.Disable(kGLCapCullFace);
    wrapper.DrawElements(kPrimitiveTriangles, 0, 6, 0, 1);
    // Waits until the drawing is complete before the buffers it reads are deleted.
    wrapper.gl.glFinish();
    wrapper.DeleteBuffer(indexName);
    wrapper.DeleteBuffer(vertices.name);
}

// Compares exactly, with no tolerance, and expects a length that is a multiple of four, as Read
// returns. An empty vector counts as a match.
bool AllPixelsAre(const std::vector<uint8_t>& pixels, const uint8_t rgba[4])
{
    for (size_t i = 0; i < pixels.size(); i += 4)
        if (pixels[i] != rgba[0] || pixels[i + 1] != rgba[1] || pixels[i + 2] != rgba[2] || pixels[i + 3] != rgba[3])
            return false;
    return true;
}

const uint8_t kGreenPixel[4] = {0, 255, 0, 255};
const float kRedColour[4] = {1, 0, 0, 1};
}

TEST(GLObjectsOnSoftwareRenderer, IndexedQuadFillsTheTarget)
{
    ExpectPassesOnSoftwareRenderer([](GLFunctionsGLES& wrapper) {
        TextureTarget target(wrapper, 64);
        if (!wrapper.CheckFramebufferStatus(target.framebuffer, true))
            return 20;
        if (LinkProgram(wrapper, kQuadVertexShader, kGreenFragmentShader) == 0)
            return 21;
        // Red differs from the green the shader writes, so a pixel missed by either triangle keeps
        // the clear colour and ends the case with 22.
        wrapper.Clear(GL_COLOR_BUFFER_BIT, kRedColour, false, 0, 1.0f);
        DrawQuad(wrapper);
        return AllPixelsAre(target.Read(64), kGreenPixel) ? 0 : 22;
    });
}

TEST(GLObjectsOnSoftwareRenderer, MultisampledTargetResolvesByBlit)
{
    ExpectPassesOnSoftwareRenderer([](GLFunctionsGLES& wrapper) {
        // Made before the multisampled framebuffer is bound: its constructor sets the 64 by 64
        // viewport that the draw relies on, and the later bind then takes over as the draw target.
        TextureTarget resolved(wrapper, 64);
        uint32_t samples = wrapper.CreateRenderbuffer(4, kRGBA8Format, 64, 64);
        FramebufferHandleGLES multisampled = wrapper.GenFramebuffer();
        wrapper.BindFramebuffer(0, multisampled.name, multisampled.context);
        wrapper.gl.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, samples);
        if (!wrapper.CheckFramebufferStatus(multisampled, true))
            return 20;
        if (LinkProgram(wrapper, kQuadVertexShader, kGreenFragmentShader) == 0)
            return 21;
        wrapper.Clear(GL_COLOR_BUFFER_BIT, kRedColour, false, 0, 1.0f);
        DrawQuad(wrapper);
        // Source and destination rectangles are the same size because GL does not allow scaling
        // when it resolves a multisampled framebuffer.
        wrapper.BlitFramebuffer(multisampled, 3, resolved.framebuffer, FramebufferHandleGLES{0, kAnyContext}, 0, 0, 64, 64, 0, 0, 64, 64, 0);
        // The blit has to draw into the resolved framebuffer, so this confirms that the
        // multisampled one is the draw binding again afterwards.
        if (!(wrapper.GetFramebufferBinding(0) == multisampled))
            return 22;
        // The pixels are judged before clean-up and the answer kept, so the multisampled objects
        // are deleted whether or not the colours match.
        const bool green = AllPixelsAre(resolved.Read(64), kGreenPixel);
        wrapper.DeleteFramebuffer(multisampled, 0, 0);
        wrapper.DeleteRenderbuffer(samples);
        return green ? 0 : 23;
    });
}

TEST(GLObjectsOnSoftwareRenderer, PointSampledTextureReadsBackItsTexels)
{
    ExpectPassesOnSoftwareRenderer([](GLFunctionsGLES& wrapper) {
        // Red and green form the bottom row, blue and white the top. The alpha of 128 on the last
        // texel shows that alpha travels through as well as colour.
        const uint8_t texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
        uint32_t texture = wrapper.CreateTexture(GL_TEXTURE_2D, kRGBA8Format, 1, 2, 2, 1);
        wrapper.UploadTextureLevel(texture, GL_TEXTURE_2D, 0, kRGBA8Format, 0, 2, 2, 1, 16, texels);
        // Unit 0 is where the sampling shader's untouched uniform points.
        wrapper.BindTextureToUnit(0, texture, GL_TEXTURE_2D);
        GfxTextureParams params = GfxTextureParams();
        params.dimension = 2;
        params.wrapU = params.wrapV = params.wrapW = 1;
        params.shadowSamplingMode = 1;
        wrapper.SetTextureSamplingParams(texture, GL_TEXTURE_2D, params, 1);
        // The target has the texture's size, so each pixel centre falls on a texel centre: the
        // left column is at position -0.5, which gives uv 0.25, the middle of the first of two
        // texels.
        TextureTarget target(wrapper, 2);
        if (LinkProgram(wrapper, kQuadVertexShader, kSampleFragmentShader) == 0)
            return 20;
        DrawQuad(wrapper);
        const std::vector<uint8_t> pixels = target.Read(2);
        wrapper.DeleteTexture(texture);
        // Upload and read-back both start with the bottom row, so the bytes can be compared in
        // order without flipping.
        return pixels == std::vector<uint8_t>(texels, texels + 16) ? 0 : 21;
    });
}

TEST(GLObjectsOnSoftwareRenderer, ForeignArrayTextureAnswersItsTarget)
{
    ExpectPassesOnSoftwareRenderer([](GLFunctionsGLES& wrapper) {
        GLuint foreign = 0;
        wrapper.gl.glGenTextures(1, &foreign);
        // A generated name has no target until its first bind, so this direct call is what makes
        // it an array texture.
        wrapper.gl.glBindTexture(GL_TEXTURE_2D_ARRAY, foreign);
        wrapper.gl.glTexStorage3D(GL_TEXTURE_2D_ARRAY, 1, GL_RGBA8, 4, 4, 3);
        const int32_t unit = wrapper.state.activeTextureUnit;
        // The direct bind above bypassed the mirror, so the binding recorded for the active unit
        // is put back.
        wrapper.gl.glBindTexture(wrapper.state.textureTargets[unit], wrapper.state.textureNames[unit]);
        if (wrapper.GetTextureTarget(5, foreign) != GL_TEXTURE_2D_ARRAY)
            return 20;
        uint32_t plain = wrapper.CreateTexture(GL_TEXTURE_2D, kRGBA8Format, 1, 4, 4, 1);
        if (wrapper.GetTextureTarget(2, plain) != GL_TEXTURE_2D)
            return 21;
        // Also catches a lookup that gives the right answer but leaves a GL error pending.
        if (wrapper.gl.glGetError() != GL_NO_ERROR)
            return 22;
        wrapper.DeleteTexture(plain);
        uint32_t name = foreign;
        wrapper.DeleteTexture(name);
        return 0;
    });
}

// The binding checks compare the mirror with what GL has bound: what the wrapper binds passes, a
// bind made behind it fails its check (the others still pass), and a mirror entry marked unknown,
// or a mirror switched off, passes again. The sampler check leaves the active unit as it found it.
TEST(GLObjectsOnSoftwareRenderer, BindingChecksFindWhatWasBoundBehindTheWrapper)
{
    ExpectPassesOnSoftwareRenderer([](GLFunctionsGLES& wrapper) {
        GetGraphicsCaps().gl.samplerObjects = true;
        const uint32_t unknown = 0xFFFFFFFFu;
        uint32_t sampler = wrapper.CreateSampler(0, 0, 0, 0, 1);
        uint32_t buffer = wrapper.CreateBuffer(kBufferTargetArray, 16, nullptr, GL_STATIC_DRAW);
        uint32_t other = wrapper.CreateBuffer(kBufferTargetArray, 16, nullptr, GL_STATIC_DRAW);
        TextureTarget first(wrapper, 4);
        TextureTarget second(wrapper, 4);
        // The three steps run in order: bind so that mirror and GL agree, change GL alone, then
        // mark the mirror entry unknown.
        struct Case
        {
            const char* name;
            bool (*check)(GLFunctionsGLES&);
            std::function<void()> throughWrapper, behind, forget;
        };
        // The uniform case binds nothing at first: it records 0, which is what GL has at that
        // index until the direct bind. Each case ends with its entry unknown, which keeps its
        // leftover mismatch from failing a later case that uses the same check, as the two buffer
        // cases and the two framebuffer cases do.
        const Case cases[] = {
            {"sampler", &CheckSamplerBindings, [&] { wrapper.BindSampler(3, sampler); }, [&] { wrapper.gl.glBindSampler(3, 0); },
             [&] { wrapper.state.samplerNames[3] = unknown; }},
            {"array buffer", &CheckBufferBindings, [&] { wrapper.BindArrayBuffer(buffer); }, [&] { wrapper.gl.glBindBuffer(GL_ARRAY_BUFFER, other); },
             [&] { wrapper.state.bufferBindings[kBufferTargetArray] = unknown; }},
            {"uniform binding", &CheckBufferBindings, [&] { wrapper.state.uniformBufferBindings[1] = 0; },
             [&] { wrapper.gl.glBindBufferBase(GL_UNIFORM_BUFFER, 1, buffer); }, [&] { wrapper.state.uniformBufferBindings[1] = unknown; }},
            {"draw framebuffer", &CheckFramebufferBindings, [&] { wrapper.BindFramebuffer(0, first.framebuffer.name, first.framebuffer.context); },
             [&] { wrapper.gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, second.framebuffer.name); },
             [&] { wrapper.state.framebuffers[0].context = wrapper.state.context + 1; }},
            {"read framebuffer", &CheckFramebufferBindings, [&] { wrapper.BindFramebuffer(1, first.framebuffer.name, first.framebuffer.context); },
             [&] { wrapper.gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, second.framebuffer.name); },
             [&] { wrapper.state.framebuffers[1].name = unknown; }},
        };
        bool (*const checks[])(GLFunctionsGLES&) = {&CheckSamplerBindings, &CheckBufferBindings, &CheckFramebufferBindings};
        int code = 30;
        for (const Case& c : cases)
        {
            c.throughWrapper();
            // Unit 5 is neither the default nor unit 3, where the sampler is bound, so a check
            // that moved the active unit and did not restore it would show.
            wrapper.ActiveTexture(5);
            const bool boundByTheWrapper = c.check(wrapper);
            const bool unitKept = wrapper.GetInteger(0x84E0) == int32_t(GL_TEXTURE0 + 5);
            c.behind();
            const bool behindFound = !c.check(wrapper);
            bool othersPass = true;
            // Skips the check under test, which is expected to fail at this point. The loop
            // variable hides the buffer of the same name.
            for (auto other : checks)
                othersPass = othersPass && (other == c.check || other(wrapper));
            // The mismatch is still in place here, so a pass can come only from the mirror being
            // off. It is switched on again before forget so that the last result depends on the
            // unknown entry alone.
            wrapper.state.mirrorEnabled = 0;
            const bool offPasses = c.check(wrapper);
            wrapper.state.mirrorEnabled = 1;
            c.forget();
            const bool forgottenPasses = c.check(wrapper);
            if (!(boundByTheWrapper && unitKept && behindFound && othersPass && offPasses && forgottenPasses))
                fprintf(stderr, "%s: bound %d, unit kept %d, behind found %d, others %d, off %d, forgotten %d\n", c.name, boundByTheWrapper, unitKept,
                        behindFound, othersPass, offPasses, forgottenPasses);
            // Each case has its own code, from 30 for the sampler to 34 for the read framebuffer.
            GLES_CHILD_CHECK(boundByTheWrapper && unitKept && behindFound && othersPass && offPasses && forgottenPasses, code);
            ++code;
        }
        wrapper.DeleteSampler(sampler);
        wrapper.DeleteBuffer(buffer);
        wrapper.DeleteBuffer(other);
        return 0;
    });
}

// Program validation: the inputs of the current program against their arrays, enabled as the
// mirror says, normalized arrays only into float inputs, integer arrays only into integer inputs;
// then GL's own validation, whose report is logged as an error (two samplers of different kinds
// on one unit).
TEST(GLObjectsOnSoftwareRenderer, ProgramValidationChecksTheInputsAndGLsReport)
{
    ExpectPassesOnSoftwareRenderer([](GLFunctionsGLES& wrapper) {
        // Both inputs feed an output, which keeps them active in the linked program; an unused one
        // could be dropped and its location would be -1. The integers are passed flat because GLSL
        // does not interpolate them.
        const char vertexSource[] = "#version 150\nin vec4 position;\nin ivec4 ids;\nflat out ivec4 passed;\n"
                                    "void main() { passed = ids; gl_Position = position; }\n";
        const char fragmentSource[] = "#version 150\nflat in ivec4 passed;\nout vec4 colour;\nvoid main() { colour = vec4(passed); }\n";
        const uint32_t program = LinkProgram(wrapper, vertexSource, fragmentSource);
        GLES_CHILD_CHECK(program != 0, 21);
        const GLuint position = GLuint(wrapper.gl.glGetAttribLocation(program, "position"));
        const GLuint ids = GLuint(wrapper.gl.glGetAttribLocation(program, "ids"));
        uint32_t buffer = wrapper.CreateBuffer(kBufferTargetArray, 64, nullptr, GL_STATIC_DRAW);
        // Starts after the link, so the entries counted below come from validation onwards.
        LogCapture log;
        // The starting point: the program is valid before this test enables an array for either
        // input.
        GLES_CHILD_CHECK(ValidateCurrentProgramGLES(wrapper), 22);

        struct Case
        {
            const char* name;
            std::function<void()> arrays;
            bool valid;
        };
        // Cases build on one another, so their order matters. The first enables position in GL
        // alone; the second goes through the wrapper, then turns ids into an integer array
        // directly. The third and fourth each change one array and rely on the other staying
        // correct.
        const Case cases[] = {
            {"enabled behind the wrapper", [&] { wrapper.gl.glEnableVertexAttribArray(position); }, false},
            {"a float array and an integer array",
             [&] {
                 wrapper.SetVertexAttribute(position, buffer, kFloatVertexFormat, 4, 16, 0);
                 wrapper.SetVertexAttribute(ids, buffer, kFloatVertexFormat, 4, 16, 0);
                 wrapper.gl.glVertexAttribIPointer(ids, 4, GL_INT, 16, nullptr);
             },
             true},
            {"normalized bytes into a float input", [&] { wrapper.gl.glVertexAttribPointer(position, 4, GL_UNSIGNED_BYTE, GL_TRUE, 4, nullptr); }, true},
            {"normalized floats into an integer input", [&] { wrapper.gl.glVertexAttribPointer(ids, 4, GL_FLOAT, GL_TRUE, 16, nullptr); }, false},
            {"integers into a float input",
             [&] {
                 // Puts back the integer array the previous case replaced, leaving position as the
                 // only wrong input.
                 wrapper.gl.glVertexAttribIPointer(ids, 4, GL_INT, 16, nullptr);
                 wrapper.gl.glVertexAttribIPointer(position, 4, GL_INT, 16, nullptr);
             },
             false},
        };
        int code = 30;
        for (const Case& c : cases)
        {
            c.arrays();
            const bool valid = ValidateCurrentProgramGLES(wrapper);
            if (valid != c.valid)
                fprintf(stderr, "%s: validation answered %d\n", c.name, valid);
            GLES_CHILD_CHECK(valid == c.valid, code);
            ++code;
        }
        // A mismatched input only makes validation answer false. No case above may have logged
        // anything, unlike the GL report tested below.
        GLES_CHILD_CHECK(log.Entries().empty(), 26);
        // Disabled through the wrapper so that mirror and GL agree again, leaving the sampler
        // clash as the only reason for the next program to fail.
        wrapper.DisableVertexAttribute(position);
        wrapper.DisableVertexAttribute(ids);
        wrapper.DeleteBuffer(buffer);

        // Neither sampler is assigned a unit, so both stay at 0 and a 2D and a cube sampler share
        // it. Both are sampled, so both remain active.
        const char samplersSource[] = "#version 150\nuniform sampler2D flat2d;\nuniform samplerCube cube;\nout vec4 colour;\n"
                                      "void main() { colour = texture(flat2d, vec2(0.5)) + texture(cube, vec3(1.0)); }\n";
        const uint32_t clashing = LinkProgram(wrapper, "#version 150\nin vec4 position;\nvoid main() { gl_Position = position; }\n", samplersSource);
        // The clash is not a link error: the program has to link, and only validation against the
        // current state turns it down.
        GLES_CHILD_CHECK(clashing != 0, 27);
        GLES_CHILD_CHECK(!ValidateCurrentProgramGLES(wrapper), 28);
        if (log.Count("-------- GLSL link error: ") != 1)
            fprintf(stderr, "log: %s\n", log.All().c_str());
        // Exactly one report and one error are expected, so a message logged twice fails too. GL's
        // validation report carries the same heading as a link error.
        GLES_CHILD_CHECK(log.Count("-------- GLSL link error: ") == 1 && log.CountOfType(kLogTypeError) == 1, 29);
        return 0;
    });
}
