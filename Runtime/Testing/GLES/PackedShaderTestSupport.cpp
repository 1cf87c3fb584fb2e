/*
 * Turns shader sources into live engine objects, and supplies the textures, cube and view state to
 * draw with them. A shader is packed, put into a temporary object, serialised to bytes and read
 * into a second object, which is then awoken; tests thus exercise the same serialised form that
 * loading uses. The install functions do this under a built-in resource's identifier, after making
 * sure the resource managers exist. A device should be current before any shader is loaded,
 * because reading and awakening depend on it.
 */
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include <string>
#include "Runtime/GfxDevice/Interface/TextureUploadTypes.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Testing/EglContext.h"
#include "Runtime/GfxDevice/Interface/ComputeSkinning.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/ShaderRuntime/ComputeShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "tools/shaderpack/ComputeShaderPack.h"
#include "tools/shaderpack/ShaderPack.h"

namespace glpixeltest
{
Shader* LoadPackedShader(const char* description)
{
    shaderpack::PackedShader packed;
    const std::string folder = shaderpack::GetShaderSourceFolder();
    if (!shaderpack::PackShaderFile(folder + "/" + description, folder, packed))
        return nullptr;
    return ReadBackPackedShader(packed);
}

Shader* ReadBackPackedShader(shaderpack::PackedShader& packed)
{
    Shader* source = NewObject<Shader>();
    shaderpack::FillShaderObject(*source, packed);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*source, bytes);
    // The source object existed only to be serialised; from here on the bytes are all that is
    // passed to the second object.
    DestroySingleObject(source);
    Shader* shader = NewObject<Shader>();
    if (!ReadObjectFromByteArray(*shader, bytes))
        return nullptr;
    // The threaded half of awakening runs first, here on the calling thread, and the main half
    // follows.
    shader->AwakeFromLoadThreaded();
    shader->AwakeFromLoad(kDidLoadFromDisk);
    return shader;
}

namespace
{
BuiltinResourceManager& EnsureBuiltinResources()
{
    // The persistent manager is made before the built-in one, and the resources are initialised
    // only when not yet available, so repeated installs reuse them.
    if (GetPersistentManagerPtr() == nullptr)
        CreatePersistentManager();
    CreateBuiltinResourceManager();
    BuiltinResourceManager& manager = GetBuiltinResourceManager();
    if (!manager.AreResourcesAvailable())
        manager.InitializeResources();
    return manager;
}
}

Shader* InstallBuiltinShader(const char* resourceName, const char* description)
{
    BuiltinResourceManager& manager = EnsureBuiltinResources();
    const RTTI* type = Shader::GetTypeStatic();
    const InstanceID id = manager.FindInstanceID(type, core::string(resourceName));
    // The resource table has no entry of this name and type, so there is no identifier to install
    // under.
    if (id == kInstanceIDNone)
        return nullptr;
    // An object already in memory under this identifier is returned as it is, without packing;
    // description is then ignored.
    if (Object* loaded = FindObjectInIdMap(id))
        return static_cast<Shader*>(loaded);
    shaderpack::PackedShader packed;
    const std::string folder = shaderpack::GetShaderSourceFolder();
    if (!shaderpack::PackShaderFile(folder + "/" + description, folder, packed))
        return nullptr;
    Shader* source = NewObject<Shader>();
    shaderpack::FillShaderObject(*source, packed);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*source, bytes);
    DestroySingleObject(source);
    // Produced under the table's identifier, unlike the temporary source, so that a lookup by that
    // identifier finds this object.
    Shader* shader = static_cast<Shader*>(Object::Produce(type, type, id, kMemBaseObject, kCreateObjectDefault));
    if (shader == nullptr || !ReadObjectFromByteArray(*shader, bytes))
        return nullptr;
    shader->AwakeFromLoadThreaded();
    shader->AwakeFromLoad(kDidLoadFromDisk);
    return shader;
}

ComputeShader* InstallBuiltinSkinningShader()
{
    BuiltinResourceManager& manager = EnsureBuiltinResources();
    const RTTI* type = ComputeShader::GetTypeStatic();
    const InstanceID id = manager.FindInstanceID(type, core::string(kSkinningComputeShaderName));
    if (id == kInstanceIDNone)
        return nullptr;
    if (Object* loaded = FindObjectInIdMap(id))
        return static_cast<ComputeShader*>(loaded);
    const std::string folder = std::string(shaderpack::GetShaderSourceFolder()) + "/compute";
    ComputeShader* packed = NewObject<ComputeShader>();
    const bool ok = shaderpack::PackComputeShaderDescriptionFile(folder + "/internalskinning.json", folder, *packed);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (ok)
        WriteObjectToByteArray(*packed, bytes);
    // Destroyed before the result is tested, so a failed pack does not leave the temporary object
    // behind.
    DestroySingleObject(packed);
    if (!ok)
        return nullptr;
    Object* object = Object::Produce(type, type, id, kMemBaseObject, kCreateObjectDefault);
    ComputeShader* shader = static_cast<ComputeShader*>(object);
    if (shader == nullptr || !ReadObjectFromByteArray(*shader, bytes))
        return nullptr;
    shader->AwakeFromLoad(kDidLoadFromDisk);
    return shader;
}

TextureID UploadRGBA8Texture(GfxDevice& device, const uint8_t* texels, int32_t width, int32_t height)
{
    const int32_t kRGBA8Format = 8;
    // Four bytes per texel with no row padding: 2 x 2 texels take 16 bytes. With one mip and depth
    // 1, the same number serves as data size and image size.
    const uint32_t size = uint32_t(width) * uint32_t(height) * 4;
    TextureUploadDesc desc = TextureUploadDesc();
    desc.dimension = 2;
    desc.data = texels;
    desc.dataSize = size;
    desc.width = width;
    desc.height = height;
    desc.graphicsFormat = kRGBA8Format;
    desc.mipCount = 1;
    desc.depth = 1;
    desc.imageSize = size;
    const TextureID id = device.CreateTextureID();
    device.UploadTexture2D(id, desc);
    return id;
}

TextureID UploadWhiteTexel(GfxDevice& device)
{
    static const uint8_t kWhite[4] = {255, 255, 255, 255};
    return UploadRGBA8Texture(device, kWhite, 1, 1);
}

void UnitCubeGeometry(std::vector<Vector3f>& positions, std::vector<Vector3f>& normals, std::vector<uint16_t>& indices)
{
    const float faces[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const auto& f : faces)
    {
        const Vector3f n(f[0], f[1], f[2]);
        // u must not be parallel to n, or the cross product would be zero. For n = (1, 0, 0), u is
        // (0, 1, 0) and v is (0, 0, 1), so the first corner is (0.5, -0.5, -0.5).
        const Vector3f u = n.x != 0 ? Vector3f(0, 1, 0) : Vector3f(1, 0, 0);
        const Vector3f v = Cross(n, u);
        // Counting from what the array already holds lets the cube follow other geometry. Indices
        // are 16-bit, so at most 65512 vertices may precede the cube's 24.
        const uint16_t base = uint16_t(positions.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners)
        {
            positions.push_back(n * 0.5f + u * (0.5f * c[0]) + v * (0.5f * c[1]));
            normals.push_back(n);
        }
        // The corners run 0, 1, 2, 3 around the face, and both triangles go against that order to
        // get the winding. The second face of a cube in empty arrays has base 4 and adds 4, 6, 5,
        // 4, 7, 6.
        indices.insert(indices.end(), {base, uint16_t(base + 2), uint16_t(base + 1), base, uint16_t(base + 3), uint16_t(base + 2)});
    }
}

void SetIdentityView(GfxDeviceGLES& device)
{
    RectInt viewport;
    // This is the default surface size; a DeviceOnEgl made with another surfaceSize needs its own
    // viewport.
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
