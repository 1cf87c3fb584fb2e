#pragma once
// Writes one of the device's built-in shader vectors found by its shader name, flagging the block
// as changed; names the device does not know are ignored.
class GfxDevice;
struct Vector4f;

void SetBuiltinVectorByName(GfxDevice& device, const char* name, const Vector4f& value);
