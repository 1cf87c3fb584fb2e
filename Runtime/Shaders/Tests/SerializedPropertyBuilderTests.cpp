/*
 * Checks how the Add functions of SerializedProperties turn their arguments into property records,
 * one appended per call. Known attribute names become bits in m_Flags, and unknown ones stay as
 * text in m_Attributes. Numeric kinds share the slots of m_DefValue, while textures fill
 * m_DefTexture.
 */
#include "Runtime/Shaders/SerializedShader.h"
#include <gtest/gtest.h>

namespace
{
// Copies the literals into the string array the builders take; an empty list gives an empty array.
dynamic_array<core::string> BuilderAttributes(std::initializer_list<const char*> names)
{
    dynamic_array<core::string> list;
    for (const char* name : names)
        list.push_back(core::string(name));
    return list;
}
}

TEST(SerializedPropertyBuilders, FlagAttributesBecomeBitsWhateverTheirCase)
{
    SerializedProperties props;
    props.AddColor("_Color", "Colour", BuilderAttributes({"hdr", "Foo", "SRGB"}), 1, 0.5f, 0.25f, 1);
    props.AddFloat("_Cutoff", "Cutoff", BuilderAttributes({"NoScaleOffset", "noscaleoffset"}), 0.75f);
    ASSERT_EQ(props.m_Props.size(), 2u);
    const SerializedProperty& color = props.m_Props[0];
    // hdr and SRGB set one bit each, 0x10 and 0x20 together, and Foo is the one name left as text.
    EXPECT_EQ(color.m_Flags, 0x30u);
    ASSERT_EQ(color.m_Attributes.size(), 1u);
    EXPECT_STREQ(color.m_Attributes[0].c_str(), "Foo");
    EXPECT_EQ(color.m_Type, kSerializedPropertyColor);
    EXPECT_EQ(color.m_DefValue[1], 0.5f);
    const SerializedProperty& cutoff = props.m_Props[1];
    // The same attribute in two spellings sets one bit and leaves no text behind.
    EXPECT_EQ(cutoff.m_Flags, uint32_t(kSerializedPropertyNoScaleOffset));
    EXPECT_TRUE(cutoff.m_Attributes.empty());
    EXPECT_EQ(cutoff.m_DefValue[0], 0.75f);
    EXPECT_EQ(cutoff.m_DefValue[1], 0.0f);
    EXPECT_TRUE(cutoff.m_DefTexture.m_DefaultName.empty());
    // A property that is not a texture still holds a default texture record, with dimension 1.
    EXPECT_EQ(cutoff.m_DefTexture.m_TexDim, 1);
}

TEST(SerializedPropertyBuilders, EachKindFillsItsValues)
{
    SerializedProperties props;
    props.AddRange("_Glossiness", "Smoothness", BuilderAttributes({}), 0.5f, 0.0f, 1.0f);
    props.AddVector("_Offset", "Offset", BuilderAttributes({"HideInInspector", "PerRendererData", "Normal"}), 1, 2, 3, 4);
    SerializedTextureProperty white;
    white.m_DefaultName = "white";
    white.m_TexDim = 2;
    props.AddTexture("_MainTex", "Albedo", BuilderAttributes({"Gamma"}), white);

    const SerializedProperty& range = props.m_Props[0];
    EXPECT_EQ(range.m_Type, kSerializedPropertyRange);
    // The default value comes first, then the lower and the upper limit; the fourth slot stays 0.
    EXPECT_EQ(range.m_DefValue[0], 0.5f);
    EXPECT_EQ(range.m_DefValue[1], 0.0f);
    EXPECT_EQ(range.m_DefValue[2], 1.0f);
    EXPECT_EQ(range.m_DefValue[3], 0.0f);
    EXPECT_EQ(props.m_Props[1].m_Type, kSerializedPropertyVector);
    // 0xB is 1 + 2 + 8, three bits for the three attributes.
    EXPECT_EQ(props.m_Props[1].m_Flags, 0xBu);
    EXPECT_EQ(props.m_Props[1].m_DefValue[3], 4.0f);
    const SerializedProperty& texture = props.m_Props[2];
    EXPECT_EQ(texture.m_Type, kSerializedPropertyTexture);
    EXPECT_EQ(texture.m_Flags, uint32_t(kSerializedPropertyGamma));
    EXPECT_STREQ(texture.m_DefTexture.m_DefaultName.c_str(), "white");
    EXPECT_EQ(texture.m_DefTexture.m_TexDim, 2);
    EXPECT_EQ(texture.m_DefValue[0], 0.0f);
}
