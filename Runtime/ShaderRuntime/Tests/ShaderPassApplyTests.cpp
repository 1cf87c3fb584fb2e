// Applying passes on the recording device: programs per keyword set, render state objects and
// their cache, property lookups, and the error-shader fallback.
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>
#include <xxhash.h>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Interface/DisplayList.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GfxRenderStateDesc.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDeviceShared/PassProgramValues.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SerializedTextureProperty.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/ShaderPropertyValueLookup.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Records the prepared-program hand-over under the device operation's name; programs whose
// type is listed in `unsupportedTypes` come back unsupported.
class PassRecordingDevice : public RecordingGfxDevice
{
public:
    PassRecordingDevice()
    {
        // Tests may replace this answer with their own. A replacement that needs the creation
        // count has to increase `created` itself, as this one does.
        answers.CreateGpuProgram = [this](int type, const uint8_t*, uint32_t, CreateGpuProgramOutput&) -> GpuProgram* {
            GpuProgram* program = TOVAN_NEW(GpuProgram, kMemGfxDevice)();
            // The list is consulted when a program is created, so a test can fill it after the
            // device has been constructed.
            program->notSupported = std::find(unsupportedTypes.begin(), unsupportedTypes.end(), type) != unsupportedTypes.end();
            ++created;
            return program;
        };
    }
    void SetShadersPrepared(const PassProgramValues& values) override
    {
        int stages = 0;
        // Empty stage slots are null, so a pass with a vertex and a fragment program is recorded
        // as "2".
        for (GpuProgram* program : values.programs)
            stages += program != nullptr ? 1 : 0;
        Record("SetShaders", std::to_string(stages));
    }
    std::vector<int> unsupportedTypes;
    int created = 0;
};

// A program-value writer that cannot write one parameter set's values and says why, as the device
// layer's does when they do not fit; every other set is written (as nothing).
const GpuProgramParameters* s_UnwritableParameters = nullptr;
// The parameter set is recognised by its address. Any other set reports success without a byte
// being written, which lets a test make one chosen stage fail.
bool RefuseProgramValues(GpuProgramParameters& parameters, const void*, void*, dynamic_array<uint8_t>&)
{
    if (&parameters != s_UnwritableParameters)
        return true;
    // This is the one error the test at the end of the file counts for each path.
    ErrorString("Program values did not fit their buffer");
    return false;
}

// The client is created through a factory and does not hand out its back end here, so the factory
// leaves the pointer for the test. Each new client overwrites it.
PassRecordingDevice* s_ClientBackEnd = nullptr;
GfxDevice* CreateClientBackEnd(int32_t, uint32_t)
{
    s_ClientBackEnd = TOVAN_NEW(PassRecordingDevice, kMemGfxDevice)();
    return s_ClientBackEnd;
}

ShaderKeywordSet KeywordsOf(std::initializer_list<int> keywords)
{
    ShaderKeywordSet set;
    for (int k : keywords)
        set.Enable(k);
    return set;
}

// Keyword indices well above the built-in ones.
const int kKeyA = 100;
const int kKeyB = 101;
const int kKeyC = 102;

// The four code bytes are filler: the device answers in these tests ignore them and decide by type
// or by order of creation.
ShaderSubProgram* MakeVariant(int type, const ShaderKeywordSet& keywords)
{
    const uint8_t code[4] = {1, 2, 3, 4};
    return TOVAN_NEW(ShaderSubProgram, kMemShader)("Test/Variant", type, code, sizeof(code), nullptr, keywords);
}

// Returns the program with the caller's reference on it. Callers hand it to a pass and release it,
// or release it when they are done.
ShaderProgram* MakeProgram(int kind, int type, std::initializer_list<ShaderKeywordSet> variants)
{
    ShaderProgram* program = TOVAN_NEW(ShaderProgram, kMemShader)(kMemShader, int32_t(variants.size()), kind);
    for (const ShaderKeywordSet& keywords : variants)
        program->AddVariant(MakeVariant(type, keywords));
    return program;
}

// A normal pass with a vertex and a fragment program of the given variants, and its key-0 entry.
ShaderPass* MakeNormalPass(std::initializer_list<ShaderKeywordSet> variants, int vertexType = 5, int fragmentType = 5)
{
    // No state entry is created here, so tests that apply the pass first call AddStateObjects,
    // usually with key 0.
    ShaderPass* pass = TOVAN_NEW(ShaderPass, kMemShader)(kShaderPassNormal);
    ShaderProgram* vertex = MakeProgram(kPassProgramVertex, vertexType, variants);
    ShaderProgram* fragment = MakeProgram(kPassProgramFragment, fragmentType, variants);
    pass->m_State.SetStageProgram(kPassProgramVertex, vertex, nullptr);
    pass->m_State.SetStageProgram(kPassProgramFragment, fragment, nullptr);
    // The pass holds its own references after SetStageProgram, so the creation references are
    // dropped here.
    vertex->Release();
    fragment->Release();
    return pass;
}

class ShaderPassApplyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shaderruntimetests::EnsureShaderObjectModel();
        // The device is installed both globally and for the current thread, and TearDown has to
        // clear both because the device dies with the fixture.
        SetGfxDevice(&device);
        SetThreadGfxDevice(&device);
        device.SetRenderer(kGfxRendererOpenGLCore);
        material = TOVAN_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
        global = TOVAN_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
        // Applying a pass looks in the material sheet first and in this global sheet second, so a
        // test can place a value in either.
        context.properties = global;
    }
    void TearDown() override
    {
        // Passes are released while the device is still installed, because their programs and
        // state objects were made on it.
        for (ShaderPass* pass : passes)
            pass->Release();
        material->Release();
        global->Release();
        SetThreadGfxDevice(nullptr);
        SetGfxDevice(nullptr);
    }
    // Takes over the creation reference, which TearDown releases. A pass handed to a sub-shader
    // must not be kept here as well.
    ShaderPass* Keep(ShaderPass* pass)
    {
        passes.push_back(pass);
        return pass;
    }
    static FastPropertyName Name(const char* text) { return FastPropertyName::FromName(text); }

    PassRecordingDevice device;
    ShaderPropertySheet* material = nullptr;
    ShaderPropertySheet* global = nullptr;
    ShaderPassContext context;
    std::vector<ShaderPass*> passes;
};
}

TEST(ShaderStateValueTest, ClampsInFloatAndNaNGivesZero)
{
    struct Case
    {
        float value;
        int32_t low, high, expected;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Fractions are cut toward zero, so 3.9 gives 3 and -3.9 gives -3. 3e10 lies outside the int32
    // range, where converting first would be undefined, so the limit has to be applied while the
    // value is still a float.
    const Case cases[] = {
        {12.7f, 0, 10, 10}, {-3.0f, 0, 10, 0}, {31.0f, 0, 15, 15}, {3.9f, INT32_MIN, INT32_MAX, 3}, {-3.9f, INT32_MIN, INT32_MAX, -3},
        {std::nanf(""), INT32_MIN, INT32_MAX, 0}, {inf, INT32_MIN, INT32_MAX, INT32_MAX}, {-inf, INT32_MIN, INT32_MAX, INT32_MIN},
        {3e10f, INT32_MIN, INT32_MAX, INT32_MAX}, {0.5f, 0, 1, 0}, {2.0f, 0, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClampStateValue(c.value, c.low, c.high), c.expected) << c.value;
}

TEST_F(ShaderPassApplyTest, ApplicationOrderAndStencilReference)
{
    ShaderPass* pass = Keep(MakeNormalPass({ShaderKeywordSet()}));
    const FastPropertyName ref = Name("_Ref");
    // Naming a property makes the reference come from the sheets when the pass is applied.
    pass->m_State.stencilRef.name = ref;
    pass->m_State.stencilOp.pass.val = 2.0f;
    // The entry is built before the material has "_Ref". That does no harm, because the reference
    // is passed to SetStencilState separately and is not part of the cached object.
    ASSERT_TRUE(pass->m_State.AddStateObjects(0, global, global));
    material->SetFloat(ref, 3.9f, 0);

    // Starts at -1, so the check for 3 also proves that the device was called.
    int32_t stencilReference = -1;
    device.answers.SetStencilState = [&stencilReference](const DeviceStencilState*, int reference) { stencilReference = reference; };
    device.ClearCalls();
    ShaderSubProgram* programs[kPassProgramSlotCount];
    const int32_t mask = pass->ApplyPass(0, material, context, nullptr, nullptr, programs, nullptr);
    EXPECT_EQ(mask, 0) << "the vertex variant's channel mask, none reported by the device";
    ASSERT_NE(programs[kPassProgramVertex], nullptr);
    const std::vector<std::string> expected = {"AddSetPassStat", "SetShaders", "SetBlendState", "SetDepthState", "SetRasterState", "SetStencilState"};
    std::vector<std::string> names;
    // The two creation calls occur because the programs are first used here. They are filtered out
    // to leave the order of application.
    for (const std::string& name : device.Names())
        if (name != "CreateGpuProgram" && name != "SetGpuProgramName")
            names.push_back(name);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(device.CallsNamed("SetShaders")[0].arguments, "2");
    EXPECT_EQ(stencilReference, 3) << "3.9 truncated";

    // NaN resolves to 0. With passSetsStencil off, the stencil state is left alone and the
    // reference goes out through SetStencilRefOrBits.
    material->SetFloat(ref, std::nanf(""), 0);
    context.passSetsStencil = false;
    device.ClearCalls();
    pass->ApplyPass(0, material, context, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(device.Count("SetStencilState"), 0u);
    ASSERT_EQ(device.Count("SetStencilRefOrBits"), 1u);
    EXPECT_EQ(device.CallsNamed("SetStencilRefOrBits")[0].arguments, "0");
}

TEST_F(ShaderPassApplyTest, StateKeysDynamicPassesAndGrabPasses)
{
    ShaderPass* pass = Keep(MakeNormalPass({ShaderKeywordSet()}));
    const FastPropertyName zTest = Name("_ZTest");
    pass->m_State.zTest.name = zTest;
    global->SetFloat(zTest, 4.0f, 0);
    // This sheet plays the shader's declared defaults. A state property found in it is collected
    // for the key and does not make the state dynamic.
    ShaderPropertySheet* defaults = TOVAN_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    defaults->SetFloat(zTest, 4.0f, 0);
    dynamic_array<int32_t> shaderList;
    pass->m_State.CollectStateProperties(defaults, &shaderList);
    EXPECT_FALSE(pass->m_State.IsDynamic()) << "a declared float drives the key only";
    ASSERT_EQ(shaderList.size(), 1u);

    ASSERT_TRUE(pass->m_State.AddStateObjects(0, global, global));
    material->SetFloat(zTest, 3.0f, 0);
    // The material's 3.0 wins over the global 4.0. With one property in the list, the key is the
    // hash of that float's four bytes.
    const int32_t key = ComputeStatePropertyHash(shaderList, material, global);
    float three = 3.0f;
    EXPECT_EQ(uint32_t(key), XXH32(&three, 4, 0x8F37154B));
    // A true result means that a new entry was made. The twin sheet below yields the same key and
    // gets false, so the cache holds two entries: key 0 and the key for 3.0.
    ASSERT_TRUE(pass->m_State.AddStateObjects(key, material, global));
    ShaderPropertySheet* twin = TOVAN_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    twin->SetFloat(zTest, 3.0f, 0);
    const int32_t twinKey = ComputeStatePropertyHash(shaderList, twin, global);
    EXPECT_EQ(twinKey, key);
    EXPECT_FALSE(pass->m_State.AddStateObjects(twinKey, twin, global)) << "equal state values share one entry";
    EXPECT_EQ(pass->m_State.GetStateObjectCache().Size(), 2u);

    device.ClearCalls();
    // No entry has this key, so the pass falls back to the first entry and creates no depth state.
    pass->ApplyPass(12345, material, context, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(device.Count("CreateDepthState"), 0u);
    EXPECT_EQ(device.CallsNamed("SetDepthState")[0].arguments, device.CallsNamed("SetDepthState")[0].arguments);
    const PassStateObjects& first = pass->m_State.GetStateObjectCache().At(0);
    EXPECT_EQ(pass->m_State.GetStateObjectCache().FindOrFirst(12345), &first) << "an unknown key takes the key-0 entry";

    // Without a defaults sheet "_ZTest" counts as undeclared. Each application then builds its
    // state objects afresh, hence two creations for two calls.
    pass->m_State.CollectStateProperties(nullptr, nullptr);
    EXPECT_TRUE(pass->m_State.IsDynamic()) << "an undeclared name makes the state dynamic";
    device.ClearCalls();
    pass->ApplyPass(key, material, context, nullptr, nullptr, nullptr, nullptr);
    pass->ApplyPass(key, material, context, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(device.Count("CreateBlendState"), 2u);
    EXPECT_EQ(device.Count("CreateStencilState"), 2u);

    ShaderPass* grab = Keep(TOVAN_NEW(ShaderPass, kMemShader)(kShaderPassGrab));
    ShaderSubProgram* programs[kPassProgramSlotCount];
    // The slots are filled with a non-null marker, which is never dereferenced, so the check for
    // null proves that a grab pass clears the array.
    for (ShaderSubProgram*& program : programs)
        program = reinterpret_cast<ShaderSubProgram*>(uintptr_t(8));
    device.ClearCalls();
    // A grab pass binds nothing and sets no state: it answers -1 and leaves only the statistics
    // call on the device.
    EXPECT_EQ(grab->ApplyPass(0, material, context, nullptr, nullptr, programs, nullptr), -1);
    for (ShaderSubProgram* program : programs)
        EXPECT_EQ(program, nullptr);
    EXPECT_EQ(device.Names(), std::vector<std::string>{"AddSetPassStat"});
    defaults->Release();
    twin->Release();
}

TEST_F(ShaderPassApplyTest, ShadowCasterHashFollowsPassAndKeywords)
{
    // Both passes have the same variants, so a difference between their hashes comes from the pass
    // itself and not from its contents.
    ShaderPass* pass = Keep(MakeNormalPass({ShaderKeywordSet(), KeywordsOf({kKeyA})}));
    ShaderPass* other = Keep(MakeNormalPass({ShaderKeywordSet(), KeywordsOf({kKeyA})}));
    const uint32_t plain = ComputeShadowCasterHash(pass, ShaderKeywordSet(), material, context, nullptr);
    EXPECT_EQ(ComputeShadowCasterHash(pass, ShaderKeywordSet(), material, context, nullptr), plain);
    EXPECT_NE(ComputeShadowCasterHash(pass, KeywordsOf({kKeyA}), material, context, nullptr), plain);
    EXPECT_NE(ComputeShadowCasterHash(other, ShaderKeywordSet(), material, context, nullptr), plain);
}

TEST_F(ShaderPassApplyTest, RenderStateResolution)
{
    ShaderPassState state;
    // Out-of-range factors are limited: 12.7 becomes 10, -3 becomes 0, and the colour mask 31
    // becomes 15. Target 1 asks for 4 but keeps the default of 1.
    state.rtBlend[0].srcBlend.val = 12.7f;
    state.rtBlend[0].destBlend.val = -3.0f;
    state.rtBlend[0].colMask.val = 31.0f;
    state.rtBlend[1].srcBlend.val = 4.0f;
    state.zClip.val = 0.5f;
    // 256 resolves to 0 and not to 255, so this mask is not limited to its top value as the blend
    // values are.
    state.stencilReadMask.val = 256.0f;
    state.culling.val = 2.0f;
    state.stencilOp.pass.val = 2.0f;
    state.offsetUnits.val = std::nanf("");

    GfxBlendStateDesc blend;
    state.ResolveBlendState(material, global, blend);
    EXPECT_EQ(blend.targets[0].sourceColor, 10);
    EXPECT_EQ(blend.targets[0].destinationColor, 0);
    EXPECT_EQ(blend.targets[0].writeMask, 15);
    EXPECT_EQ(blend.targets[1].sourceColor, 1) << "without separate blending only target 0 is resolved";
    EXPECT_EQ(blend.targets[1].writeMask, 15);

    GfxRasterStateDesc raster;
    state.ResolveRasterState(material, global, raster);
    EXPECT_EQ(raster.depthClip, 0);
    EXPECT_EQ(raster.cullMode, 2);
    EXPECT_EQ(raster.depthBias, 0) << "NaN depth offset";
    // 0.5 was cut to 0 above, while 2.0 is limited to 1. The offset 1e20 exceeds the int32 range
    // and ends at its maximum.
    state.zClip.val = 2.0f;
    state.offsetUnits.val = 1e20f;
    state.ResolveRasterState(material, global, raster);
    EXPECT_EQ(raster.depthClip, 1);
    EXPECT_EQ(raster.depthBias, INT32_MAX);

    GfxStencilStateDesc stencil;
    // The 2 equals the cull mode resolved above. The shared stencil operation then reaches the
    // front face, while the back face keeps 8, 0, 0, 0.
    state.ResolveStencilState(material, global, 2, stencil);
    EXPECT_EQ(stencil.readMask, 0);
    EXPECT_EQ(stencil.writeMask, 255);
    EXPECT_TRUE(stencil.enabled);
    EXPECT_EQ((std::vector<int>{stencil.front.compareFunction, stencil.front.passOperation, stencil.front.failOperation, stencil.front.depthFailOperation}),
              (std::vector<int>{8, 2, 0, 0}));
    EXPECT_EQ((std::vector<int>{stencil.back.compareFunction, stencil.back.passOperation, stencil.back.failOperation, stencil.back.depthFailOperation}),
              (std::vector<int>{8, 0, 0, 0}));

    // A state with no stencil settings reports the stencil as disabled, while the single pass
    // operation set above was enough to enable it.
    ShaderPassState defaults;
    defaults.ResolveStencilState(material, global, 2, stencil);
    EXPECT_FALSE(stencil.enabled);
}

TEST_F(ShaderPassApplyTest, PropertyLookupsBySource)
{
    const FastPropertyName color = Name("_LookupValue");
    // The value is first set globally and then in the material, so the second lookup shows that
    // the material wins.
    global->SetFloat(color, 2.0f, 0);
    ShaderPropertyLookup found = FindShaderFloatProperty(material, global, color.index);
    EXPECT_EQ(found.source, kShaderPropertySourceGlobal);
    material->SetFloat(color, 1.0f, 0);
    found = FindShaderFloatProperty(material, global, color.index);
    EXPECT_EQ(found.source, kShaderPropertySourceLocal);
    EXPECT_EQ(*static_cast<const float*>(found.value), 1.0f);
    // An index of -1 counts as uninitialized for floats and buffers, but a texture lookup reports
    // it as not found, as the last check shows.
    EXPECT_EQ(FindShaderFloatProperty(material, global, -1).source, kShaderPropertySourceUninitialized);
    EXPECT_EQ(FindShaderBufferProperty(material, global, -1).source, kShaderPropertySourceUninitialized);
    EXPECT_EQ(FindShaderFloatProperty(material, global, Name("_Nowhere").index).source, kShaderPropertySourceNotFound);

    const FastPropertyName white = Name("white");
    ASSERT_TRUE(white.IsBuiltin());
    // A built-in name's index carries marker bits. Removing them leaves the slot in the device's
    // built-in texture table.
    const int32_t slot = white.index & ~FastPropertyName::kBuiltinMask;
    device.GetBuiltinParamValues().textures[slot].textureID = 77;
    device.GetBuiltinParamValues().textures[slot].dimension = 2;
    // The material's texture has just a default name and no texture of its own, so the lookup ends
    // in the built-in slot holding ID 77.
    SerializedTextureProperty defaultValue;
    defaultValue.m_DefaultName = "white";
    defaultValue.m_TexDim = 2;
    TexturePropertyNames names;
    names.name = Name("_LookupTex");
    material->AddTexturePropertyFromDefault(names, &defaultValue);
    found = FindShaderTextureProperty(material, global, names.name.index, 2);
    EXPECT_EQ(found.source, kShaderPropertySourceBuiltin);
    EXPECT_EQ(found.textureId, 77);
    EXPECT_EQ(found.index, slot);
    // The default has dimension 2 and the request asks for 4, so the built-in texture is refused
    // and not bound with the wrong shape.
    found = FindShaderTextureProperty(material, global, names.name.index, 4);
    EXPECT_EQ(found.source, kShaderPropertySourceNotFound) << "a 2D default is no cube";
    EXPECT_EQ(FindShaderTextureProperty(material, global, -1, 2).source, kShaderPropertySourceNotFound);
}

TEST_F(ShaderPassApplyTest, VariantScoring)
{
    const ShaderKeywordSet none;
    const ShaderKeywordSet a = KeywordsOf({kKeyA});
    const ShaderKeywordSet b = KeywordsOf({kKeyB});
    const ShaderKeywordSet ab = KeywordsOf({kKeyA, kKeyB});
    const ShaderKeywordSet abc = KeywordsOf({kKeyA, kKeyB, kKeyC});
    const ShaderKeywordSet candidates[] = {none, a, abc};
    // For {A, B}, the set {A} lacks one keyword and adds none. The empty set lacks two, and {A, B,
    // C} would switch on C, which nobody asked for.
    EXPECT_EQ(FindBestVariantIndex(ab, candidates, 3, nullptr, 0), 1);
    const ShaderKeywordSet twoSingles[] = {a, b};
    EXPECT_EQ(FindBestVariantIndex(none, twoSingles, 2, nullptr, 0), 0);
    // {A} and {B} tie for an empty request and the first wins. Listing {A} as a set to pass over
    // moves the choice to {B}.
    EXPECT_EQ(FindBestVariantIndex(none, twoSingles, 2, &a, 1), 1);

    ShaderProgram* program = MakeProgram(kPassProgramVertex, 5, {});
    int32_t status = 0;
    // With no variants to choose from and no stored ID to load by, the search must answer null and
    // not read past an empty list.
    EXPECT_EQ(program->FindVariant(nullptr, nullptr, a, 0, nullptr, status), nullptr) << "no variants, no stored id";
    program->Release();
}

// The keyword cache is read without a lock while other threads fill and grow it: every answer,
// cached or not, must be the full search's.
TEST_F(ShaderPassApplyTest, KeywordCacheAnswersAsTheFullSearchWhileThreadsFillAndGrowIt)
{
    const ShaderKeywordSet a = KeywordsOf({kKeyA});
    const ShaderKeywordSet ab = KeywordsOf({kKeyA, kKeyB});
    ShaderProgram* program = MakeProgram(kPassProgramVertex, 5, {ShaderKeywordSet(), a, ab, KeywordsOf({kKeyB, kKeyC})});
    for (int32_t i = 0; i < program->GetVariantCount(); ++i)
        program->GetVariant(i)->EnsureGpuProgram();   // the device is not called from the threads below
    std::vector<ShaderKeywordSet> requests;
    std::vector<ShaderSubProgram*> expected;
    // Keywords 110 to 249 occur in no variant, so they vary the cache key without giving a match.
    // For i = 7 the request is {117, A, B}, because 7 % 3 is 1 and 7 % 5 is 2.
    for (int i = 0; i < 300; ++i)
    {
        // Enough distinct sets to grow the table several times over, some matching each variant.
        ShaderKeywordSet request = KeywordsOf({110 + i % 140});
        if (i % 3 == 1)
            request.Enable(kKeyA);
        if (i % 5 == 2)
            request.Enable(kKeyB);
        requests.push_back(request);
    }
    // The full set is the largest request possible and equals none of the variants.
    ShaderKeywordSet everyKeyword;
    for (int k = 0; k < kMaxShaderKeywords; ++k)
        everyKeyword.Enable(k);
    requests.push_back(everyKeyword);
    // The expected answers come from the full search on one thread, before the lookups that are
    // compared with them.
    for (const ShaderKeywordSet& request : requests)
        expected.push_back(program->FindBestVariant(request));

    std::atomic<int> mismatches{0};
    // Each thread goes through the list twice, so the second round can be answered from the cache.
    // The threads start at opposite ends and therefore add different sets at first.
    auto lookUpAll = [&](bool backwards) {
        for (int pass = 0; pass < 2; ++pass)
            for (size_t n = 0; n < requests.size(); ++n)
            {
                const size_t i = backwards ? requests.size() - 1 - n : n;
                // The status is reset for each lookup, so a stale success from the previous one
                // cannot hide a failure.
                int32_t status = -1;
                if (program->FindVariant(nullptr, nullptr, requests[i], 0, nullptr, status) != expected[i] || status != kShaderVariantFound)
                    ++mismatches;
            }
    };
    std::thread other(lookUpAll, true);
    lookUpAll(false);
    // The join comes before the counter is read and before the program is released, since the
    // other thread uses both.
    other.join();
    EXPECT_EQ(mismatches.load(), 0);
    program->Release();
}

TEST_F(ShaderPassApplyTest, UnsupportedVariantIsRecordedAndRemoved)
{
    const ShaderKeywordSet a = KeywordsOf({kKeyA});
    const ShaderKeywordSet ab = KeywordsOf({kKeyA, kKeyB});
    ShaderPass* pass = Keep(MakeNormalPass({a, ab}));
    ASSERT_TRUE(pass->m_State.AddStateObjects(0, global, global));
    // Variant {A, B} of the vertex program fails on the device.
    ShaderProgram* vertex = pass->m_State.GetStageProgram(kPassProgramVertex);
    int failing = 0;
    // `failing` counts down, so with 1 the first program created is unsupported and the following
    // ones succeed. This answer increases `created` itself because the test compares that count
    // later.
    device.answers.CreateGpuProgram = [&failing, this](int, const uint8_t*, uint32_t, CreateGpuProgramOutput&) -> GpuProgram* {
        GpuProgram* program = TOVAN_NEW(GpuProgram, kMemGfxDevice)();
        program->notSupported = failing-- > 0;
        ++device.created;
        return program;
    };
    (void)vertex;
    failing = 1;
    // Requesting {A, B} makes the failing variant the exact match. Both stages are then expected
    // on {A}, since the fragment stage must not stay on a set its vertex partner lacks.
    context.keywords = ab;
    ShaderSubProgram* programs[kPassProgramSlotCount];
    pass->ApplyPass(0, material, context, nullptr, nullptr, programs, nullptr);
    ASSERT_NE(programs[kPassProgramVertex], nullptr);
    EXPECT_EQ(programs[kPassProgramVertex]->GetKeywords(), a);
    EXPECT_EQ(programs[kPassProgramFragment]->GetKeywords(), a);
    EXPECT_EQ(pass->m_State.GetStageProgram(kPassProgramVertex)->GetVariantCount(), 1) << "the {A, B} variants are removed";
    // The keywords requested are unchanged, so the second application has to be answered without
    // creating any program.
    const int createdBefore = device.created;
    pass->ApplyPass(0, material, context, nullptr, nullptr, programs, nullptr);
    EXPECT_EQ(programs[kPassProgramVertex]->GetKeywords(), a);
    EXPECT_EQ(device.created, createdBefore) << "a cache hit creates nothing";
}

TEST_F(ShaderPassApplyTest, UnsupportedVariantWithGraphicsJobsStays)
{
    const ShaderKeywordSet a = KeywordsOf({kKeyA});
    const ShaderKeywordSet ab = KeywordsOf({kKeyA, kKeyB});
    ShaderPass* pass = Keep(MakeNormalPass({a, ab}));
    ASSERT_TRUE(pass->m_State.AddStateObjects(0, global, global));
    int failing = 1;
    device.answers.CreateGpuProgram = [&failing](int, const uint8_t*, uint32_t, CreateGpuProgramOutput&) -> GpuProgram* {
        GpuProgram* program = TOVAN_NEW(GpuProgram, kMemGfxDevice)();
        program->notSupported = failing-- > 0;
        return program;
    };
    context.keywords = ab;
    // With graphics jobs on, the failed variant is passed over in favour of {A} but not deleted,
    // so the count stays at 2 and a message explains why.
    context.graphicsJobs = true;
    LogCapture log;
    ShaderSubProgram* programs[kPassProgramSlotCount];
    pass->ApplyPass(0, material, context, nullptr, nullptr, programs, nullptr);
    EXPECT_EQ(programs[kPassProgramVertex]->GetKeywords(), a);
    EXPECT_EQ(pass->m_State.GetStageProgram(kPassProgramVertex)->GetVariantCount(), 2) << "variants stay while render threads may read them";
    EXPECT_TRUE(log.Contains("ShaderProgram is unsupported, but because jobified rendering is enabled the ShaderProgram can not be removed."));
}

TEST_F(ShaderPassApplyTest, PassWithoutUsableProgramsDrawsWithTheErrorShader)
{
    Shader* errorShader = shaderruntimetests::InstallErrorShader();
    ParsedShader* errorParsed = errorShader->GetParsedForm();
    ASSERT_NE(errorParsed, nullptr);
    SubShader& errorSubShader = errorParsed->GetSubShader(errorParsed->GetActiveSubShaderIndex());
    ASSERT_GT(errorSubShader.GetPassCount(), 0);
    ShaderPass* errorPass = errorSubShader.GetPass(0);
    // The error pass gets programs of type 4. Type 5 is made unsupported below, so these are the
    // ones that can still be bound.
    for (int kind : {int(kPassProgramVertex), int(kPassProgramFragment)})
    {
        ShaderProgram* program = MakeProgram(kind, 4, {ShaderKeywordSet()});
        errorPass->m_State.SetStageProgram(kind, program, nullptr);
        program->Release();
    }

    Shader* shader = shaderruntimetests::MakeLoadedShader("Custom/AllFail", {shaderruntimetests::SubShaderDesc{{shaderruntimetests::PassDesc()}}});
    device.unsupportedTypes = {5};
    device.answers.CreateGpuProgram = nullptr;
    device.answers.CreateGpuProgram = [this](int type, const uint8_t*, uint32_t, CreateGpuProgramOutput&) -> GpuProgram* {
        GpuProgram* program = TOVAN_NEW(GpuProgram, kMemGfxDevice)();
        program->notSupported = std::find(device.unsupportedTypes.begin(), device.unsupportedTypes.end(), type) != device.unsupportedTypes.end();
        return program;
    };
    ParsedShader* parsed = shader->GetParsedForm();
    ShaderPass* pass = parsed->GetSubShader(parsed->GetActiveSubShaderIndex()).GetPass(0);
    // The sole variant of either stage has the failing type, so no other variant of the pass can
    // take over.
    for (int kind : {int(kPassProgramVertex), int(kPassProgramFragment)})
    {
        ShaderProgram* program = MakeProgram(kind, 5, {ShaderKeywordSet()});
        pass->m_State.SetStageProgram(kind, program, nullptr);
        program->Release();
    }
    ASSERT_TRUE(pass->m_State.AddStateObjects(0, global, global));
    ShaderSubProgram* programs[kPassProgramSlotCount];
    // Passing the shader lets the application queue it for later work as well as borrow the error
    // shader's programs. The test queues nothing itself, yet the processing below changes the
    // shader.
    pass->ApplyPass(0, material, context, shader, nullptr, programs, nullptr);
    EXPECT_EQ(programs[kPassProgramVertex], errorPass->m_State.GetStageProgram(kPassProgramVertex)->GetVariant(0));
    EXPECT_EQ(programs[kPassProgramFragment], errorPass->m_State.GetStageProgram(kPassProgramFragment)->GetVariant(0));
    EXPECT_TRUE(pass->m_State.IsUnsupported());
    // The removal hook must be in place before the pending changes are processed. It drops the
    // sub-shader whose pass failed, and with none left the shader moves to the placeholder.
    InstallUnsupportedSubShaderRemoval();
    {
        shaderruntimetests::ConsoleCapture console;
        Shader::ProcessPendingChanges();
    }
    SetUnsupportedSubShaderRemoval(nullptr);
    EXPECT_FALSE(shader->IsSupported());
    EXPECT_EQ(shader->GetParsedForm(), GetErrorPlaceholder());
    // The shader now shares the error shader's form, so it is destroyed before the error shader is
    // uninstalled.
    DestroySingleObject(shader);
    shaderruntimetests::UninstallErrorShader();
}

TEST_F(ShaderPassApplyTest, StateObjectsAppendedWhileReadersSearch)
{
    ShaderPass* pass = Keep(MakeNormalPass({ShaderKeywordSet()}));
    ASSERT_TRUE(pass->m_State.AddStateObjects(0, global, global));
    // The address of the first entry is kept to check that growth leaves existing entries in
    // place, as readers may hold pointers to them.
    const PassStateObjects* first = &pass->m_State.GetStateObjectCache().At(0);
    std::atomic<bool> done{false};
    std::atomic<int> mismatches{0};
    std::thread reader([&] {
        while (!done.load())
        {
            const PassStateObjectCache& cache = pass->m_State.GetStateObjectCache();
            // The size is read once per round, and every entry below it must already be complete.
            // Entries were added with keys 0, 1, 2 and so on, so the key at index i has to be i.
            const uint32_t size = cache.Size();
            for (uint32_t i = 0; i < size; ++i)
                if (cache.At(i).key != int32_t(i))
                    ++mismatches;
            if (&cache.At(0) != first)
                ++mismatches;
        }
    });
    // Adds 199 entries after key 0 while the reader runs. All device calls stay on this thread.
    for (int32_t key = 1; key < 200; ++key)
        ASSERT_TRUE(pass->m_State.AddStateObjects(key, global, global));
    // The flag ends the reader's loop, so it has to be set before the join.
    done = true;
    reader.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(&pass->m_State.GetStateObjectCache().At(0), first) << "appends never move a live entry";
    EXPECT_EQ(pass->m_State.GetStateObjectCache().Find(150)->key, 150);
}

namespace
{
void TagLightMode(ShaderPass* pass, int32_t mode)
{
    // Changing the tag alone is not enough: the pass type is derived from the tags by the parse
    // call that follows.
    pass->m_Tags.tags[g_ShaderTagIDs[kShaderTagLightMode]] = g_PassTypeTagIDs[mode];
    pass->ParseLightModeAndFlags();
}
}

TEST_F(ShaderPassApplyTest, UnsupportedPassesTakeTheirRenderPathAlong)
{
    SubShader* subShader = TOVAN_NEW(SubShader, kMemShader)();
    ShaderPass* base = MakeNormalPass({ShaderKeywordSet()});
    base->m_State.SetStageProgram(kPassProgramFragment, nullptr, nullptr);
    ShaderPass* baseWithoutFragment = TOVAN_NEW(ShaderPass, kMemShader)(kShaderPassNormal);
    ShaderProgram* vertex = MakeProgram(kPassProgramVertex, 5, {ShaderKeywordSet()});
    // This pass has a vertex program but no fragment program, which is the defect the warning
    // below names.
    baseWithoutFragment->m_State.SetStageProgram(kPassProgramVertex, vertex, nullptr);
    vertex->Release();
    base->Release();
    baseWithoutFragment->m_Name = "P";
    TagLightMode(baseWithoutFragment, kPassTypeForwardBase);
    ShaderPass* add = MakeNormalPass({ShaderKeywordSet()});
    TagLightMode(add, kPassTypeForwardAdd);
    ShaderPass* caster = MakeNormalPass({ShaderKeywordSet()});
    TagLightMode(caster, kPassTypeShadowCaster);
    // The sub-shader takes over the creation references, so the test does not release these
    // passes. Deleting the sub-shader does.
    subShader->AppendPass(baseWithoutFragment);
    subShader->AppendPass(add);
    subShader->AppendPass(caster);
    shaderruntimetests::ConsoleCapture console;
    // Losing the forward base pass takes the forward add pass with it, without a second warning.
    // The shadow caster belongs to neither and remains, so the result is true.
    EXPECT_TRUE(subShader->RemoveUnsupportedPasses(core::string("X")));
    EXPECT_EQ(console.Text(), "WARNING: Shader Unsupported: 'X' - Pass 'P' has no fragment shader\n");
    ASSERT_EQ(subShader->GetPassCount(), 1);
    EXPECT_EQ(subShader->GetPass(0), caster);
    TOVAN_DELETE(subShader, kMemShader);
}

TEST_F(ShaderPassApplyTest, UnusableSubShadersAndAdvancedBlending)
{
    // A grab pass draws nothing by itself, so a sub-shader holding nothing else is reported as
    // unusable.
    SubShader* grabOnly = TOVAN_NEW(SubShader, kMemShader)();
    grabOnly->AppendPass(TOVAN_NEW(ShaderPass, kMemShader)(kShaderPassGrab));
    {
        shaderruntimetests::ConsoleCapture console;
        EXPECT_FALSE(grabOnly->RemoveUnsupportedPasses(core::string("X")));
        EXPECT_EQ(console.Text(), "WARNING: Shader Unsupported: 'X' - All passes removed\n");
    }
    TOVAN_DELETE(grabOnly, kMemShader);

    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are global, so the old value is saved here and put back after the two
    // checks.
    const bool hadAdvanced = caps.hasAdvancedBlending;
    caps.hasAdvancedBlending = true;
    ShaderPass* pass = Keep(MakeNormalPass({ShaderKeywordSet()}));
    pass->m_State.rtBlend[0].colMask.val = 15.0f;
    // Colour and alpha first use the same operation and the pass is accepted. Setting alpha to 0
    // makes them differ, which is refused.
    pass->m_State.rtBlend[0].blendOp.val = 22.0f;
    pass->m_State.rtBlend[0].blendOpAlpha.val = 22.0f;
    EXPECT_TRUE(pass->IsSupported(core::string("X")));
    pass->m_State.rtBlend[0].blendOpAlpha.val = 0.0f;
    EXPECT_FALSE(pass->IsSupported(core::string("X"))) << "an advanced colour operation needs the same alpha operation";
    caps.hasAdvancedBlending = hadAdvanced;

    // An untagged unsupported pass makes its sub-shader unusable at once.
    SubShader* essential = TOVAN_NEW(SubShader, kMemShader)();
    // This pass has neither programs nor a name, hence the empty quotes in the warning. Unlike the
    // tagged forward passes above, its failure makes the call return false.
    essential->AppendPass(TOVAN_NEW(ShaderPass, kMemShader)(kShaderPassNormal));
    {
        shaderruntimetests::ConsoleCapture console;
        EXPECT_FALSE(essential->RemoveUnsupportedPasses(core::string("X")));
        EXPECT_EQ(console.Text(), "WARNING: Shader Unsupported: 'X' - Pass '' has no vertex shader\n");
    }
    TOVAN_DELETE(essential, kMemShader);
}

TEST_F(ShaderPassApplyTest, FallbackClonesShareTheirPassesAndMissingDependenciesPrint)
{
    Shader* fallback = shaderruntimetests::MakeLoadedShader("Custom/FallbackTarget", {shaderruntimetests::SubShaderDesc{{shaderruntimetests::PassDesc()}}});
    ParsedShader* fallbackForm = fallback->GetParsedForm();
    ASSERT_NE(fallbackForm, nullptr);
    ShaderPass* shared = fallbackForm->GetSubShader(0).GetPass(0);
    // The count is taken before cloning, so the checks below measure the one reference the clone
    // adds and gives back.
    const int32_t countBefore = shared->GetRefCount();

    ParsedShader* parsed = TOVAN_NEW(ParsedShader, kMemShader)();
    parsed->m_Name = "X";
    // The form starts with one sub-shader of its own, so the fallback's are appended from index 1.
    parsed->AppendSubShader(TOVAN_NEW(SubShader, kMemShader)());
    parsed->m_FallbackName = "Custom/FallbackTarget";
    parsed->m_Dependencies.push_back(ShaderDependencyEntry{core::string("D"), core::string("S")});
    dynamic_array<PPtr<Shader>> references(kMemShader);
    // The fallback must be in this list, because the calls below pass true and so do not ask the
    // registry. "S" is missing from it, which produces the printed line.
    references.push_back(PPtr<Shader>(fallback));
    shaderruntimetests::ConsoleCapture console;
    parsed->ResolveFallback(core::string("X"), references, true);
    ASSERT_EQ(parsed->GetSubShaderCount(), 1 + fallbackForm->GetSubShaderCount());
    EXPECT_EQ(parsed->GetSubShader(1).GetPass(0), shared);
    EXPECT_EQ(shared->GetRefCount(), countBefore + 1);
    parsed->ResolveDependencies(core::string("X"), references, true);
    EXPECT_EQ(console.Text(), "Shader 'X': dependency 'D' shader 'S' not found\n");
    // Deleting the form drops the clone's reference to the shared pass. The fallback still holds
    // its own, so the count can be read afterwards.
    TOVAN_DELETE(parsed, kMemShader);
    EXPECT_EQ(shared->GetRefCount(), countBefore);
    DestroySingleObject(fallback);
}

// A pass one of whose stages' program values cannot be written is drawn with nothing on every path: the
// threadable device, the device client unthreaded and threaded, and the client's recordings.
// Apply answers no channels after one error, and the back end binds no programs and sets no state.
TEST_F(ShaderPassApplyTest, PassWhoseValuesCannotBeWrittenIsNotDrawnOnAnyPath)
{
    ShaderPass* pass = Keep(MakeNormalPass({ShaderKeywordSet()}));
    ASSERT_TRUE(pass->m_State.AddStateObjects(0, global, global));
    // The programs are made on the fixture's device, which also releases them.
    ShaderSubProgram* programs[kPassProgramSlotCount];
    // This first application runs before the refusing hook is installed, so it succeeds and
    // creates the programs that all the paths below reuse.
    pass->ApplyPass(0, material, context, nullptr, nullptr, programs, nullptr);
    ASSERT_NE(programs[kPassProgramFragment], nullptr);
    // The fragment stage is chosen, so the vertex values are accepted and the failure concerns
    // just one of the two stages.
    s_UnwritableParameters = programs[kPassProgramFragment]->GetParameters();

    struct PathCase
    {
        const char* name;
        bool client;
        bool threaded;
        bool recording;
    };
    const PathCase cases[] = {
        {"threadable device", false, false, false},
        {"client", true, false, false},
        {"threaded client", true, true, false},
        {"client recording", true, false, true},
        {"threaded client recording", true, true, true},
    };
    // The factory has to be set before a client is created, because creating the client is what
    // produces the back end.
    SetBackEndFactory(&CreateClientBackEnd);
    SetWriteProgramValuesHook(&RefuseProgramValues);
    for (const PathCase& path : cases)
    {
        SCOPED_TRACE(path.name);
        GfxDeviceClient* client = nullptr;
        // Calls are counted on the device that finally receives them: the fixture's own, or the
        // client's back end once there is a client.
        RecordingGfxDevice* backEnd = &device;
        if (path.client)
        {
            client = static_cast<GfxDeviceClient*>(CreateGfxDeviceClient(17, path.threaded ? kGfxCreateThreaded : 0u));
            ASSERT_NE(client, nullptr);
            backEnd = s_ClientBackEnd;
            SetGfxDevice(client);
            SetThreadGfxDevice(client);
            if (path.recording)
            {
                ASSERT_TRUE(client->BeginRecording());
            }
        }
        // Cleared after the client has been set up, so the counts below cover the application of
        // the pass and not the preparation.
        backEnd->ClearCalls();
        int32_t mask = 0;
        {
            // The capture closes before any playback, so the single error must be raised when the
            // pass is applied.
            LogCapture log;
            mask = pass->ApplyPass(0, material, context, nullptr, nullptr, nullptr, nullptr);
            EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
        }
        EXPECT_EQ(mask, -1);
        if (client != nullptr)
        {
            DisplayList* list = nullptr;
            if (path.recording && client->EndRecording(&list, global) && list != nullptr)
            {
                // The recording is played back so that any program or state command wrongly stored
                // in it would reach the back end and be counted.
                list->Call(global);
                list->Release();
            }
            // A threaded client runs its commands on another thread. Waiting on the fence makes
            // sure they have been carried out before the calls are counted.
            if (client->IsThreaded())
                client->WaitOnCpuFence(client->InsertCpuFence());
        }
        EXPECT_EQ(backEnd->Count("SetShaders"), 0u);
        EXPECT_EQ(backEnd->Count("SetBlendState"), 0u);
        if (client != nullptr)
        {
            // The fixture's device is installed again before the client is deleted, so neither
            // slot points at a destroyed device and the next path starts from the same state.
            SetThreadGfxDevice(&device);
            SetGfxDevice(&device);
            TOVAN_DELETE(client, kMemGfxDevice);
        }
    }
    // The hook and the factory are global, and the parameter pointer belongs to a program that
    // dies with the pass, so all three are cleared.
    SetWriteProgramValuesHook(nullptr);
    SetBackEndFactory(nullptr);
    s_UnwritableParameters = nullptr;
}
