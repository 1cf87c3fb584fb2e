// Material property declarations built in code: attribute names that mean a flag become bits.
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Core/Strings/StringCompare.h"

namespace
{
// Builds material property records and appends them to m_Props. The Add methods share one path:
// Append sorts the attributes into flag bits and kept texts, sets the type, stores the record and
// returns a reference to it, through which the caller then fills in the defaults. Default slots
// that an Add method does not write keep the zeros the record starts with.
struct AttributeFlag
{
    const char* name;
    // Second spelling that gives the same flag, or null when there is none; FlagOfAttribute tests
    // for null before comparing.
    const char* alternative;
    uint32_t flag;
};

const AttributeFlag kAttributeFlags[] = {
    {"HideInInspector", nullptr, kSerializedPropertyHideInInspector},
    {"PerRendererData", nullptr, kSerializedPropertyPerRendererData},
    {"NoScaleOffset", nullptr, kSerializedPropertyNoScaleOffset},
    {"Normal", nullptr, kSerializedPropertyNormal},
    {"HDR", nullptr, kSerializedPropertyHDR},
    {"Gamma", "sRGB", kSerializedPropertyGamma},
};

// Matches whole texts only: "hdr" equals "HDR", while "HD" and "HDRx" do not.
bool EqualsIgnoringAsciiCase(const core::string& text, const char* name)
{
    size_t i = 0;
    // The size test comes first so that a text shorter than the name is never indexed past its
    // end.
    for (; name[i] != 0; ++i)
        if (i >= text.size() || ToLowerAscii(text[i]) != ToLowerAscii(name[i]))
            return false;
    // The name has ended here; a text with characters left over is longer and does not match.
    return i == text.size();
}

// Answers 0 for an attribute that is no flag, which Append relies on to tell the two apart, so a
// table entry must not have a zero flag.
uint32_t FlagOfAttribute(const core::string& attribute)
{
    for (const AttributeFlag& entry : kAttributeFlags)
        if (EqualsIgnoringAsciiCase(attribute, entry.name) || (entry.alternative != nullptr && EqualsIgnoringAsciiCase(attribute, entry.alternative)))
            return entry.flag;
    return 0;
}
}

// The returned reference points into m_Props and holds only until the next append, which may move
// the elements.
SerializedProperty& SerializedProperties::Append(const char* name, const char* description, const dynamic_array<core::string>& attributes, int32_t type)
{
    SerializedProperty property;
    property.m_Name = name;
    property.m_Description = description;
    // Counts the attributes to keep, so that one reservation fits them. For "HDR", "Foo", "sRGB"
    // the flags become 16 | 32 = 48 and remaining is 1.
    size_t remaining = 0;
    for (const core::string& attribute : attributes)
    {
        uint32_t flag = FlagOfAttribute(attribute);
        property.m_Flags |= flag;
        remaining += flag == 0 ? 1 : 0;
    }
    (void)property.m_Attributes.reserve(remaining);
    // Kept attributes stay in their given order with their original case, duplicates included.
    for (const core::string& attribute : attributes)
        if (FlagOfAttribute(attribute) == 0)
            property.m_Attributes.push_back(attribute);
    property.m_Type = type;
    m_Props.push_back(std::move(property));
    return m_Props.back();
}

void SerializedProperties::AddColor(const char* name, const char* description, const dynamic_array<core::string>& attributes, float r, float g, float b, float a)
{
    SerializedProperty& property = Append(name, description, attributes, kSerializedPropertyColor);
    property.m_DefValue[0] = r;
    property.m_DefValue[1] = g;
    property.m_DefValue[2] = b;
    property.m_DefValue[3] = a;
}

void SerializedProperties::AddVector(const char* name, const char* description, const dynamic_array<core::string>& attributes, float x, float y, float z, float w)
{
    SerializedProperty& property = Append(name, description, attributes, kSerializedPropertyVector);
    property.m_DefValue[0] = x;
    property.m_DefValue[1] = y;
    property.m_DefValue[2] = z;
    property.m_DefValue[3] = w;
}

void SerializedProperties::AddFloat(const char* name, const char* description, const dynamic_array<core::string>& attributes, float value)
{
    SerializedProperty& property = Append(name, description, attributes, kSerializedPropertyFloat);
    property.m_DefValue[0] = value;
}

void SerializedProperties::AddRange(const char* name, const char* description, const dynamic_array<core::string>& attributes, float value, float min, float max)
{
    SerializedProperty& property = Append(name, description, attributes, kSerializedPropertyRange);
    // Slot 0 is the default and slots 1 and 2 are the limits, stored as given: value 0.5 in 0 to 1
    // becomes {0.5, 0, 1, 0}.
    property.m_DefValue[0] = value;
    property.m_DefValue[1] = min;
    property.m_DefValue[2] = max;
}

void SerializedProperties::AddTexture(const char* name, const char* description, const dynamic_array<core::string>& attributes, const SerializedTextureProperty& defaultTexture)
{
    SerializedProperty& property = Append(name, description, attributes, kSerializedPropertyTexture);
    property.m_DefTexture = defaultTexture;
}
