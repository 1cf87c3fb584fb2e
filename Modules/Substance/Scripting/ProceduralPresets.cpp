/*
 * Turns a material's inputs into preset text and applies such text again. Writing gives each input
 * a line of its own, because reading goes line by line: SetProceduralPreset checks the first line,
 * then hands presetinput lines to ApplyPresetLine, which pulls out identifier, type and value with
 * ReadPresetAttributeValues and passes the numbers to SetProceduralInput. That call asks for no
 * rebuild, so a single request follows once the lines are done. The texture lookup at the end
 * shares nothing with this path.
 */
#include "Modules/Substance/Scripting/ProceduralPresets.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "Modules/Substance/Assets/ProceduralMaterial.h"
#include "Modules/Substance/Assets/ProceduralTexture.h"
#include "Modules/Substance/Scripting/ProceduralMaterialControl.h"
#include "Modules/Substance/Scripting/ProceduralPropertyAccess.h"
#include "Modules/Substance/Scripting/SubstanceNumbers.h"
#include "Runtime/Objects/IdMap.h"

namespace
{
bool IsFloatKind(int32_t internalType) { return internalType >= 0 && internalType <= 3; }

// Kind 6 carries text and is copied as it stands; other kinds give their components joined by
// commas, so a float input holding 1, 0.5 and 0 becomes "1.000000,0.500000,0.000000".
void AppendValueText(const SubstanceInput& input, core::string& text)
{
    if (input.internalType == 6)
    {
        text += input.value.stringvalue;
        return;
    }
    const int32_t count = SubstanceInput::ComponentCount(input.internalType);
    char number[64];
    for (int32_t i = 0; i < count; ++i)
    {
        // Integer kinds keep their components as floats too, so they are converted back: a stored
        // 3.0 is written as 3.
        if (IsFloatKind(input.internalType))
            snprintf(number, sizeof(number), "%f", double(input.value.scalar[i]));
        else
            snprintf(number, sizeof(number), "%d", SaturatingFloatToInt32(input.value.scalar[i]));
        if (i > 0)
            text += ",";
        text += number;
    }
}

bool Contains(const core::string& line, const char* needle) { return strstr(line.c_str(), needle) != nullptr; }

// The integer of a type item: leading blanks and sign, digits up to the first other character.
int32_t ParseType(const core::string& item) { return SaturatingFloatToInt32(double(strtoll(item.c_str(), nullptr, 10))); }

void ApplyPresetLine(ProceduralMaterial& material, const core::string& line)
{
    dynamic_array<core::string> items(kMemTempAlloc);
    if (ReadPresetAttributeValues("identifier", line, items) != 1)
        return;
    // Copied out because the next two reads clear and refill items.
    const core::string identifier = items[0];
    const SubstanceInput* input = FindSubstanceInput(material.GetData().m_Inputs, identifier.c_str());
    if (input == nullptr || identifier == "$normalformat" || identifier == "$outputsize")
        return;
    if (ReadPresetAttributeValues("type", line, items) != 1)
        return;
    const int32_t type = ParseType(items[0]);
    if (type == 5 || type != input->internalType)
        return;
    const int32_t count = SubstanceInput::ComponentCount(type);
    // The count must match exactly: two numbers for a three-component input leave it as it was
    // instead of filling part of it.
    if (count <= 0 || ReadPresetAttributeValues("value", line, items) != count)
        return;
    ProceduralValue value;
    for (int32_t i = 0; i < count; ++i)
        value.components[i] = float(strtod(items[size_t(i)].c_str(), nullptr));
    SetProceduralInput(material, identifier.c_str(), value);
}
} // namespace

core::string GetProceduralPreset(const ProceduralMaterial& material)
{
    core::string text;
    const char* name = material.GetName();
    text += "<sbspresets formatversion=\"1.0\" count=\"1\">\n";
    text += " <sbspreset pkgurl=\"pkg://";
    text += name;
    text += "/";
    text += name;
    text += "\" description=\"Exported from Tovan\" label=\"tovan\">\n";
    char number[32];
    for (const SubstanceInput& input : material.GetData().m_Inputs)
    {
        text += " <presetinput identifier=\"";
        text += input.name;
        snprintf(number, sizeof(number), "%u", input.internalIdentifier);
        text += "\" uid=\"";
        text += number;
        snprintf(number, sizeof(number), "%d", input.internalType);
        text += "\" type=\"";
        text += number;
        text += "\" value=\"";
        AppendValueText(input, text);
        text += "\"/>\n";
    }
    text += " </sbspreset>\n";
    text += "</sbspresets>\n";
    return text;
}

// Copies characters up to the closing quote, or to the end of the line when there is none. An
// empty item before a comma counts but a trailing one does not: "1,,2" gives three items, "1,"
// gives one and an empty value gives none.
int32_t ReadPresetAttributeValues(const char* key, const core::string& line, dynamic_array<core::string>& items)
{
    items.clear();
    const char* found = strstr(line.c_str(), key);
    if (found == nullptr)
        return 0;
    const char* rest = found + strlen(key);
    if (strlen(rest) <= 2 || rest[0] != '=' || rest[1] != '"')
        return 0;
    core::string item;
    for (const char* c = rest + 2; *c != 0 && *c != '"'; ++c)
    {
        if (*c == ',')
        {
            items.push_back(item);
            item.clear();
        }
        else
            item += *c;
    }
    if (!item.empty())
        items.push_back(item);
    return int32_t(items.size());
}

bool SetProceduralPreset(ProceduralMaterial& material, const core::string& preset)
{
    const char* text = preset.c_str();
    const char* end = text + preset.size();
    const char* lineEnd = static_cast<const char*>(memchr(text, '\n', preset.size()));
    core::string line(text, size_t((lineEnd != nullptr ? lineEnd : end) - text));
    // 19 is the length of the version text sought, as 10 and 11 below are those of /sbspreset and
    // presetinput, so shorter lines are ruled out before the search. An empty preset fails here.
    if (line.size() < 19 || !Contains(line, "formatversion=\"1.0\""))
        return false;
    // lineEnd is null once the line in hand is the last one, so text without a final line break
    // still has its last line applied before the loop ends.
    while (lineEnd != nullptr && !(line.size() >= 10 && Contains(line, "/sbspreset")))
    {
        const char* start = lineEnd + 1;
        lineEnd = static_cast<const char*>(memchr(start, '\n', size_t(end - start)));
        line.assign(start, size_t((lineEnd != nullptr ? lineEnd : end) - start));
        if (line.size() >= 11 && Contains(line, "presetinput"))
            ApplyPresetLine(material, line);
    }
    RequestRebuild(material);
    return true;
}

ProceduralTexture* GetGeneratedTexture(const ProceduralMaterial& material, const char* name)
{
    for (const PPtr<ProceduralTexture>& reference : material.GetTextures())
    {
        // Id 0 is an empty reference and is not looked up. The lookup yields a plain Object, so
        // its class is tested before the cast.
        Object* object = reference.GetInstanceID() != 0 ? DereferenceInstanceID(reference.GetInstanceID()) : nullptr;
        if (object != nullptr && object->Is<ProceduralTexture>() && strcmp(object->GetName(), name) == 0)
            return static_cast<ProceduralTexture*>(object);
    }
    return nullptr;
}
