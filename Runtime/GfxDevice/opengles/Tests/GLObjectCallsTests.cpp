// Vertex input, draws, framebuffers, textures, sampling state and texture targets of the GL
// wrapper, on FakeGL with the queries these calls make answered by the test.
#include <gtest/gtest.h>
#include <map>
#include <utility>
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/GfxDevice/opengles/GLLevels.h"
#include "Runtime/GfxDevice/opengles/GLObjectConstants.h"
#include "Runtime/GfxDevice/opengles/GLTranslationMaps.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/GfxDevice/opengles/VertexInputGLES.h"
#include "Runtime/Image/GfxFormat.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
using ObjectCalls = std::vector<std::string>;
using F = FakeGL;
// The constant has the pointer type of the pixel and index arguments in the GL calls, so an
// expected call is formatted from the same type as the recorded one.
const void* const kNoPixels = nullptr;

// What the object queries answer; every answer is still logged.
struct ObjectAnswers
{
    // Generated names start above those the tests write by hand, so a generated texture cannot be
    // taken for one of theirs.
    uint32_t nextTexture = 100;
    // In these maps a key that no test has set reads as 0, since operator[] inserts a zero. Tests
    // therefore fill in only the answers they care about.
    std::map<uint32_t, int> internalformat;      // glGetInternalformativ by pname
    std::map<uint32_t, int> texParameters;       // glGetTexParameteriv by pname
    std::map<uint32_t, int> attachmentTypes;     // by attachment
    std::map<uint32_t, int> attachmentNames;
    uint32_t framebufferStatus = GL_FRAMEBUFFER_COMPLETE;
    uint32_t error = GL_NO_ERROR;
    int errorCalls = 0;
};
// GL entry points are plain function pointers and carry no object, so the answer functions reach
// the running test through this pointer. It is valid only between SetUp and TearDown of
// GLObjectCallsTest.
ObjectAnswers* s_ObjectAnswers;

// Names are handed out one after the other and are never reused within a test, so two generated
// textures always differ.
void ObjectAnswerGenTextures(GLsizei count, GLuint* names)
{
    FakeGL::Current()->Record(F::Call("glGenTextures", count, names));
    for (GLsizei i = 0; i < count; ++i)
        names[i] = s_ObjectAnswers->nextTexture++;
}

void ObjectAnswerGetInternalformativ(GLenum target, GLenum internal, GLenum pname, GLsizei count, GLint* params)
{
    FakeGL::Current()->Record(F::Call("glGetInternalformativ", target, internal, pname, count, params));
    *params = s_ObjectAnswers->internalformat[pname];
}

void ObjectAnswerGetTexParameteriv(GLenum target, GLenum pname, GLint* params)
{
    FakeGL::Current()->Record(F::Call("glGetTexParameteriv", target, pname, params));
    *params = s_ObjectAnswers->texParameters[pname];
}

void ObjectAnswerGetAttachment(GLenum target, GLenum attachment, GLenum pname, GLint* params)
{
    // Only a query for the object type reads the type map; every other parameter gets the
    // attachment's name. An attachment that no test has set has type 0, which is GL_NONE.
    FakeGL::Current()->Record(F::Call("glGetFramebufferAttachmentParameteriv", target, attachment, pname, params));
    *params = pname == GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE ? s_ObjectAnswers->attachmentTypes[attachment] : s_ObjectAnswers->attachmentNames[attachment];
}

GLenum ObjectAnswerCheckFramebufferStatus(GLenum target)
{
    FakeGL::Current()->Record(F::Call("glCheckFramebufferStatus", target));
    return s_ObjectAnswers->framebufferStatus;
}

GLenum ObjectAnswerGetError()
{
    // Error queries are counted and not recorded, so polling for errors does not disturb the exact
    // call lists of the tests.
    ++s_ObjectAnswers->errorCalls;
    // The answer does not change when it is read, unlike real GL, where reading clears an error.
    // With a nonzero value, a loop that reads until GL_NO_ERROR would never end by itself.
    return s_ObjectAnswers->error;
}

class GLObjectCallsTest : public GLWrapperTest
{
protected:
    void SetUp() override
    {
        GLWrapperTest::SetUp();
        DescribeDesktop45();
        // The extension has to be listed before InitAt, since support for sparse textures is
        // decided there.
        fake.SetExtensions({"GL_ARB_sparse_texture"});
        int32_t level = kGLLevelCore45;
        ASSERT_EQ(InitAt(level), kGLInitSucceeded);
        wrapper.Reset(core);
        // The pointer must be set before a replaced entry can be called, as each answer function
        // follows it unchecked.
        s_ObjectAnswers = &answers;
        // The entries are replaced only after init and reset, so those two run on the fake's own
        // functions. The calls are cleared last, which leaves the tests with an empty list.
        wrapper.gl.glGenTextures = &ObjectAnswerGenTextures;
        wrapper.gl.glGetInternalformativ = &ObjectAnswerGetInternalformativ;
        wrapper.gl.glGetTexParameteriv = &ObjectAnswerGetTexParameteriv;
        wrapper.gl.glGetFramebufferAttachmentParameteriv = &ObjectAnswerGetAttachment;
        wrapper.gl.glCheckFramebufferStatus = &ObjectAnswerCheckFramebufferStatus;
        wrapper.gl.glGetError = &ObjectAnswerGetError;
        fake.ClearCalls();
    }
    void TearDown() override
    {
        // The answers are a member of the test object, so the global pointer must not outlive it.
        s_ObjectAnswers = nullptr;
        GLWrapperTest::TearDown();
    }
    // This is the global capability object and not a copy. Tests change it to steer the wrapper
    // into a branch without describing another context.
    GraphicsCaps& Caps() { return GetGraphicsCaps(); }
    // Rebuilds the format table after a change of the capabilities it depends on.
    void RefillFormats() { wrapper.translationMaps->Init(Caps(), Caps().gl.level); }

    ObjectAnswers answers;
};

// ---- vertex input -------------------------------------------------------------------------

class NamedBuffer : public GfxBuffer
{
public:
    explicit NamedBuffer(uint32_t glName) : GfxBuffer(GfxBufferDesc()), name(glName) {}
    uint32_t name;
};

// The name 77 differs from the 9 of the ordinary stream, so the buffer name in an attribute tells
// which source it reads from.
struct DefaultRequests
{
    std::vector<int32_t> kinds;
    NamedBuffer buffer{77};
};

uint32_t NameOfNamedBuffer(const GfxBuffer* buffer)
{
    // The cast is unchecked. It holds because each buffer given to the vertex input in this file
    // is a NamedBuffer.
    return static_cast<const NamedBuffer*>(buffer)->name;
}

GfxBuffer* RecordDefaultRequest(void* owner, int32_t kind, uint32_t, uint32_t* stride)
{
    DefaultRequests& requests = *static_cast<DefaultRequests*>(owner);
    // Requests are kept in order and with repeats, so a test can see both which kinds were asked
    // for and in what sequence.
    requests.kinds.push_back(kind);
    *stride = kind == 2 ? 28 : 8;
    return &requests.buffer;
}

class VertexInputTest : public GLObjectCallsTest
{
protected:
    void SetUp() override
    {
        GLObjectCallsTest::SetUp();
        // Fewer attributes than shader channels, so the limit can be reached and the range to be
        // disabled stays short.
        Caps().gl.maxVertexAttributes = 6;
        // Each channel gets the offset of four times its number in stream 0. An attribute's offset
        // therefore names the channel it reads: offset 12 belongs to channel 3.
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
            layout.channels[channel] = ChannelInfo{0, uint8_t(channel * 4), 0, 2};
    }
    void SetUpInput(uint32_t mask, int32_t baseVertex = 0, uint32_t defaultCount = 0)
    {
        // The declaration is rebuilt from the current layout and lives only for this call. The
        // next one may sit at the same address with a different layout, so a skipped set-up must
        // not rely on the declaration's address.
        const VertexDeclarationGLES declaration(layout);
        SetupVertexInputGLES(wrapper, mask, declaration, streams, baseVertex, 1, defaultCount, source);
    }

    VertexChannelLayout layout;
    NamedBuffer stream{9};
    VertexStreamSource streams[1] = {VertexStreamSource{&stream, 32}};
    DefaultRequests defaults;
    VertexBufferSourceGLES source{&NameOfNamedBuffer, &RecordDefaultRequest, &defaults};
};

TEST_F(VertexInputTest, AttributesAreDenseOverTheMaskAndTheRestIsDisabled)
{
    SetUpInput(0xFF);  // every attribute enabled first
    // Channels 0, 2 and 3 are packed into attributes 0, 1 and 2, which gives the enabled mask 0x7.
    // The offsets 8 and 12 show that attributes 1 and 2 read channels 2 and 3.
    SetUpInput((1u << 0) | (1u << 2) | (1u << 3));
    EXPECT_EQ(wrapper.state.enabledAttributeMask, 0x7u);
    EXPECT_EQ(wrapper.state.attributes[1].offset, 8u);   // colour
    EXPECT_EQ(wrapper.state.attributes[2].offset, 12u);  // texture coordinate 0
    // Attributes 3 to 5 were left on by the first set-up. Each is disabled exactly once; one left
    // enabled would still be fetched from its old buffer.
    for (uint32_t index = 3; index < 6; ++index)
        EXPECT_EQ(fake.CountOf(F::Call("glDisableVertexAttribArray", index)), 1u) << index;
}

TEST_F(VertexInputTest, AnAbsentChannelKeepsItsAttributeIndex)
{
    // A dimension of 0 means that the mesh does not have the channel, though the shader asks for
    // it. Its index 1 stays reserved and disabled, giving the mask 0x5, and channel 2 remains at
    // attribute 2. Closing the gap would feed the shader the wrong data.
    layout.channels[1].dimension = 0;
    SetUpInput((1u << 0) | (1u << 1) | (1u << 2));
    EXPECT_EQ(wrapper.state.enabledAttributeMask, 0x5u);
    EXPECT_EQ(wrapper.state.attributes[2].offset, 8u);
}

TEST_F(VertexInputTest, ChannelsWithoutStreamReadTheDefaultBuffers)
{
    layout.channels[1].stream = 1;  // normal: no stream in this draw
    layout.channels[2].stream = 1;  // colour
    layout.channels[7].stream = 1;  // tangent
    layout.channels[1].offset = layout.channels[2].offset = layout.channels[7].offset = 0;
    const uint32_t mask = (1u << 1) | (1u << 2) | (1u << 7);
    // With a default count of 0 there are no vertices to provide defaults for, so no buffer is
    // requested and the attributes stay off.
    SetUpInput(mask, 0, 0);
    EXPECT_TRUE(defaults.kinds.empty());
    EXPECT_EQ(wrapper.state.enabledAttributeMask, 0u);
    SetUpInput(mask, 0, 24);
    // The requests follow the channel order: kind 2 for the normal, 0 for the colour and 2 again
    // for the tangent. The strides confirm it, with 28 for kind 2 at attribute 0 and 8 for kind 0
    // at attribute 1.
    EXPECT_EQ(defaults.kinds, (std::vector<int32_t>{2, 0, 2}));
    EXPECT_EQ(wrapper.state.attributes[0].bufferName, 77u);
    EXPECT_EQ(wrapper.state.attributes[0].stride, 28);
    EXPECT_EQ(wrapper.state.attributes[1].stride, 8);
}

TEST_F(VertexInputTest, BaseVertexMovesTheAttributeStart)
{
    layout.channels[0].offset = 12;
    // The start is the channel offset plus the base vertex times the stride: 12 + 10 * 32 = 332.
    // This is how a base vertex takes effect when the draw call itself cannot take one.
    SetUpInput(1u, 10);
    EXPECT_EQ(wrapper.state.attributes[0].offset, 332u);
}

TEST_F(VertexInputTest, ChannelsBeyondTheAttributeLimitWarnOnce)
{
    // Three channels compete for two attributes. The first two are set up normally, giving the
    // mask 0x3, and the third is dropped with a warning.
    Caps().gl.maxVertexAttributes = 2;
    ConsoleCapture console;
    SetUpInput(0x7u);
    EXPECT_EQ(wrapper.state.enabledAttributeMask, 0x3u);
    // The whole console text is compared, so a second warning for the same set-up would fail the
    // test.
    EXPECT_EQ(ConsoleCapture::Text(), "OpenGL warning: Trying to bind too many vertex attributes (got 2 max is 2).\n");
}

TEST_F(VertexInputTest, RepeatedDrawWithUnchangedStreamsIsTheDrawCallAlone)
{
    const uint32_t mask = (1u << 0) | (1u << 1) | (1u << 3);
    SetUpInput(mask);
    // The first round brings the mirror up to date. Only the second is measured.
    wrapper.DrawElements(kPrimitiveTriangles, 0, 36, 0, 1);
    fake.ClearCalls();
    SetUpInput(mask);
    wrapper.DrawElements(kPrimitiveTriangles, 0, 36, 0, 1);
    // The list holds the draw alone, so the second set-up must not send even a redundant bind.
    EXPECT_EQ(fake.Calls(), ObjectCalls{F::Call("glDrawElements", GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, kNoPixels)});
}

// A repeated set-up may be skipped only while nothing has touched what the last one set: every
// change between two set-ups of the same draw must still reach GL.
TEST_F(VertexInputTest, ASetUpAfterAChangeOfItsInputsOrOfTheAttributesPointsThemAgain)
{
    enum Change
    {
        kOtherAttributeWrite,
        kOtherAttributeDisable,
        kNewBufferName,
        kNewStride,
        kNewLayout,
        // GL detaches a deleted buffer from the attributes; a new buffer may get the same name.
        kBufferDeletedAndNameReused,
    };
    // The first two cases change the attributes behind the set-up's back and the next three change
    // its inputs. The last leaves both looking the same, although GL has dropped the buffer from
    // the attributes.
    const std::pair<Change, const char*> cases[] = {
        {kOtherAttributeWrite, "another writer points attribute 0 elsewhere"},
        {kOtherAttributeDisable, "another writer disables attribute 1"},
        {kNewBufferName, "the stream's buffer has a new GL name"},
        {kNewStride, "the stream's stride changed"},
        {kNewLayout, "the layout changed"},
        {kBufferDeletedAndNameReused, "the stream's buffer was deleted and its name given again"},
    };
    const uint32_t mask = (1u << 0) | (1u << 1) | (1u << 3);
    for (const auto& [change, text] : cases)
    {
        SCOPED_TRACE(text);
        // The inputs are put back first, because an earlier case may have changed the name, the
        // stride or the offset. The set-up that follows then gives each case the same starting
        // state.
        stream.name = 9;
        streams[0].stride = 32;
        layout.channels[0].offset = 0;
        SetUpInput(mask);
        // The delete works on a copy, so stream.name is sure to stay 9. The next set-up then sees
        // an unchanged name that stands for a new buffer.
        uint32_t deletedName = stream.name;
        switch (change)
        {
            // Format, size, stride and offset equal those of the layout, and only the buffer
            // differs. A comparison that left out the buffer name would miss this change.
            case kOtherAttributeWrite: wrapper.SetVertexAttribute(0, 5, 0, 2, 32, 0); break;
            case kOtherAttributeDisable: wrapper.DisableVertexAttribute(1); break;
            case kNewBufferName: stream.name = 10; break;
            case kNewStride: streams[0].stride = 16; break;
            case kNewLayout: layout.channels[0].offset = 20; break;
            // Nothing in the layout or the streams changes here, so the delete itself has to
            // invalidate what the last set-up left behind.
            case kBufferDeletedAndNameReused: wrapper.DeleteBuffer(deletedName); break;
        }
        // The calls of the change itself are dropped, so a pointer call made by the other writer
        // cannot pass for one made by the set-up.
        fake.ClearCalls();
        SetUpInput(mask);
        EXPECT_EQ(wrapper.state.enabledAttributeMask, 0x7u);
        const VertexAttributeStateGLES& position = wrapper.state.attributes[0];
        EXPECT_EQ(position.bufferName, stream.name);
        EXPECT_EQ(position.stride, int32_t(streams[0].stride));
        EXPECT_EQ(position.offset, uint64_t(layout.channels[0].offset));
        size_t pointerCalls = 0;
        // A match at position 0 makes this a prefix test, and the bracket keeps longer function
        // names from counting.
        for (const std::string& call : fake.Calls())
            pointerCalls += call.rfind("glVertexAttribPointer(", 0) == 0 ? 1 : 0;
        // After a plain disable the attribute's pointer is still right, so switching attribute 1
        // on again is enough. In the other cases a pointer call is the expected evidence.
        const bool attributeOneReenabled = fake.CountOf(F::Call("glEnableVertexAttribArray", 1)) == 1;
        EXPECT_TRUE(pointerCalls > 0 || attributeOneReenabled);
    }
}

TEST(VertexDeclarationCacheGLES, EqualLayoutsShareOneDeclarationHoldingTheLayout)
{
    VertexDeclarationCacheGLES cache;
    VertexChannelLayout layout;
    layout.channels[3] = ChannelInfo{1, 16, 2, 4};
    VertexDeclaration* first = cache.GetVertexDeclaration(layout);
    // Equal contents must give the same pointer, so callers can compare declarations by address.
    EXPECT_EQ(cache.GetVertexDeclaration(layout), first);
    EXPECT_EQ(static_cast<VertexDeclarationGLES*>(first)->layout.channels[3].offset, 16);
    cache.Clear();
}

// ---- draws --------------------------------------------------------------------------------

TEST_F(GLObjectCallsTest, DrawElementsUsesBaseVertexOnlyWhereGLHasIt)
{
    struct Case
    {
        bool baseVertexDraws;
        int32_t baseVertex;
        int32_t instances;
        std::string expected;
    };
    // With indexed draws GL takes the start of the indices as a byte offset in the form of a
    // pointer. Here that is 64 bytes, or 32 indices of 16 bits.
    const void* const offset = reinterpret_cast<const void*>(uintptr_t(64));
    // Without base-vertex draws the value 5 is missing from the expected call. The wrapper does
    // not report this, so the caller has to move the attribute start instead, as
    // SetupVertexInputGLES can. A base vertex of 0 uses the plain call even where the other
    // exists.
    const Case cases[] = {
        {false, 5, 1, F::Call("glDrawElements", GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, offset)},
        {true, 5, 1, F::Call("glDrawElementsBaseVertex", GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, offset, 5)},
        {true, 0, 1, F::Call("glDrawElements", GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, offset)},
        {true, 5, 3, F::Call("glDrawElementsInstancedBaseVertex", GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, offset, 3, 5)},
        {false, 5, 3, F::Call("glDrawElementsInstanced", GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, offset, 3)},
    };
    Caps().shaderFeatureMask |= 0x800u;
    for (const Case& c : cases)
    {
        Caps().gl.baseVertex = c.baseVertexDraws;
        fake.ClearCalls();
        wrapper.DrawElements(kPrimitiveTriangles, 64, 36, c.baseVertex, c.instances);
        EXPECT_EQ(fake.Calls(), ObjectCalls{c.expected});
    }
}

TEST_F(GLObjectCallsTest, DrawArraysModesAndQuadsRefused)
{
    wrapper.DrawArrays(kPrimitiveLineStrip, 2, 8, 1);
    // With tessellation in the program the requested topology is replaced: triangles are drawn as
    // GL_PATCHES, the only primitive GL accepts there.
    wrapper.state.programHasTessellation = 1;
    wrapper.DrawArrays(kPrimitiveTriangles, 0, 3, 1);
    EXPECT_EQ(fake.Calls(), (ObjectCalls{F::Call("glDrawArrays", GL_LINE_STRIP, 2, 8), F::Call("glDrawArrays", GL_PATCHES, 0, 3)}));
    LogCapture log;
    fake.ClearCalls();
    // Quads have no mode in this wrapper. The draw is dropped with one error and is not sent in
    // some other mode.
    wrapper.DrawArrays(kPrimitiveQuads, 0, 4, 1);
    EXPECT_TRUE(fake.Calls().empty());
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
}

// ---- framebuffers -------------------------------------------------------------------------

TEST_F(GLObjectCallsTest, DefaultFramebufferOfAnotherContextIsTheSameBinding)
{
    // Another framebuffer is bound first, so that the bind to 0 below is a real change and must
    // reach GL.
    wrapper.BindFramebuffer(0, 3, wrapper.GetContext());
    fake.ClearCalls();
    wrapper.BindFramebuffer(0, 0, 0xA);
    // Name 0 is the default framebuffer whatever context is given, so the change from 0xA to 0xB
    // causes no second call.
    wrapper.BindFramebuffer(0, 0, 0xB);
    EXPECT_EQ(fake.Calls(), ObjectCalls{F::Call("glBindFramebuffer", GL_DRAW_FRAMEBUFFER, 0)});
}

TEST_F(GLObjectCallsTest, DeletingABoundFramebufferRebindsTheDefaultOnce)
{
    FramebufferHandleGLES handle{6, wrapper.GetContext()};
    // Binding point 0 is the draw framebuffer and 1 the read framebuffer. The object is bound to
    // both, so the delete has two bindings to undo.
    wrapper.BindFramebuffer(0, handle.name, handle.context);
    wrapper.BindFramebuffer(1, handle.name, handle.context);
    fake.ClearCalls();
    wrapper.DeleteFramebuffer(handle, handle.name, handle.context);
    // Both bindings go back to the default before the delete. Afterwards the mirror would
    // otherwise still hold a name that GL may hand out again.
    EXPECT_EQ(fake.Calls(), (ObjectCalls{F::Call("glBindFramebuffer", GL_DRAW_FRAMEBUFFER, 0), F::Call("glBindFramebuffer", GL_READ_FRAMEBUFFER, 0),
                                         F::Call("glDeleteFramebuffers", 1, "ptr")}));
    // The handle is overwritten with marker values, so later use of it stands out and is not taken
    // for framebuffer 6.
    EXPECT_EQ(handle.name, 0xFFFFFFFFu);
    EXPECT_EQ(handle.context, 0xdeaddeaddeaddeadull);
    fake.ClearCalls();
    // Name 0 is the default framebuffer, which cannot be deleted, so the call ends without
    // reaching GL.
    wrapper.DeleteFramebuffer(handle, 0, 0);
    EXPECT_TRUE(fake.Calls().empty());
}

TEST_F(GLObjectCallsTest, ScaledBlitOfAMultisampledSourceResolvesFirst)
{
    // The sample count that GL reports for the source is what makes the blit take the two-step
    // path.
    fake.SetInteger(GL_SAMPLES, 4);
    Caps().gl.blitScaledMultisample = false;
    const uint64_t context = wrapper.GetContext();
    // The source is 1920x1080 and the destination 1280x720. GL does not scale a multisampled
    // source without an extension, so the samples are first resolved at full size with GL_NEAREST,
    // and the single-sampled result is then scaled with GL_LINEAR.
    wrapper.BlitFramebuffer({7, context}, 1, {0, context}, {8, context}, 0, 0, 1920, 1080, 0, 0, 1280, 720, 0);
    ObjectCalls blits;
    for (const std::string& call : fake.Calls())
        if (call.rfind("glBlitFramebuffer", 0) == 0)
            blits.push_back(call);
    EXPECT_EQ(blits, (ObjectCalls{F::Call("glBlitFramebuffer", 0, 0, 1920, 1080, 0, 0, 1920, 1080, GL_COLOR_BUFFER_BIT, GL_NEAREST),
                                  F::Call("glBlitFramebuffer", 0, 0, 1920, 1080, 0, 0, 1280, 720, GL_COLOR_BUFFER_BIT, GL_LINEAR)}));
    EXPECT_EQ(fake.CountOf(F::Call("glReadBuffer", 0)), 0u);
    // Both binding points are back at the default framebuffer afterwards, although the two steps
    // had to bind others in between.
    EXPECT_EQ(wrapper.GetFramebufferBinding(0).name, 0u);
    EXPECT_EQ(wrapper.GetFramebufferBinding(1).name, 0u);
    fake.ClearCalls();
    // Source and destination have the same size here, so the resolve can go straight to its
    // destination in one blit.
    wrapper.BlitFramebuffer({7, context}, 3, {0, context}, {8, context}, 0, 0, 64, 64, 0, 0, 64, 64, 0);
    EXPECT_EQ(fake.CountOf(F::Call("glBlitFramebuffer", 0, 0, 64, 64, 0, 0, 64, 64, GL_COLOR_BUFFER_BIT, GL_NEAREST)), 1u);
    EXPECT_EQ(fake.CountOf(F::Call("glReadBuffer", GL_COLOR_ATTACHMENT0)), 1u);
}

TEST_F(GLObjectCallsTest, IncompleteFramebufferReportNamesStatusAndAttachments)
{
    answers.framebufferStatus = 0x8CD7;
    // Only the depth attachment is given a type. The colour attachments read as type 0 from the
    // map and must be left out of the report, which the check for GL_COLOR_ATTACHMENT confirms.
    answers.attachmentTypes[GL_DEPTH_ATTACHMENT] = GL_RENDERBUFFER;
    answers.attachmentNames[GL_DEPTH_ATTACHMENT] = 7;
    LogCapture log;
    EXPECT_FALSE(wrapper.CheckFramebufferStatus({4, wrapper.GetContext()}, true));
    EXPECT_EQ(log.All().find("Framebuffer fail: INCOMPLETE_MISSING_ATTACHMENT\nDetailed description:\nGL_DEPTH_ATTACHMENT Type:GL_RENDERBUFFER Value:7\n") != std::string::npos, true) << log.All();
    EXPECT_EQ(log.All().find("GL_COLOR_ATTACHMENT"), std::string::npos);
    // The status can only be asked of a bound framebuffer, so the check binds number 4 and has to
    // put the earlier binding back, on failure too.
    EXPECT_EQ(wrapper.GetFramebufferBinding(0).name, 0u);
    // This status has no name in the report's table, so the text falls back to a general one.
    answers.framebufferStatus = 0x8CD8;
    log.Clear();
    EXPECT_FALSE(wrapper.CheckFramebufferStatus({4, wrapper.GetContext()}, true));
    EXPECT_TRUE(log.Contains("Framebuffer fail: unknown error\n"));
    log.Clear();
    // The last argument switches only the report. The result is still false, so a caller can probe
    // a framebuffer without filling the log.
    EXPECT_FALSE(wrapper.CheckFramebufferStatus({4, wrapper.GetContext()}, false));
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(GLObjectCallsTest, SingleSampleRenderbufferNeverUsesMultisampleStorage)
{
    // A sample count of 1 means no multisampling and must take the plain storage call.
    wrapper.CreateRenderbuffer(1, 8, 16, 16);
    EXPECT_EQ(fake.CountOf(F::Call("glRenderbufferStorage", GL_RENDERBUFFER, GL_RGBA8, 16, 16)), 1u);
    uint32_t name = 3;
    wrapper.DeleteRenderbuffer(name);
    EXPECT_EQ(name, kDeletedObjectName);
}

// ---- textures -----------------------------------------------------------------------------

int32_t FindBlockCompressedFormat()
{
    // The search starts at 1, so 0 is free to mean that nothing was found. The first 4x4 format
    // will do, as the tests depend only on the block size.
    for (int32_t format = 1; format < kGfxFormatCount; ++format)
    {
        const GfxFormatDesc& desc = GetGfxFormatDesc(GfxFormat(format));
        if (IsCompressedFormat(GfxFormat(format)) && desc.blockWidth == 4 && desc.blockHeight == 4 && desc.blockDepth <= 1)
            return format;
    }
    return 0;
}

const int32_t kRGBA8 = 8;

TEST_F(GLObjectCallsTest, LevelsBelowOneBlockAreNotAllocated)
{
    const int32_t compressed = FindBlockCompressedFormat();
    ASSERT_NE(compressed, 0);
    // The level sizes run from 1024 down to 1, and level 8 is the last that fills a 4x4 block
    // (1024 >> 8 = 4). Levels 0 to 8 make nine. The maximum level is set to 8 to match, since GL
    // would otherwise look for the levels that were never allocated.
    EXPECT_EQ(wrapper.AllocateTextureStorage(5, GL_TEXTURE_2D, compressed, 11, 1024, 1024, 1), 9);
    EXPECT_EQ(fake.CountOf(F::Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 8)), 1u);
    // Both compressed results are the requested count less two, but at least one: 11 gives 9, and
    // 2 gives 1. A texture is never left without a base level.
    EXPECT_EQ(wrapper.AllocateTextureStorage(5, GL_TEXTURE_2D, compressed, 2, 8, 8, 1), 1);
    // An uncompressed format has blocks of one pixel, so all eleven levels are kept.
    EXPECT_EQ(wrapper.AllocateTextureStorage(5, GL_TEXTURE_2D, kRGBA8, 11, 1024, 1024, 1), 11);
    // Every bind was undone.
    EXPECT_EQ(wrapper.state.textureNames[wrapper.state.activeTextureUnit], 0u);
}

TEST_F(GLObjectCallsTest, MutableStorageFiltersAndMips)
{
    Caps().gl.textureStorage = false;
    // The format table depends on the capability changed above, so it must be rebuilt before the
    // first allocation.
    RefillFormats();
    // With a single level the filter must not use mipmaps. GL's default minification filter does,
    // and the texture would then count as incomplete.
    wrapper.AllocateTextureStorage(5, GL_TEXTURE_2D, kRGBA8, 1, 4, 4, 1);
    EXPECT_EQ(fake.CountOf(F::Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST)), 1u);
    EXPECT_EQ(fake.CountOf(F::Call("glGenerateMipmap", GL_TEXTURE_2D)), 0u);
    // The second level has no contents of its own, so it is created by generating the mipmaps.
    wrapper.AllocateTextureStorage(5, GL_TEXTURE_2D, kRGBA8, 2, 4, 4, 1);
    EXPECT_EQ(fake.CountOf(F::Call("glGenerateMipmap", GL_TEXTURE_2D)), 1u);
    fake.ClearCalls();
    // Mutable storage for a cube map is specified face by face. The expected numbers are the six
    // consecutive face targets, starting with GL_TEXTURE_CUBE_MAP_POSITIVE_X.
    wrapper.AllocateTextureStorage(6, GL_TEXTURE_CUBE_MAP, kRGBA8, 1, 4, 4, 1);
    ObjectCalls faces;
    for (const std::string& call : fake.Calls())
        if (call.rfind("glTexImage2D", 0) == 0)
            faces.push_back(call.substr(0, call.find(',')));
    EXPECT_EQ(faces, (ObjectCalls{"glTexImage2D(34069", "glTexImage2D(34070", "glTexImage2D(34071", "glTexImage2D(34072", "glTexImage2D(34073", "glTexImage2D(34074"}));
}

TEST_F(GLObjectCallsTest, ES2PassesTheExternalFormatAsInternalFormat)
{
    // ES 2 requires the internal format of glTexImage2D to equal its format argument, so the sized
    // format from the table cannot be used. The level is changed before the refill, because the
    // table depends on it too.
    Caps().gl.textureStorage = false;
    Caps().gl.level = kGLLevelES2;
    RefillFormats();
    const GLFormatDesc& desc = wrapper.translationMaps->GetFormatDesc(kRGBA8);
    wrapper.AllocateTextureStorage(5, GL_TEXTURE_2D, kRGBA8, 1, 4, 4, 1);
    EXPECT_EQ(fake.CountOf(F::Call("glTexImage2D", GL_TEXTURE_2D, 0, desc.externalFormat, 4, 4, 0, desc.externalFormat, desc.type, kNoPixels)), 1u);
}

TEST_F(GLObjectCallsTest, ImmutableTextureGetsNoSecondStorage)
{
    // GL refuses to specify storage again for an immutable texture. The wrapper therefore asks
    // first and, if the answer is yes, only restores the previous binding.
    answers.texParameters[GL_TEXTURE_IMMUTABLE_FORMAT] = 1;
    wrapper.AllocateTextureStorage(5, GL_TEXTURE_2D, kRGBA8, 1, 4, 4, 1);
    EXPECT_EQ(fake.Calls(), (ObjectCalls{F::Call("glBindTexture", GL_TEXTURE_2D, 5), F::Call("glGetTexParameteriv", GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_FORMAT, "ptr"),
                                         F::Call("glBindTexture", GL_TEXTURE_2D, 0)}));
}

TEST_F(GLObjectCallsTest, UploadsAddressFacesAndLayers)
{
    const GLFormatDesc& desc = wrapper.translationMaps->GetFormatDesc(kRGBA8);
    // Cube faces have targets of their own: face 3 is GL_TEXTURE_CUBE_MAP_POSITIVE_X + 3, which is
    // the negative Y face.
    wrapper.UploadTextureLevel(5, GL_TEXTURE_CUBE_MAP, 3, kRGBA8, 0, 4, 4, 1, 64, nullptr);
    EXPECT_EQ(fake.CountOf(F::Call("glTexSubImage2D", GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 0, 0, 0, 4, 4, desc.externalFormat, desc.type, kNoPixels)), 1u);
    // Layers of an array share one target, and the first layer becomes the z offset. Starting at 5
    // with a depth of 2, this upload fills layers 5 and 6.
    wrapper.UploadTextureLevel(6, GL_TEXTURE_2D_ARRAY, 5, kRGBA8, 1, 4, 4, 2, 128, nullptr);
    EXPECT_EQ(fake.CountOf(F::Call("glTexSubImage3D", GL_TEXTURE_2D_ARRAY, 1, 0, 0, 5, 4, 4, 2, desc.externalFormat, desc.type, kNoPixels)), 1u);
}

TEST_F(GLObjectCallsTest, DeletingATextureUnbindsItFromEveryUnit)
{
    // The desktop context of the fixture has two texture units. The count is raised so that the
    // search for bindings reaches unit 3.
    Caps().textureUnitCount = 4;
    // The same name sits on two units with two different targets, so each unit has to be unbound
    // with the target stored for it.
    wrapper.BindTextureToUnit(3, 42, GL_TEXTURE_3D);
    wrapper.BindTextureToUnit(0, 42, GL_TEXTURE_2D);
    // The active unit is one that does not hold the texture. It has to be made active again once
    // the other units are cleared.
    wrapper.ActiveTexture(1);
    fake.ClearCalls();
    uint32_t name = 42;
    wrapper.DeleteTexture(name);
    EXPECT_EQ(fake.Calls(), (ObjectCalls{F::Call("glActiveTexture", GL_TEXTURE0), F::Call("glBindTexture", GL_TEXTURE_2D, 0),
                                         F::Call("glActiveTexture", GL_TEXTURE0 + 3), F::Call("glBindTexture", GL_TEXTURE_3D, 0),
                                         F::Call("glActiveTexture", GL_TEXTURE0 + 1), F::Call("glDeleteTextures", 1, "ptr")}));
    EXPECT_EQ(name, kDeletedObjectName);
    fake.ClearCalls();
    // The first delete replaced the name with the marker, so a second one does nothing. Otherwise
    // it could hit a new texture that got the same name.
    wrapper.DeleteTexture(name);
    EXPECT_TRUE(fake.Calls().empty());
}

TEST_F(GLObjectCallsTest, SparseTexturesNeedWholeTiles)
{
    int32_t tileWidth = 0, tileHeight = 0, sparseLevels = 0;
    answers.internalformat[GL_VIRTUAL_PAGE_SIZE_X_ARB] = 256;
    answers.internalformat[GL_VIRTUAL_PAGE_SIZE_Y_ARB] = 256;
    LogCapture log;
    // 1000 is no multiple of 256, since the neighbouring multiples are 768 and 1024. The size is
    // refused before any storage is specified.
    EXPECT_FALSE(wrapper.CreateSparseTexture(GL_TEXTURE_2D, kRGBA8, 10, 1000, 1000, &tileWidth, &tileHeight, &sparseLevels));
    EXPECT_TRUE(log.Contains("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is 256x256; trying to create texture of size 1000x1000"));
    EXPECT_EQ(fake.CountOf(F::Call("glTexStorage2D", GL_TEXTURE_2D, 10, GL_RGBA8, 1000, 1000)), 0u);

    answers.texParameters[GL_NUM_SPARSE_LEVELS_ARB] = 7;
    EXPECT_TRUE(wrapper.CreateSparseTexture(GL_TEXTURE_2D, kRGBA8, 10, 1024, 1024, &tileWidth, &tileHeight, &sparseLevels));
    EXPECT_EQ(sparseLevels, 7);
    // The answer of 7 sparse levels means that levels 0 to 6 can be committed tile by tile. The
    // smaller levels form the mip tail, which is committed as a whole at its first level: level 7
    // has a size of 1024 >> 7 = 8.
    EXPECT_EQ(fake.CountOf(F::Call("glTexPageCommitment", GL_TEXTURE_2D, 7, 0, 0, 0, 8, 8, 1, GL_TRUE)), 1u);

    // A tile size of 0 means that the format cannot be sparse. It must be caught before the check
    // for whole tiles, which would divide by it.
    answers.internalformat[GL_VIRTUAL_PAGE_SIZE_X_ARB] = 0;
    log.Clear();
    EXPECT_FALSE(wrapper.CreateSparseTexture(GL_TEXTURE_2D, kRGBA8, 10, 1024, 1024, &tileWidth, &tileHeight, &sparseLevels));
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
}

TEST_F(GLObjectCallsTest, CubeCopiesAddressFacesAsLayers)
{
    Caps().copyTextureSupport = 31;
    wrapper.CopyTextureImage(1, GL_TEXTURE_CUBE_MAP, 0, 0, 0, 0, 0, 2, GL_TEXTURE_CUBE_MAP, 0, 0, 0, 0, 0, 6, 2, 64, 64, 1);
    // Six faces with two levels each make twelve copies.
    EXPECT_EQ(fake.Calls().size(), 12u);
    // A cube face is addressed by its z offset, as a layer would be, and not by a face target.
    // This is the last copy: face 5 at level 1, where 64 has become 32.
    EXPECT_EQ(fake.CountOf(F::Call("glCopyImageSubData", 1, GL_TEXTURE_CUBE_MAP, 1, 0, 0, 5, 2, GL_TEXTURE_CUBE_MAP, 1, 0, 0, 5, 32, 32, 1)), 1u);
    // Without any copy support the request is dropped silently. The wrapper has no slower path of
    // its own.
    Caps().copyTextureSupport = 0;
    fake.ClearCalls();
    wrapper.CopyTextureImage(1, GL_TEXTURE_2D, 0, 0, 0, 0, 0, 2, GL_TEXTURE_2D, 0, 0, 0, 0, 0, 1, 1, 64, 64, 1);
    EXPECT_TRUE(fake.Calls().empty());
}

// ---- sampling state, samplers and targets ------------------------------------------------

TEST_F(GLObjectCallsTest, SamplerOfPackedCode0x5D)
{
    // The code packs four fields of two bits, the lowest first: 0x5D is binary 01 01 11 01, which
    // gives 1, 3, 1 and 1. The first is the filter, here linear, and the others are the wrap modes
    // for S, T and R: mirror once, clamp and clamp.
    const uint32_t code = 0x5D;
    for (bool mirrorOnce : {false, true})
    {
        // Without the capability, mirror once is replaced by GL_MIRRORED_REPEAT. The other two
        // axes must not change with it.
        Caps().hasMirrorOnceWrap = mirrorOnce;
        fake.ClearCalls();
        wrapper.CreateSampler(int32_t(code & 3), int32_t((code >> 2) & 3), int32_t((code >> 4) & 3), int32_t((code >> 6) & 3), 0);
        const ObjectCalls& calls = fake.Calls();
        // The exact count has to hold before the list is indexed.
        ASSERT_EQ(calls.size(), 6u);
        EXPECT_EQ(calls[1], F::Call("glSamplerParameteri", 0, GL_TEXTURE_WRAP_S, mirrorOnce ? GL_MIRROR_CLAMP_TO_EDGE : GL_MIRRORED_REPEAT));
        EXPECT_EQ(calls[2], F::Call("glSamplerParameteri", 0, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE));
        EXPECT_EQ(calls[3], F::Call("glSamplerParameteri", 0, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE));
        EXPECT_EQ(calls[4], F::Call("glSamplerParameteri", 0, GL_TEXTURE_MAG_FILTER, GL_LINEAR));
        EXPECT_EQ(calls[5], F::Call("glSamplerParameteri", 0, GL_TEXTURE_MIN_FILTER, GL_LINEAR));
    }
}

TEST_F(GLObjectCallsTest, SamplingParamsClampAnisotropyAndLeaveCompareAlone)
{
    Caps().hasAnisotropy = true;
    Caps().maxAnisotropy = 8;
    Caps().hasDepthTextures = true;
    GfxTextureParams params = GfxTextureParams();
    params.filterMode = 2;
    // The request of 16 lies above the device limit of 8, so the value sent must be 8.
    params.anisoLevel = 16;
    params.hasMipMaps = 1;
    // Mode 2 must leave the comparison state alone. The loop below searches every call for the
    // parameter's number, so any value sent for it would fail.
    params.shadowSamplingMode = 2;
    wrapper.SetTextureSamplingParams(5, GL_TEXTURE_2D, params, 1);
    EXPECT_EQ(fake.CountOf(F::Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 8)), 1u);
    EXPECT_EQ(fake.CountOf(F::Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR)), 1u);
    for (const std::string& call : fake.Calls())
        EXPECT_EQ(call.find(std::to_string(GL_TEXTURE_COMPARE_MODE)), std::string::npos) << call;
    params.anisoLevel = 0;
    // Mode 0 turns the depth comparison on, so here the parameter must be sent.
    params.shadowSamplingMode = 0;
    fake.ClearCalls();
    wrapper.SetTextureSamplingParams(5, GL_TEXTURE_2D, params, 1);
    EXPECT_EQ(fake.CountOf(F::Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 8)), 0u);
    EXPECT_EQ(fake.CountOf(F::Call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE)), 1u);
}

TEST_F(GLObjectCallsTest, SamplerBindsGoThroughTheMirror)
{
    wrapper.BindSampler(1, 9);
    wrapper.BindSampler(1, 9);
    uint32_t sampler = 9;
    // Deleting a sampler that is still bound sends no unbind, because GL itself resets the units
    // of the current context that use it. The name is overwritten, so the second delete makes no
    // call.
    wrapper.DeleteSampler(sampler);
    wrapper.DeleteSampler(sampler);
    EXPECT_EQ(fake.Calls(), (ObjectCalls{F::Call("glBindSampler", 1, 9), F::Call("glDeleteSamplers", 1, "ptr")}));
}

TEST_F(GLObjectCallsTest, SingleCandidateDimensionMakesNoTestTextures)
{
    // Dimension 3 has one candidate target, so the answer is known without asking GL about the
    // name. Only dimensions with several candidates need test textures or trial binds.
    EXPECT_EQ(wrapper.GetTextureTarget(3, 12), uint32_t(GL_TEXTURE_3D));
    EXPECT_TRUE(fake.Calls().empty());
    EXPECT_TRUE(wrapper.textureTargetQueries[1] == &GLFunctionsGLES::TextureTargetFromDefault);
}

TEST_F(GLObjectCallsTest, BindingProbeEndsOnALostContext)
{
    // A lost context can return the same error for each glGetError, so waiting for GL_NO_ERROR
    // would never end.
    answers.error = GL_CONTEXT_LOST;
    // A nonzero binding lets the last check tell a restored unit from one that was merely cleared.
    wrapper.BindTexture(31, GL_TEXTURE_2D);
    fake.ClearCalls();
    EXPECT_EQ(wrapper.TextureTargetByBinding(2, 12), 0u);
    // The bound allows 16 reads for clearing old errors and one more for each candidate tried. The
    // result of 0 means that no target was found.
    EXPECT_LE(answers.errorCalls, 16 + wrapper.translationMaps->GetCandidateTargetCount(2));
    // The unit is back where its mirror entry says.
    EXPECT_EQ(fake.Calls().back(), F::Call("glBindTexture", GL_TEXTURE_2D, 31));
}
}
