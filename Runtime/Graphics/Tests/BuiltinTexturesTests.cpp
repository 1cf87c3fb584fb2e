// The built-in textures on the recording device. Creation runs once per process and its textures
// live on, so every case creates them in a child process (on the fixture's device and
// capabilities) and reports its checks through the exit status.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/ShaderPropertyLookup.h"
#include "Runtime/Graphics/Tests/TextureKindTestSupport.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"

using namespace texturetest;

namespace
{
class BuiltinTexturesTest : public TextureKindTest
{
protected:
    // Runs the checks in a child process after creating the built-in textures there.
    void InChildAfterCreation(const std::function<void()>& checks)
    {
        const ChildResult result = RunInChild([&] {
            CreateBuiltinTextures();
            checks();
            fflush(stdout);
            return ::testing::Test::HasFailure() ? 1 : 0;
        });
        EXPECT_EQ(result.exitCode, 0) << result.output;
    }
};

Texture2D* FindBuiltin2D(const char* name)
{
    dynamic_array<Object*, 16> textures(kMemTempAlloc);
    Object::FindObjectsOfType(Texture2D::GetTypeStatic(), textures);
    for (Object* object : textures)
        if (strcmp(object->GetName(), name) == 0)
            return static_cast<Texture2D*>(object);
    return nullptr;
}

const uint8_t* TopLevel(const Texture2D* texture)
{
    return texture != nullptr && texture->GetTextureData() != nullptr ? texture->GetTextureData()->data.data() : nullptr;
}

size_t CountTextures()
{
    dynamic_array<Object*, 16> textures(kMemTempAlloc);
    Object::FindObjectsOfType(Texture::GetTypeStatic(), textures);
    return textures.size();
}

uint16_t Texel16(const uint8_t* texels, size_t index)
{
    uint16_t v;
    memcpy(&v, texels + index * 2, 2);
    return v;
}
}

TEST_F(BuiltinTexturesTest, LookupTablesHoldTheirFormulas)
{
    InChildAfterCreation([] {
        const uint8_t* rotation = TopLevel(FindBuiltin2D("TovanRandomRotation"));
        ASSERT_NE(rotation, nullptr);
        EXPECT_EQ(rotation[0], 17);
        EXPECT_EQ(rotation[1], 192);
        EXPECT_EQ(rotation[2], 63);
        EXPECT_EQ(rotation[3], 17);

        Texture2D* attenuation = GetBuiltinAttenuationTexture();
        ASSERT_NE(attenuation, nullptr);
        EXPECT_EQ(attenuation->GetTextureFormat(), TextureFormat::Alpha16);
        EXPECT_EQ(Texel16(TopLevel(attenuation), 0), 65535);
        EXPECT_EQ(Texel16(TopLevel(attenuation), 1023), 0);

        const uint8_t* halo = TopLevel(GetBuiltinHaloTexture());
        ASSERT_NE(halo, nullptr);
        for (int corner : {0, 63, 63 * 64, 64 * 64 - 1})
            EXPECT_EQ(halo[corner], 0) << corner;
        for (int centre : {31 * 64 + 31, 31 * 64 + 32, 32 * 64 + 31, 32 * 64 + 32})
            EXPECT_EQ(halo[centre], 255) << centre;

        Texture2D* specular = FindBuiltin2D("TovanNHxRoughness");
        ASSERT_NE(specular, nullptr);
        EXPECT_EQ(Texel16(TopLevel(specular), 255), 0);
        EXPECT_GT(Texel16(TopLevel(specular), 64 * 256 - 1), 0);

        const uint8_t* ramp = TopLevel(FindBuiltin2D("TovanGrayscaleRamp"));
        ASSERT_NE(ramp, nullptr);
        EXPECT_EQ(ramp[200 * 4 + 3], 200);
        const uint8_t* normal = TopLevel(FindBuiltin2D("TovanNormalMap"));
        ASSERT_NE(normal, nullptr);
        EXPECT_EQ(normal[0], 127);
        EXPECT_EQ(normal[2], 255);
        const uint8_t* grey = TopLevel(FindBuiltin2D("TovanDefault2D"));
        ASSERT_NE(grey, nullptr);
        EXPECT_EQ(grey[16 * 16 * 4 - 1], 128);
        EXPECT_EQ(GetBuiltinWhiteTexture()->GetHideFlags(), 125u);
        EXPECT_EQ(GetBuiltinBlackCubeTexture()->GetHideFlags(), 61u);
        EXPECT_EQ(GetBuiltinBlackCubeTexture()->GetWrapModeU(), 1);
        EXPECT_TRUE(GetBuiltinBlackCubeTexture()->IsUploaded());
    });
}

TEST_F(BuiltinTexturesTest, EightBitTablesWithoutSixteenBitAlpha)
{
    GetGraphicsCaps().textureFormatSupport[int32_t(TextureFormat::Alpha16)] = false;
    InChildAfterCreation([] {
        Texture2D* attenuation = GetBuiltinAttenuationTexture();
        ASSERT_NE(attenuation, nullptr);
        EXPECT_EQ(attenuation->GetTextureFormat(), TextureFormat::Alpha8);
        EXPECT_EQ(TopLevel(attenuation)[0], 255);
        EXPECT_EQ(TopLevel(attenuation)[1023], 0);
        Texture2D* specular = FindBuiltin2D("TovanNHxRoughness");
        ASSERT_NE(specular, nullptr);
        EXPECT_EQ(specular->GetTextureFormat(), TextureFormat::Alpha8);
        EXPECT_EQ(TopLevel(specular)[255], 0);
    });
}

// The specular lookup, texel by texel, against its formula evaluated whole for each texel.
float SpecularFormula(int x, int y, int width, int height)
{
    const float nh = std::pow(float(x) / float(width - 1), 0.25f);
    const float r = float(y) / (float(height) - 0.5f);
    const float e = 10.0f / std::log2((1.0f - r) * 0.968f + 0.03f);
    const float n = e * e * 0.25f;
    float value = (n + 2.0f) / 6.2831855f * std::pow(nh, n) / 445.72195f;
    value = std::clamp(value, 0.0f, 1.0f);
    value = value <= 0.0031308f ? 12.92f * value : 1.055f * std::pow(value, 1.0f / 2.4f) - 0.055f;
    if (r <= 0.05f && x >= width - 1)
        value *= r / 0.05f;
    return value;
}

TEST_F(BuiltinTexturesTest, SpecularLookupHoldsItsFormulaAtEveryTexel)
{
    for (bool sixteenBit : {true, false})
    {
        GetGraphicsCaps().textureFormatSupport[int32_t(TextureFormat::Alpha16)] = sixteenBit;
        InChildAfterCreation([sixteenBit] {
            Texture2D* specular = FindBuiltin2D("TovanNHxRoughness");
            ASSERT_NE(specular, nullptr);
            ASSERT_EQ(specular->GetTextureFormat(), sixteenBit ? TextureFormat::Alpha16 : TextureFormat::Alpha8);
            const uint8_t* texels = TopLevel(specular);
            ASSERT_NE(texels, nullptr);
            int wrong = 0;
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 256; ++x)
                {
                    const float value = SpecularFormula(x, y, 256, 64);
                    const size_t index = size_t(y) * 256 + size_t(x);
                    const uint32_t stored = sixteenBit ? Texel16(texels, index) : texels[index];
                    const uint32_t expected = uint32_t(int(value * (sixteenBit ? 65535.0f : 255.0f) + 0.5f));
                    wrong += stored != expected ? 1 : 0;
                }
            EXPECT_EQ(wrong, 0);
        });
    }
}

TEST_F(BuiltinTexturesTest, DitherPatterns)
{
    InChildAfterCreation([] {
        Texture2D* mask = GetDitherMaskTexture2D();
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(mask->GetFilterMode(), 0);
        const uint8_t* bytes = TopLevel(mask);
        ASSERT_NE(bytes, nullptr);
        int set[16] = {};
        for (int pattern = 0; pattern < 16; ++pattern)
            for (int i = 0; i < 16; ++i)
                set[pattern] += bytes[pattern * 16 + i] == 255 ? 1 : 0;
        EXPECT_EQ(set[7], 7);
        EXPECT_EQ(set[8], 9);
        for (int k = 0; k < 16; ++k)
        {
            EXPECT_EQ(set[k] + set[15 - k], 16) << k;
            for (int i = 0; i < 16; ++i)
                EXPECT_NE(bytes[k * 16 + i], bytes[(15 - k) * 16 + i]) << "pattern " << k << " is the complement of " << 15 - k;
        }
        // The volume mask holds the same bytes, pattern k as slice k, point-filtered.
        const Texture3D* volume = GetDitherMaskTexture3D();
        ASSERT_NE(volume, nullptr);
        EXPECT_STREQ(volume->GetName(), "TovanDitherMask3D");
        EXPECT_EQ(volume->GetDepth(), 16);
        EXPECT_EQ(volume->GetTextureFormat(), TextureFormat::Alpha8);
        EXPECT_EQ(volume->GetFilterMode(), 0);
        EXPECT_TRUE(volume->IsUploaded());
        ASSERT_NE(volume->GetPixelData(), nullptr);
        EXPECT_EQ(memcmp(volume->GetPixelData(), bytes, 256), 0);
    });
}

TEST_F(BuiltinTexturesTest, DefaultsByDimensionAndDeviceBindings)
{
    RecordingGfxDevice* recording = device;
    InChildAfterCreation([recording] {
        const int32_t id2D = GetDefaultTextureIDForDimension(2);
        EXPECT_NE(id2D, 0);
        EXPECT_EQ(GetDefaultTextureIDForDimension(1), id2D);
        EXPECT_EQ(GetDefaultTexEnvForDimension(1)->textureID, 0);
        EXPECT_EQ(GetDefaultTexEnvForDimension(1)->dimension, 1);
        EXPECT_EQ(GetDefaultTexEnvForDimension(2)->textureID, id2D);
        const Texture3D* default3D = GetBuiltinDefaultTexture3D();
        ASSERT_NE(default3D, nullptr);
        EXPECT_STREQ(default3D->GetName(), "TovanDefault3D");
        EXPECT_EQ(default3D->GetPixelData()[0], 128);
        EXPECT_EQ(default3D->GetColorSpace(), 1);
        EXPECT_EQ(GetDefaultTextureIDForDimension(3), int32_t(default3D->GetTextureID()));
        EXPECT_EQ(GetDefaultTexEnvForDimension(3)->textureID, int32_t(default3D->GetTextureID()));
        EXPECT_NE(GetDefaultTextureIDForDimension(4), 0);
        EXPECT_NE(GetDefaultTextureIDForDimension(5), 0);
        EXPECT_NE(GetDefaultTextureIDForDimension(6), 0);
        EXPECT_EQ(GetDefaultTextureIDForDimension(9), 0);
        EXPECT_EQ(GetDefaultTextureIDForDimension(-1), 0);
        EXPECT_EQ(GetDefaultTexEnvForDimension(9), GetDefaultTexEnvForDimension(0));
        // The shader value lookups ask the same table.
        EXPECT_EQ(GetDefaultTextureIdForDimension(2), id2D);

        const BuiltinShaderParamValues& values = recording->GetBuiltinParamValues();
        const Texture2D* normal = FindBuiltin2D("TovanNormalMap");
        ASSERT_NE(normal, nullptr);
        EXPECT_EQ(values.textures[7].textureID, int32_t(normal->GetTextureID()));
        EXPECT_EQ(values.textures[7].dimension, 2);
        EXPECT_EQ(values.textures[20].textureID, GetBuiltinBlackCubeTextureID());
        EXPECT_EQ(values.textures[20].dimension, 4);
        EXPECT_EQ(values.textures[16].textureID, int32_t(GetDitherMaskTexture3D()->GetTextureID())) << "_DitherMaskLOD";
        EXPECT_EQ(values.textures[16].dimension, 3);
        EXPECT_EQ(values.textures[17].textureID, int32_t(GetDitherMaskTexture2D()->GetTextureID()));
        EXPECT_EQ(values.textures[21].textureID, 0) << "tovan_SpecCube1 is left alone";

        const size_t count = CountTextures();
        LogCapture log;
        CreateBuiltinTextures();
        EXPECT_EQ(CountTextures(), count);
        EXPECT_EQ(log.Entries().size(), 0u) << log.All();
    });
}

TEST_F(BuiltinTexturesTest, DimensionsTheDeviceLacksStayAbsent)
{
    GetGraphicsCaps().shaderCaps &= ~(0x400u | 0x2000u);
    GetGraphicsCaps().has3DTextures = false;
    RecordingGfxDevice* recording = device;
    InChildAfterCreation([recording] {
        EXPECT_EQ(GetDefaultTextureIDForDimension(3), 0);
        EXPECT_EQ(GetBuiltinDefaultTexture3D(), nullptr);
        EXPECT_EQ(GetDitherMaskTexture3D(), nullptr);
        const BuiltinShaderParamValues& values = recording->GetBuiltinParamValues();
        EXPECT_EQ(values.textures[16].textureID, 0) << "_DitherMaskLOD without volume textures";
        EXPECT_EQ(values.textures[16].dimension, 0);
        EXPECT_EQ(GetDefaultTextureIDForDimension(5), 0);
        EXPECT_EQ(GetDefaultTextureIDForDimension(6), 0);
        EXPECT_EQ(GetDefaultTexEnvForDimension(5)->textureID, 0);
        EXPECT_EQ(GetDefaultTexEnvForDimension(5)->dimension, 5);
        EXPECT_NE(GetDefaultTextureIDForDimension(4), 0);
    });
}
