/*
 * Carries built-in shader vectors from the time parameters into the device of the calling thread.
 * Installing registers a query that hands out one shared writer, or null when there is no device,
 * and the writer looks the device up again on each call.
 */
#include "Runtime/GfxDevice/Interface/ShaderTimeValuesWriter.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Shaders/ShaderTimeParams.h"

namespace
{
// Stateless: every call goes to the device of the thread that makes it.
class DeviceBuiltinValuesWriter final : public BuiltinShaderValueWriter
{
public:
    void SetBuiltinVector(int32_t index, const Vector4f& value) override
    {
        float* target = GetThreadOrMainGfxDevice()->GetBuiltinParamValues().GetVector(index);
        target[0] = value.x;
        target[1] = value.y;
        target[2] = value.z;
        target[3] = value.w;
    }
    // SetBuiltinVector does not raise this flag, so a caller has to mark the change itself after
    // writing.
    void MarkBuiltinValuesChanged() override { GetThreadOrMainGfxDevice()->GetBuiltinParamValues().changed = 1; }
};

DeviceBuiltinValuesWriter s_Writer;

BuiltinShaderValueWriter* CurrentDeviceValues()
{
    // The writer uses the device without a null check, so it is handed out only when this thread
    // finds one.
    return GetThreadOrMainGfxDevice() != nullptr ? &s_Writer : nullptr;
}
}

void InstallShaderTimeValuesWriter()
{
    SetCurrentBuiltinValuesQuery(&CurrentDeviceValues);
}

void RemoveShaderTimeValuesWriter()
{
    SetCurrentBuiltinValuesQuery(nullptr);
}
