// Debug output and state checks on the call-recording fake: message filtering per GPU family, the
// printed line, the installation calls and the mirror comparisons.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/opengles/GLConstants.h"
#include "Runtime/GfxDevice/opengles/GLDebugOutput.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"

namespace
{
const GLenum kSourceAPI = 0x8246;
const GLenum kTypeError = 0x824C;
const GLenum kTypePerformance = 0x8250;
const GLenum kSeverityHigh = 0x9146;
const GLenum kSeverityLow = 0x9148;

// The tests play the driver's part: they call OnGLDebugMessage directly and read what reaches the
// console. The installation is checked through the calls the fake records, and the state checks by
// setting the wrapper's mirror and the fake's integers to equal or different values.
class GLDebugOutputTest : public GLWrapperTest
{
protected:
    // The context has to be described before InitAt, because detection reads it. A failed ASSERT
    // here keeps the test body from running on a wrapper that was not initialised.
    void SetUp() override
    {
        GLWrapperTest::SetUp();
        DescribeDesktop45();
        int32_t level = 12;
        ASSERT_EQ(InitAt(level), kGLInitSucceeded);
    }
    // The console text of one message sent from the named GL function.
    std::string Message(const char* function, GLenum type, GLuint id, const char* text)
    {
        GLDebugCallSite site{&wrapper, function, "Device.cpp", 42};
        ConsoleCapture console;
        OnGLDebugMessage(kSourceAPI, type, id, kSeverityLow, -1, text, &site);
        return console.Text();
    }
};
}

// A message is dropped when everything matches. On Adreno that is the performance type, the exact
// function name and a known phrase anywhere in the text; glGenBuffersARB therefore prints. On
// Tegra the function and the message id decide: 131222 is dropped from glClear but not from
// glDrawArrays. With both flags set, the Adreno phrase prints.
TEST_F(GLDebugOutputTest, VendorNoiseIsDroppedOnlyOnItsFamily)
{
    struct Case
    {
        bool adreno, tegra;
        const char* function;
        GLenum type;
        GLuint id;
        const char* text;
        bool prints;
    };
    const Case cases[] = {
        {true, false, "glGenBuffers", kTypePerformance, 1, "x Namespace collision detected y", false},
        {true, false, "glBufferData", kTypePerformance, 1, "Namespace collision detected", true},
        {true, false, "glGenBuffers", kTypeError, 1, "Namespace collision detected", true},
        {true, false, "glMapBufferRange", kTypePerformance, 1, "Ignoring EsxBufferMapUnsyncedBit", false},
        {true, false, "glFlushMappedBufferRange", kTypePerformance, 1, "Ignoring EsxBufferMapUnsyncedBit", false},
        {true, false, "glPopDebugGroup", kTypePerformance, 1, "FreeAllocationOnTimestamp - WaitForTimestamp", false},
        {true, false, "glGenBuffersARB", kTypePerformance, 1, "Namespace collision detected", true},
        {false, false, "glGenBuffers", kTypePerformance, 1, "Namespace collision detected", true},
        {false, true, "glClear", kTypePerformance, 131222, "slow clear", false},
        {false, true, "glDrawArrays", kTypePerformance, 131222, "slow clear", true},
        {true, true, "glGenBuffers", kTypePerformance, 1, "Namespace collision detected", true},
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps().gl.isAdreno = c.adreno;
        GetGraphicsCaps().gl.isTegra = c.tegra;
        EXPECT_EQ(!Message(c.function, c.type, c.id, c.text).empty(), c.prints) << c.function << " " << c.text;
    }
}

TEST_F(GLDebugOutputTest, PrintedLineNamesSourceTypeSeverityAndCallSite)
{
    GLDebugCallSite site{&wrapper, "glBindBuffer", "Buffers.cpp", 17};
    // One capture spans all three messages, so the first line is compared whole before the others
    // arrive, and the later ones are searched for.
    ConsoleCapture console;
    OnGLDebugMessage(kSourceAPI, kTypeError, 1282, kSeverityHigh, -1, "invalid name", &site);
    EXPECT_EQ(console.Text(), "OPENGL DEBUG: OpenGL: error(high) 1282: invalid name (Buffers.cpp:17, glBindBuffer)\n");

    GLDebugCallSite empty{&wrapper, nullptr, nullptr, 0};
    OnGLDebugMessage(0x824A, 0x8268, 0, 0x826B, -1, "mark", &empty);
    OnGLDebugMessage(0x1, 0x2, 3, 0x4, -1, "odd", nullptr);
    EXPECT_NE(console.Text().find("OPENGL DEBUG: Application: marker(notification) 0: mark (:0, )\n"), std::string::npos) << console.Text();
    EXPECT_NE(console.Text().find("OPENGL DEBUG: unknown: unknown(unknown) 3: odd (:0, )\n"), std::string::npos) << console.Text();
}

TEST_F(GLDebugOutputTest, InstallationNeedsTheDebugOutputFlag)
{
    EnableGLDebugOutput(*wrapper.callSite, wrapper);
    EXPECT_TRUE(fake.Calls().empty()) << "detection leaves the flag off";

    GetGraphicsCaps().gl.debugOutput = true;
    // Installing also clears the prefix, so that text left from earlier use does not end up in new
    // messages.
    wrapper.callSite->prefix = "stale";
    EnableGLDebugOutput(*wrapper.callSite, wrapper);
    EXPECT_EQ(wrapper.callSite->prefix, nullptr);
    // The order matters. The first glDebugMessageControl ends in 1 and enables messages broadly;
    // the four after it end in 0 and silence narrower groups. Were the broad call last, it would
    // switch those on again.
    const std::vector<std::string> expected = {
        FakeGL::Call("glEnable", GL_DEBUG_OUTPUT),
        FakeGL::Call("glEnable", GL_DEBUG_OUTPUT_SYNCHRONOUS),
        FakeGL::Call("glDebugMessageCallback", (const void*)1, (const void*)wrapper.callSite),
        FakeGL::Call("glDebugMessageControl", 0x1100, 0x1100, 0x1100, 0, (const void*)nullptr, 1),
        FakeGL::Call("glDebugMessageControl", 0x1100, 0x8251, 0x9148, 0, (const void*)nullptr, 0),
        FakeGL::Call("glDebugMessageControl", 0x1100, 0x8251, 0x826B, 0, (const void*)nullptr, 0),
        FakeGL::Call("glDebugMessageControl", 0x1100, 0x8269, 0x826B, 0, (const void*)nullptr, 0),
        FakeGL::Call("glDebugMessageControl", 0x1100, 0x826A, 0x826B, 0, (const void*)nullptr, 0),
    };
    EXPECT_EQ(fake.Calls(), expected);
}

// The check compares only when the mirror is enabled and knows its program. A mirror value of -1
// means unknown and passes, but 0 is a real value, so 0 against GL's 3 fails.
TEST_F(GLDebugOutputTest, CurrentProgramCheckComparesWithTheMirror)
{
    const GLenum kCurrentProgram = 0x8B8D;
    struct Case
    {
        uint8_t mirrorEnabled;
        uint32_t mirrorProgram;
        int glProgram;
        bool passes;
    };
    const Case cases[] = {{1, 7, 7, true}, {1, 7, 9, false}, {0, 7, 9, true}, {1, uint32_t(-1), 9, true}, {1, 0, 3, false}};
    for (const Case& c : cases)
    {
        wrapper.state.mirrorEnabled = c.mirrorEnabled;
        wrapper.state.program = c.mirrorProgram;
        fake.SetInteger(kCurrentProgram, c.glProgram);
        EXPECT_EQ(CheckCurrentProgram(wrapper), c.passes) << c.mirrorProgram << " " << c.glProgram;
    }
    // The last row left mirror and GL in disagreement, and this check passes all the same.
    EXPECT_TRUE(CheckAlwaysPasses(wrapper));
}

TEST_F(GLDebugOutputTest, TextureUnitAndCullChecks)
{
    wrapper.state.mirrorEnabled = 1;
    wrapper.state.activeTextureUnit = 3;
    // GL reports the active unit as an enum with the unit added to a base, while the mirror holds
    // the plain index 3. The check has to convert before it compares.
    fake.SetInteger(0x84E0, 0x84C0 + 3);
    EXPECT_TRUE(CheckActiveTextureUnit(wrapper));
    fake.SetInteger(0x84E0, 0x84C0);
    EXPECT_FALSE(CheckActiveTextureUnit(wrapper));
    wrapper.state.activeTextureUnit = -1;
    EXPECT_TRUE(CheckActiveTextureUnit(wrapper));

    // Cull mode joins two pieces of GL state, the enable and the face. A face that is set does not
    // help while culling is disabled, and with the mirror at off the same leftover face does no
    // harm.
    wrapper.state.cullMode = kGLCullBack;
    fake.SetInteger(0x0B45, 0x0405);
    EXPECT_FALSE(CheckCullMode(wrapper)) << "the fake reports culling off";
    wrapper.state.cullMode = kGLCullOff;
    EXPECT_TRUE(CheckCullMode(wrapper));
}

// Application messages need the debug-output flag; debug groups need the debug-marker flag and
// go through the debug API with debug output on, else through the EXT group markers.
TEST_F(GLDebugOutputTest, MessagesAndGroupsFollowTheirFlags)
{
    const char* const name = "Shadows";
    struct Case
    {
        bool debugOutput, debugMarkers;
        std::vector<std::string> expected;
    };
    // Messages have no EXT fallback, so the row with markers alone expects just the group calls.
    // The lengths differ because each API marks null-terminated text in its own way: 0 for the EXT
    // marker, a negative value for the debug API.
    const Case cases[] = {
        {false, false, {}},
        {true, false, {FakeGL::Call("glDebugMessageInsert", 0x824A, 0x8251, 0, 0x826B, -1, name)}},
        {false, true, {FakeGL::Call("glPushGroupMarkerEXT", 0, name), FakeGL::Call("glPopGroupMarkerEXT")}},
        {true, true,
         {FakeGL::Call("glDebugMessageInsert", 0x824A, 0x8251, 0, 0x826B, -1, name), FakeGL::Call("glPushDebugGroup", 0x824A, 0, -1, name),
          FakeGL::Call("glPopDebugGroup")}},
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps().gl.debugOutput = c.debugOutput;
        GetGraphicsCaps().gl.debugMarkers = c.debugMarkers;
        // Without this, each row would also see the calls of the rows before it.
        fake.ClearCalls();
        wrapper.InsertDebugMessage(name);
        wrapper.PushDebugGroup(name);
        wrapper.PopDebugGroup();
        EXPECT_EQ(fake.Calls(), c.expected) << c.debugOutput << " " << c.debugMarkers;
    }
}
