/*
 * Looks a name up in the range of one kind and reads its value: floats through the sheet's
 * gamma-aware getter, arrays as a view of the raw stored bytes.
 */
#include "Runtime/Shaders/ShaderPropertyReads.h"

float GetSheetFloat(const ShaderPropertySheet& sheet, int32_t nameId)
{
    const int32_t property = sheet.Find(FastPropertyName(nameId), kShaderPropFloat);
    return property >= 0 ? sheet.GetFloatAt(property) : 0.0f;
}

int32_t SheetArrayElementSize(ShaderPropertyKind kind)
{
    return kind == kShaderPropFloat ? 4 : kind == kShaderPropVector ? 16 : 64;
}

SheetArrayView GetSheetArray(const ShaderPropertySheet& sheet, int32_t nameId, ShaderPropertyKind kind)
{
    SheetArrayView view;
    const int32_t property = sheet.Find(FastPropertyName(nameId), kind);
    if (property < 0)
        return view;
    const uint32_t descriptor = sheet.GetDescriptor(property);
    view.count = ShaderPropertySheet::GetArraySize(descriptor);
    // Points into the sheet's own value buffer, so adding properties to the sheet can invalidate
    // the view.
    view.data = view.count > 0 ? sheet.GetValueData() + ShaderPropertySheet::GetOffset(descriptor) : nullptr;
    return view;
}
