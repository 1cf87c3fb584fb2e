// The state mirror, the reset and the extension queries of the GL wrapper, on FakeGL.
#include <gtest/gtest.h>
#include "Runtime/Core/CommandLine/CommandLine.h"
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLLevels.h"
#include "Runtime/GfxDevice/opengles/GLLoader.h"
#include "Runtime/GfxDevice/opengles/GLRenderStates.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ChildProcess.h"

namespace
{
typedef std::vector<std::string> CallList;

// Tests on this fixture start with a mirror that matches the reset state and an empty call list,
// so they can compare the complete list of calls with what they caused.
class GLMirrorTest : public GLWrapperTest
{
protected:
    void SetUp() override
    {
        GLWrapperTest::SetUp();
        DescribeDesktop45();
        int32_t level = kGLLevelCore45;
        ASSERT_EQ(InitAt(level), kGLInitSucceeded);
        // The reset has to come before ClearCalls. It brings the mirror and GL to the same known
        // values, and its own calls must not show up in the tests.
        wrapper.Reset(core);
        fake.ClearCalls();
    }
};

// What the reset sends for the desktop 4.5 context of DescribeDesktop45: two texture units, two
// uniform-buffer bindings, one storage and one atomic-counter binding, two vertex attributes.
CallList ExpectedDesktop45Reset()
{
    using F = FakeGL;
    // The order is part of the contract. Texture units are walked from 1 down to 0, which leaves
    // unit 0 active as the mirror says. The depth test is switched off with the other capabilities
    // and on again with the depth state, where GL_ALWAYS and a false depth mask let every fragment
    // pass without a depth write.
    return CallList{
        F::Call("glDisable", GL_DEPTH_TEST), F::Call("glDisable", GL_BLEND), F::Call("glDisable", GL_SAMPLE_ALPHA_TO_COVERAGE),
        F::Call("glDisable", GL_STENCIL_TEST), F::Call("glDisable", GL_POLYGON_OFFSET_FILL), F::Call("glDisable", GL_SCISSOR_TEST),
        F::Call("glDisable", GL_FRAMEBUFFER_SRGB),
        F::Call("glEnable", GL_DITHER), F::Call("glEnable", GL_MULTISAMPLE), F::Call("glEnable", GL_TEXTURE_CUBE_MAP_SEAMLESS),
        F::Call("glDepthMask", GL_FALSE), F::Call("glEnable", GL_DEPTH_TEST), F::Call("glDepthFunc", GL_ALWAYS),
        F::Call("glColorMask", 1, 1, 1, 1), F::Call("glBlendFuncSeparate", GL_ONE, GL_ZERO, GL_ONE, GL_ZERO),
        F::Call("glBlendEquationSeparate", GL_FUNC_ADD, GL_FUNC_ADD),
        F::Call("glStencilFuncSeparate", GL_FRONT, GL_ALWAYS, 0, 0xFF), F::Call("glStencilOpSeparate", GL_FRONT, GL_KEEP, GL_KEEP, GL_KEEP),
        F::Call("glStencilFuncSeparate", GL_BACK, GL_ALWAYS, 0, 0xFF), F::Call("glStencilOpSeparate", GL_BACK, GL_KEEP, GL_KEEP, GL_KEEP),
        F::Call("glStencilMask", 0xFF),
        F::Call("glCullFace", GL_BACK), F::Call("glEnable", GL_CULL_FACE), F::Call("glFrontFace", GL_CW),
        F::Call("glDisable", GL_POLYGON_OFFSET_LINE), F::Call("glPolygonMode", GL_FRONT_AND_BACK, GL_FILL),
        F::Call("glBindSampler", 0, 0), F::Call("glBindSampler", 1, 0),
        F::Call("glBindBuffer", GL_ARRAY_BUFFER, 0), F::Call("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 0),
        F::Call("glBindBuffer", GL_DRAW_INDIRECT_BUFFER, 0), F::Call("glBindBuffer", GL_COPY_READ_BUFFER, 0),
        F::Call("glBindBuffer", GL_COPY_WRITE_BUFFER, 0),
        F::Call("glBindBufferBase", GL_UNIFORM_BUFFER, 0, 0), F::Call("glBindBufferBase", GL_UNIFORM_BUFFER, 1, 0),
        F::Call("glBindBufferBase", GL_SHADER_STORAGE_BUFFER, 0, 0), F::Call("glBindBufferBase", GL_ATOMIC_COUNTER_BUFFER, 0, 0),
        F::Call("glBindBuffer", GL_DISPATCH_INDIRECT_BUFFER, 0),
        F::Call("glUseProgram", 0),
        F::Call("glActiveTexture", GL_TEXTURE0 + 1), F::Call("glBindTexture", GL_TEXTURE_2D, 0),
        F::Call("glActiveTexture", GL_TEXTURE0), F::Call("glBindTexture", GL_TEXTURE_2D, 0),
        F::Call("glPixelStorei", GL_UNPACK_ROW_LENGTH, 0), F::Call("glPixelStorei", GL_PACK_ALIGNMENT, 1),
        F::Call("glPixelStorei", GL_UNPACK_ALIGNMENT, 1),
        F::Call("glBindFramebuffer", GL_DRAW_FRAMEBUFFER, 0), F::Call("glBindFramebuffer", GL_READ_FRAMEBUFFER, 0),
        F::Call("glBindVertexArray", StubDeviceCore::kDefaultVertexArrayName),
        F::Call("glDisableVertexAttribArray", 0), F::Call("glDisableVertexAttribArray", 1),
    };
}
} // namespace

TEST_F(GLMirrorTest, ResetSendsEveryDefaultInOrder)
{
    // SetUp has already reset once, so the mirror holds every default before this call. The full
    // list is expected all the same, because a reset must not trust the mirror: GL may have been
    // changed behind it.
    wrapper.Reset(core);
    EXPECT_EQ(fake.Calls(), ExpectedDesktop45Reset());
    EXPECT_EQ(wrapper.state.mirrorEnabled, 1);
    EXPECT_EQ(wrapper.state.activeTextureUnit, 0);
    EXPECT_EQ(wrapper.state.cullMode, kGLCullBack);
}

TEST_F(GLMirrorTest, RepeatedEnableReachesGLOnlyWithTheMirrorOff)
{
    // The reset left blending off, so the first call is a real change and the second finds the
    // mirror already set.
    wrapper.Enable(kGLCapBlend);
    wrapper.Enable(kGLCapBlend);
    EXPECT_EQ(fake.CountOf(FakeGL::Call("glEnable", GL_BLEND)), 1u);

    fake.ClearCalls();
    // With the mirror off, the stored value no longer suppresses anything and each request goes
    // out, even one that repeats the state.
    wrapper.state.mirrorEnabled = 0;
    wrapper.Enable(kGLCapBlend);
    wrapper.Enable(kGLCapBlend);
    EXPECT_EQ(fake.CountOf(FakeGL::Call("glEnable", GL_BLEND)), 2u);
}

TEST_F(GLMirrorTest, CullModeOffDisablesCullingOnce)
{
    // The reset left back-face culling on. Switching off needs only glDisable, and the face
    // selection is left as it was.
    wrapper.SetCullMode(kGLCullOff);
    wrapper.SetCullMode(kGLCullOff);
    EXPECT_EQ(fake.Calls(), CallList{FakeGL::Call("glDisable", GL_CULL_FACE)});

    fake.ClearCalls();
    // Coming from off, two calls are needed, and the face is chosen before culling is enabled.
    wrapper.SetCullMode(kGLCullFront);
    EXPECT_EQ(fake.Calls(), (CallList{FakeGL::Call("glCullFace", GL_FRONT), FakeGL::Call("glEnable", GL_CULL_FACE)}));
}

TEST_F(GLMirrorTest, ClipDistancesChangeOnlyTheDifferingBits)
{
    // The argument is a bit mask: 5 is binary 101, so planes 0 and 2 are switched on and plane 1
    // causes no call. Going from 5 to 1 changes only bit 2, and setting 1 again changes nothing.
    wrapper.SetClipDistances(5);
    EXPECT_EQ(fake.Calls(), (CallList{FakeGL::Call("glEnable", GL_CLIP_DISTANCE0), FakeGL::Call("glEnable", GL_CLIP_DISTANCE0 + 2)}));
    fake.ClearCalls();
    wrapper.SetClipDistances(1);
    EXPECT_EQ(fake.Calls(), CallList{FakeGL::Call("glDisable", GL_CLIP_DISTANCE0 + 2)});
    fake.ClearCalls();
    wrapper.SetClipDistances(1);
    EXPECT_TRUE(fake.Calls().empty());
}

TEST_F(GLMirrorTest, VertexArraysOfAnotherContextAreNeverTouched)
{
    const uint64_t otherContext = wrapper.GetContext() + 1;
    // Vertex arrays are not shared between contexts, so the name 7 might belong to a different
    // object in this one. The name 0xFFFFFFFF is bound in its place.
    wrapper.BindVertexArray(VertexArrayHandleGLES{7, otherContext});
    EXPECT_EQ(fake.Calls(), CallList{FakeGL::Call("glBindVertexArray", 0xFFFFFFFFu)});

    fake.ClearCalls();
    // Name 0 is no context's own object, so the context of the handle does not matter. The second
    // bind finds 0 already bound, and one call is left of the two.
    wrapper.BindVertexArray(VertexArrayHandleGLES{0, otherContext});
    wrapper.BindVertexArray(VertexArrayHandleGLES{0, wrapper.GetContext()});
    EXPECT_EQ(fake.Calls(), CallList{FakeGL::Call("glBindVertexArray", 0)});

    VertexArrayHandleGLES foreign{9, otherContext};
    fake.ClearCalls();
    // The handle is passed by reference and emptied, so its owner no longer holds a name after a
    // delete from the wrong context.
    wrapper.DeleteVertexArray(foreign);
    EXPECT_EQ(fake.Calls().size(), 1u);
    EXPECT_EQ(foreign.name, 0u);
    EXPECT_EQ(foreign.context, kAnyContext);
}

TEST_F(GLMirrorTest, StencilStateIsKeyedByItsAddress)
{
    // The masks and the four front values all differ, so a swapped field would show. The read mask
    // 0xF0 goes to the stencil function and the write mask 0x0F to glStencilMask. The front values
    // 3, 2, 1, 0 become GL_EQUAL, GL_REPLACE on pass, GL_ZERO on fail and GL_KEEP on depth fail.
    EngineStencilState engine = {1, 0xF0, 0x0F, 0, {3, 2, 1, 0}, {0, 0, 0, 0}};
    StencilStateGLES translated;
    TranslateStencilState(translated, engine);
    // The reference value 4 is not part of the translated state. It is given per call and ends up
    // in both the front and the back function.
    wrapper.SetStencilState(&translated, 4);
    const CallList expected{
        FakeGL::Call("glEnable", GL_STENCIL_TEST),
        FakeGL::Call("glStencilFuncSeparate", GL_FRONT, GL_EQUAL, 4, 0xF0),
        FakeGL::Call("glStencilOpSeparate", GL_FRONT, GL_ZERO, GL_KEEP, GL_REPLACE),
        FakeGL::Call("glStencilFuncSeparate", GL_BACK, GL_ALWAYS, 4, 0xF0),
        FakeGL::Call("glStencilOpSeparate", GL_BACK, GL_KEEP, GL_KEEP, GL_KEEP),
        FakeGL::Call("glStencilMask", 0x0F),
    };
    EXPECT_EQ(fake.Calls(), expected);
    fake.ClearCalls();
    // Unlike Enable, this skip does not depend on mirrorEnabled: the same state object with the
    // same reference value sends nothing even with the mirror off.
    wrapper.state.mirrorEnabled = 0;
    wrapper.SetStencilState(&translated, 4);
    EXPECT_TRUE(fake.Calls().empty());
}

TEST_F(GLMirrorTest, ContextMarkerIsRefused)
{
    const uint64_t before = wrapper.GetContext();
    // The marker stands for having no context, so it is refused as a value and the current context
    // stays in place.
    EXPECT_FALSE(wrapper.SetContext(NoContextMarker));
    EXPECT_EQ(wrapper.GetContext(), before);
    EXPECT_TRUE(wrapper.SetContext(0x1234));
    EXPECT_EQ(wrapper.GetContext(), 0x1234u);
}

TEST_F(GLMirrorTest, SubmitFlushesOrFinishes)
{
    wrapper.Submit(kGLSubmitFlush);
    wrapper.Submit(kGLSubmitFinish);
    // An unknown mode is ignored: the expected list holds only the two calls made before it.
    wrapper.Submit(7);
    EXPECT_EQ(fake.Calls(), (CallList{FakeGL::Call("glFlush"), FakeGL::Call("glFinish")}));
}

TEST_F(GLWrapperTest, ExtensionsOfES2AreWholeWordsOfTheString)
{
    DescribeES2({});
    int32_t level = kGLLevelES2;
    ASSERT_EQ(InitAt(level), kGLInitSucceeded);
    // The longer name comes first, so a plain substring search for GL_EXT_sRGB would hit inside
    // it. The search must go on to the whole word at the end. The string is replaced after InitAt,
    // so the query must also read it anew.
    fake.SetString(GL_EXTENSIONS, "GL_EXT_sRGB_write_control GL_EXT_sRGB");
    EXPECT_TRUE(wrapper.HasExtension("GL_EXT_sRGB"));
    EXPECT_TRUE(wrapper.HasExtension("GL_EXT_sRGB_write_control"));
    // Now the short name occurs only as the start of a longer one, and that must not count as a
    // match.
    fake.SetString(GL_EXTENSIONS, "GL_EXT_sRGB_write_control");
    EXPECT_FALSE(wrapper.HasExtension("GL_EXT_sRGB"));
    EXPECT_FALSE(wrapper.HasExtension("GL_EXT"));
}

TEST_F(GLWrapperTest, ExtensionsOfLaterLevelsAreListEntries)
{
    DescribeDesktop45();
    fake.SetExtensions({"GL_KHR_debug", "GL_ARB_texture_view"});
    int32_t level = kGLLevelCore45;
    ASSERT_EQ(InitAt(level), kGLInitSucceeded);
    EXPECT_TRUE(wrapper.HasExtension("GL_KHR_debug"));
    // A list entry has to match in full, so a common prefix of several extensions is not an
    // extension.
    EXPECT_FALSE(wrapper.HasExtension("GL_KHR"));
    core::string all;
    GetGLExtensionString(all, wrapper);
    // Each name is preceded by a space, the first one included. Code that splits this string has
    // to expect the leading space.
    EXPECT_STREQ(all.c_str(), " GL_KHR_debug GL_ARB_texture_view");
}

TEST_F(GLWrapperTest, NoExtensionsOptionHidesEveryExtension)
{
    // The option is global to the process and would hide extensions from later tests, so it is
    // parsed in a child. Exit code 2 means that the init failed, 3 that the extension was still
    // visible.
    ChildResult result = RunInChild([this]() {
        const char* argv[] = {"player", "-no-extensions"};
        ParseCommandLine(2, argv);
        DescribeDesktop45();
        fake.SetExtensions({"GL_KHR_debug"});
        int32_t level = kGLLevelCore45;
        if (InitAt(level) != kGLInitSucceeded)
            return 2;
        return wrapper.HasExtension("GL_KHR_debug") ? 3 : 0;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST_F(GLWrapperTest, ExtensionVariantsFillOnlyEmptySlots)
{
    DescribeES2({"GL_OES_vertex_array_object", "GL_EXT_draw_buffers", "GL_NV_draw_buffers"});
    // The core names cannot be resolved, which leaves these slots empty after the first lookup.
    // Only the extension variants listed above can fill them.
    fake.SetMissing("glBindVertexArray");
    fake.SetMissing("glDrawBuffers");
    fake.SetMissing("glTexBuffer");
    int32_t level = kGLLevelES2;
    ASSERT_EQ(InitAt(level), kGLInitSucceeded);
    // The variant names resolve to the fake's stub of the slot they fill.
    EXPECT_NE(wrapper.gl.glBindVertexArray, nullptr);
    // Two listed extensions offer this function. The first one that resolves fills the slot, and a
    // later one must leave it alone.
    EXPECT_NE(wrapper.gl.glDrawBuffers, nullptr);
    EXPECT_NE(wrapper.gl.glDebugMessageControl, nullptr);  // the KHR names on ES
    EXPECT_EQ(wrapper.gl.glTexBuffer, nullptr);            // filled on ES 3.1 and desktop 4.3 only
}

TEST_F(GLMirrorTest, VertexAttributesSkipWhatTheMirrorHolds)
{
    // The code selects both the GL type and its normalization: the expected pointer call has
    // GL_UNSIGNED_BYTE together with GL_TRUE.
    const uint32_t kUnsignedByteCode = 2;
    wrapper.SetVertexAttribute(1, 7, kUnsignedByteCode, 4, 16, 8);
    // The buffer has to be bound before the pointer call, because glVertexAttribPointer stores
    // whatever buffer is bound to GL_ARRAY_BUFFER at that moment.
    const CallList expected{
        FakeGL::Call("glEnableVertexAttribArray", 1),
        FakeGL::Call("glBindBuffer", GL_ARRAY_BUFFER, 7),
        FakeGL::Call("glVertexAttribPointer", 1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 16, reinterpret_cast<const void*>(8)),
    };
    EXPECT_EQ(fake.Calls(), expected);
    fake.ClearCalls();
    wrapper.SetVertexAttribute(1, 7, kUnsignedByteCode, 4, 16, 8);
    EXPECT_TRUE(fake.Calls().empty());
    wrapper.DisableVertexAttribute(1);
    // The second disable finds the attribute already off in the mirror and sends nothing.
    wrapper.DisableVertexAttribute(1);
    EXPECT_EQ(fake.Calls(), CallList{FakeGL::Call("glDisableVertexAttribArray", 1)});
}
