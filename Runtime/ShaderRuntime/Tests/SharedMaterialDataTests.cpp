// Cached pass states of shared material data on a recording-capable device and the saved
// material properties.
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/GfxDevice/Interface/DisplayList.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/GfxDeviceShared/RendererType.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/ShaderRuntime/TovanPropertySheet.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

namespace materialpasstests
{
struct CountingDisplayList : DisplayList
{
    explicit CountingDisplayList(int* callsOut, int* destroyedOut) : calls(callsOut), destroyed(destroyedOut) {}
    void Call(const ShaderPropertySheet*) override { ++*calls; }
    void Destroy() override
    {
        ++*destroyed;
        CountingDisplayList* self = this;
        TOVAN_DELETE(self, kMemShader);
    }
    int* calls;
    int* destroyed;
};

class MaterialPassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shaderruntimetests::EnsureShaderObjectModel();
        SetGfxDevice(&device);
        SetThreadGfxDevice(&device);
        device.answers.BeginRecording = [] { return true; };
        device.answers.EndRecording = [this](DisplayList** out, const ShaderPropertySheet*) {
            *out = TOVAN_NEW(CountingDisplayList, kMemShader)(&replays, &destroyed);
            return true;
        };
        data = TOVAN_NEW(SharedMaterialData, kMemShader)(kMemShader);
        global = TOVAN_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
        context.properties = global;
        pass = TOVAN_NEW(ShaderPass, kMemShader)(kShaderPassNormal);
        ASSERT_TRUE(pass->m_State.AddStateObjects(0, global, global));
    }
    void TearDown() override
    {
        TOVAN_DELETE(data, kMemShader);
        pass->Release();
        global->Release();
        SetThreadGfxDevice(nullptr);
        SetGfxDevice(nullptr);
    }
    static ShaderKeywordSet Keywords(int k)
    {
        ShaderKeywordSet set;
        set.Enable(k);
        return set;
    }
    int Apply(int keyword)
    {
        context.keywords = Keywords(keyword);
        const size_t before = device.Count("AddSetPassStat");
        data->ApplyPass(context, nullptr, pass, 0, true, nullptr, nullptr, nullptr);
        return int(device.Count("AddSetPassStat") - before);
    }
    bool IsCached(int keyword)
    {
        ShaderKeywordSet set = Keywords(keyword);
        PassStateCache& cache = data->GetPassStateCache(pass);
        for (const CachedPassState& slot : cache.slots)
            if (slot.displayList != nullptr && std::memcmp(slot.key, set.words, sizeof(slot.key)) == 0)
                return true;
        return false;
    }

    RecordingGfxDevice device;
    SharedMaterialData* data = nullptr;
    ShaderPropertySheet* global = nullptr;
    ShaderPass* pass = nullptr;
    ShaderPassContext context;
    int replays = 0;
    int destroyed = 0;
};
}

typedef materialpasstests::MaterialPassTest MaterialPassTest;

TEST_F(MaterialPassTest, LeastRecentlyUsedRecordingIsReplaced)
{
    const int a = 120, b = 121, c = 122, d = 123, e = 124;
    for (int keyword : {a, b, c, d})
        EXPECT_EQ(Apply(keyword), 1) << "a miss applies the pass";
    EXPECT_EQ(Apply(a), 0) << "a hit replays instead";
    EXPECT_EQ(replays, 1);
    EXPECT_EQ(Apply(e), 1);
    EXPECT_TRUE(IsCached(a));
    EXPECT_FALSE(IsCached(b)) << "the least recently used set makes room";
    EXPECT_TRUE(IsCached(c));
    EXPECT_TRUE(IsCached(d));
    EXPECT_TRUE(IsCached(e));
    EXPECT_EQ(destroyed, 1);

    data->ClearCachedPassStates();
    EXPECT_EQ(destroyed, 5);
    EXPECT_EQ(data->GetCachedPassCount(), 0);
    EXPECT_EQ(Apply(a), 1) << "a cleared cache misses";
}

TEST_F(MaterialPassTest, GrabAndDynamicPassesAreNeverRecorded)
{
    ShaderPass* grab = TOVAN_NEW(ShaderPass, kMemShader)(kShaderPassGrab);
    context.keywords = Keywords(120);
    for (int i = 0; i < 2; ++i)
        data->ApplyPass(context, nullptr, grab, 0, true, nullptr, nullptr, nullptr);
    EXPECT_EQ(device.Count("BeginRecording"), 0u);
    EXPECT_EQ(data->GetCachedPassCount(), 1) << "listed, but its record stays empty";

    pass->m_State.zTest.name = FastPropertyName::FromName("_UndeclaredZTest");
    pass->m_State.CollectStateProperties(nullptr, nullptr);
    ASSERT_TRUE(pass->m_State.IsDynamic());
    EXPECT_EQ(Apply(120), 1);
    EXPECT_EQ(Apply(120), 1);
    EXPECT_EQ(device.Count("BeginRecording"), 0u);
    grab->Release();
}

TEST_F(MaterialPassTest, ApplyingWithMaterialKeywordsRestoresTheContext)
{
    context.keywords = Keywords(130);
    context.keywords.words[3] = 0x8000000000000001ull;
    const ShaderKeywordSet before = context.keywords;
    data->m_Keywords[0] = 0xF0;
    data->m_Keywords[2] = 0x1;
    data->ApplyPassWithKeywords(context, nullptr, pass, 0, true, nullptr, nullptr, nullptr);
    EXPECT_EQ(std::memcmp(context.keywords.words, before.words, sizeof(before.words)), 0);
    ShaderKeywordSet combined = before;
    combined.words[0] |= 0xF0;
    combined.words[2] |= 0x1;
    EXPECT_NE(data->GetPassStateCache(pass).Find(combined.words), nullptr) << "recorded under the combined keywords";
}

TEST(SavedPropertiesTest, SortingCompletionAndCopying)
{
    shaderruntimetests::EnsureShaderObjectModel();
    TovanPropertySheet saved;
    for (const char* name : {"_MainTex", "_EmissionColor", "_Cutoff"})
        saved.m_Floats[FastPropertyName::FromName(name)] = 1.0f;
    dynamic_array<TovanPropertySheet::SortedEntry<float>> floats;
    saved.GetFloatsSortedByName(floats);
    ASSERT_EQ(floats.size(), 3u);
    EXPECT_STREQ(floats[0].name.GetName(), "_Cutoff");
    EXPECT_STREQ(floats[1].name.GetName(), "_EmissionColor");
    EXPECT_STREQ(floats[2].name.GetName(), "_MainTex");

    ShaderPropertySheet* defaults = TOVAN_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    TexturePropertyNames names;
    names.name = FastPropertyName::FromName("_SavedTex");
    names.scaleOffsetName = FastPropertyName::FromName("_SavedTex_ST");
    defaults->AddTextureProperty(names);
    const float scale[2] = {2.0f, 3.0f};
    const float offset[2] = {0.5f, 0.25f};
    defaults->SetTextureScaleOffset(names, scale, offset);
    TovanPropertySheet completed;
    EXPECT_TRUE(completed.AddNewShaderProperties(*defaults));
    ASSERT_EQ(completed.m_TexEnvs.size(), 1u);
    const TovanTexEnv& texEnv = completed.m_TexEnvs.begin()->second;
    EXPECT_EQ(texEnv.m_Scale[0], 2.0f);
    EXPECT_EQ(texEnv.m_Scale[1], 3.0f);
    EXPECT_EQ(texEnv.m_Offset[0], 0.5f);
    EXPECT_EQ(texEnv.m_Offset[1], 0.25f);
    EXPECT_EQ(texEnv.m_Texture.GetInstanceID(), 0);
    EXPECT_TRUE(completed.m_Colors.empty()) << "the _ST companion is never a saved colour";
    EXPECT_FALSE(completed.AddNewShaderProperties(*defaults)) << "a second completion adds nothing";
    EXPECT_EQ(completed.m_TexEnvs.size(), 1u);

    TovanPropertySheet copy;
    copy.m_Floats[FastPropertyName::FromName("_Cutoff")] = 7.0f;
    copy.AddMissingProperties(saved);
    EXPECT_EQ(copy.m_Floats.size(), 3u);
    EXPECT_EQ(copy.m_Floats[FastPropertyName::FromName("_Cutoff")], 7.0f) << "present entries keep their values";
    defaults->Release();
}
