/*
 * Prepares what a pixel test needs before it draws: a shader that has been through serialization,
 * a 1x1 texture and a view covering the whole surface. The functions share no state of their own.
 * Two of them change the device they are given; the shader loader takes no device argument, so the
 * right one has to be current before it is called.
 */
#include "Runtime/GfxDevice/opengles/Tests/PackedShaderTestSupport.h"
#include <string>
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Testing/EglContext.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Shaders/Runtime/Shader.h"
#include "tools/shaderpack/ShaderPack.h"

namespace glpixeltest
{
Shader* LoadPackedShader(const char* description)
{
    shaderpack::PackedShader packed;
    const std::string folder = shaderpack::GetShaderSourceFolder();
    if (!shaderpack::PackShaderFile(folder + "/" + description, folder, packed))
        return nullptr;
    // This first object exists only to be written out. It is destroyed once its bytes are taken,
    // so the returned shader holds nothing that did not survive the round trip.
    Shader* source = NewObject<Shader>();
    shaderpack::FillShaderObject(*source, packed);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*source, bytes);
    DestroySingleObject(source);
    Shader* shader = NewObject<Shader>();
    if (!ReadObjectFromByteArray(*shader, bytes))
        return nullptr;
    shader->AwakeFromLoadThreaded();
    shader->AwakeFromLoad(kDidLoadFromDisk);
    return shader;
}

TextureID UploadWhiteTexel(GfxDeviceGLES& device)
{
    const int32_t kRGBA8Format = 8;
    static const uint8_t kWhite[4] = {255, 255, 255, 255};
    TextureUploadDesc desc = TextureUploadDesc();
    desc.dimension = 2;
    desc.data = kWhite;
    // One texel of four one-byte channels gives 4 bytes, both here and for imageSize.
    desc.dataSize = sizeof(kWhite);
    desc.width = 1;
    desc.height = 1;
    desc.graphicsFormat = kRGBA8Format;
    desc.mipCount = 1;
    desc.depth = 1;
    desc.imageSize = sizeof(kWhite);
    const TextureID id = device.CreateTextureID();
    device.UploadTexture2D(id, desc);
    return id;
}

void SetIdentityView(GfxDeviceGLES& device)
{
    RectInt viewport;
    viewport.width = EglContext::kSurfaceSize;
    viewport.height = EglContext::kSurfaceSize;
    device.SetViewport(viewport);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetProjectionMatrix(identity);
    device.SetViewMatrix(identity);
    device.SetWorldMatrix(identity);
}
}
