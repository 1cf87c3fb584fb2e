#include "Runtime/Camera/CameraRender/CubemapFiltering.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ImmediateMode.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"

const float kCubeFaceCornerDirections[6][4][3] = {
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},
    {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
    {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},
    {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
};

namespace
{
const float kDepthStep = 1.0f / 65536.0f;
const uint32_t kHideAndDontSave = 61;
const int32_t kCubeFilterPoint = 0;
const int32_t kCubeFilterTrilinear = 2;
// Position and the first texture coordinate.
const uint32_t kQuadChannels = 9;
const int kFragmentStage = 1;

enum CubeFilterShader
{
    kCubeBlur,
    kCubeCopy,
    kCubeBlend,
    kCubeFilterShaderCount
};

const char* const kShaderNames[kCubeFilterShaderCount] = {"Hidden/CubeBlur", "Hidden/CubeCopy", "Hidden/CubeBlend"};

// The shaders' property names, looked up once: every face group sets several of them.
struct CubeFilterPropertyNames
{
    FastPropertyName mainTex = FastPropertyName::FromName("_MainTex");
    FastPropertyName level = FastPropertyName::FromName("_Level");
    FastPropertyName texel = FastPropertyName::FromName("_Texel");
    FastPropertyName scale = FastPropertyName::FromName("_Scale");
    FastPropertyName radius = FastPropertyName::FromName("_Radius");
    FastPropertyName texA = FastPropertyName::FromName("_TexA");
    FastPropertyName texB = FastPropertyName::FromName("_TexB");
    FastPropertyName value = FastPropertyName::FromName("_value");
};

const CubeFilterPropertyNames& PropertyNames()
{
    static const CubeFilterPropertyNames s_Names;
    return s_Names;
}

// Kept by id: a material destroyed with everything else is made again on the next use.
PPtr<Material> s_Materials[kCubeFilterShaderCount];

Material* GetFilterMaterial(CubeFilterShader which)
{
    if (Material* material = s_Materials[which].Get(); material != nullptr && material->GetShader() != nullptr)
        return material;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(kShaderNames[which]) : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, kHideAndDontSave);
    s_Materials[which] = PPtr<Material>(material);
    return material;
}

// Sets pass 0 of the material; false without a shader. The channels are those the pass's
// program reads, or position and one coordinate when it has no channel list (-1).
bool SetFacePass(Material& material, ShaderPassContext& context, uint32_t& channels)
{
    Shader* shader = material.GetShader();
    if (shader == nullptr)
        return false;
    const int32_t applied = material.SetPass(0, context, shader->GetActiveSubShaderIndex(), false);
    channels = applied == -1 ? kQuadChannels : uint32_t(applied);
    return true;
}

const float kQuadCorners[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
// Direction table column of each vertex: (0,0) 0, (0,1) 3, (1,1) 2, (1,0) 1.
const int kQuadCornerDirection[4] = {0, 3, 2, 1};

// Corner i of the quad over a face, as immediate mode writes it: white, no normal, the corner
// direction in every texture coordinate.
void WriteQuadVertex(ImmediateVertex& vertex, int face, int i, float depth)
{
    const float* d = kCubeFaceCornerDirections[face][kQuadCornerDirection[i]];
    vertex = ImmediateVertex{{kQuadCorners[i][0], kQuadCorners[i][1], depth},
                             {0.0f, 0.0f, 0.0f},
                             {1.0f, 1.0f, 1.0f, 1.0f},
                             {{d[0], d[1], d[2]}, {d[0], d[1], d[2]}, {d[0], d[1], d[2]}, {d[0], d[1], d[2]}}};
}

// The quad over the bound face: corners in the full-screen orthographic space at the depth, each
// with its corner direction from the face table.
void DrawFaceQuad(uint32_t channels, int face, float depth)
{
    GfxDevice& device = GetGfxDevice();
    device.ImmediateBegin(kPrimitiveQuads, channels);
    for (int i = 0; i < 4; ++i)
    {
        const float* direction = kCubeFaceCornerDirections[face][kQuadCornerDirection[i]];
        device.ImmediateTexCoordAll(direction[0], direction[1], direction[2]);
        device.ImmediateVertex(kQuadCorners[i][0], kQuadCorners[i][1], depth);
    }
    device.ImmediateEnd();
}

// The set-up and tear-down both operations share: full-screen orthographic matrices, the
// decreasing quad depth, and the back buffer bound again at the end.
class CubeFaceDrawing
{
public:
    CubeFaceDrawing() : m_Device(GetGfxDevice()), m_Matrices(m_Device), m_BeganFrame(!m_Device.IsInsideFrame())
    {
        if (m_BeganFrame)
            m_Device.BeginFrame();
        m_Device.LoadFullScreenOrtho(-1.0f, 100.0f);
    }
    ~CubeFaceDrawing()
    {
        RenderTexture::SetActive(nullptr);
        if (m_BeganFrame)
            m_Device.EndFrame();
    }
    // Writes the quads of the next groupCount groups of the faces in the mask, each face stepping
    // the depth as its draw will, into one chunk: one buffer write for a whole call instead of one
    // a group. The groups then draw from it in order; without a chunk each group writes its own.
    void WriteQuadsAhead(uint32_t faceMask, uint32_t groupCount)
    {
        int faces[6];
        const uint32_t faceCount = MaskedFaces(faceMask, faces);
        if (faceCount == 0 || groupCount == 0)
            return;
        if (!WriteFaceQuads(m_AheadChunk, faces, faceCount, groupCount, m_Depth, kDepthStep))
            return;
        m_QuadsAhead = faceCount * groupCount;
        m_NextQuad = 0;
    }
    // The faces of one call share the material's values and the target's size: the pass is set
    // once, with the first face bound, and each face then only binds its target and draws its
    // part of the chunk.
    void DrawFaces(Material& material, RenderTexture& cube, int mip, uint32_t faceMask, bool stepDepth)
    {
        int faces[6];
        const uint32_t faceCount = MaskedFaces(faceMask, faces);
        if (faceCount == 0)
            return;
        RenderTexture::SetActive(&cube, mip, faces[0], 0);
        const bool sameTargets = faceCount > 1 && RemembersFaceTargets(cube);
        uint32_t channels = 0;
        if (!SetFacePass(material, GetDefaultPassContext(), channels))
            return;
        // The quads written ahead are this group's when stepping, whether drawn from them or not.
        const bool ahead = stepDepth && m_NextQuad + faceCount <= m_QuadsAhead;
        const uint32_t firstQuad = ahead ? m_NextQuad : 0;
        if (ahead)
            m_NextQuad += faceCount;
        // Without a program to draw with, or without a chunk, the faces go through immediate mode
        // one by one, which reports the missing program as it does for any caller.
        DynamicVBOChunk groupChunk;
        if (!m_Device.IsShaderActive(kFragmentStage) || (!ahead && !WriteFaceQuads(groupChunk, faces, faceCount, 1, m_Depth, stepDepth ? kDepthStep : 0.0f)))
        {
            // Immediate mode writes chunks of its own, and a threaded device draws a chunk only
            // until the next one is written: the groups after this one write their own.
            m_QuadsAhead = 0;
            for (uint32_t k = 0; k < faceCount; ++k)
            {
                if (k != 0)
                    BindFace(cube, mip, faces[k], sameTargets);
                DrawFaceQuad(channels, faces[k], m_Depth);
                if (stepDepth)
                    m_Depth -= kDepthStep;
            }
            return;
        }
        void* declaration = m_Device.GetVertexDeclaration(GetImmediateVertexLayout());
        DynamicVBO& vbo = m_Device.GetDynamicVBO();
        for (uint32_t k = 0; k < faceCount; ++k)
        {
            if (k != 0)
                BindFace(cube, mip, faces[k], sameTargets);
            const uint32_t offset = (firstQuad + k) * 4 * uint32_t(sizeof(ImmediateVertex));
            const DynamicVBODrawRange part = {sizeof(ImmediateVertex), offset, 4, 0, 6};
            vbo.DrawChunkParts(ahead ? m_AheadChunk : groupChunk, channels, declaration, &part, 1);
            if (stepDepth)
                m_Depth -= kDepthStep;
        }
    }

private:
    // After the group's first face is bound: the targets RenderTexture::SetActive made for it,
    // which the group's other faces share but for the face. False (each face then goes through
    // SetActive) when the cube is not what the device has bound.
    bool RemembersFaceTargets(RenderTexture& cube)
    {
        RenderSurfaceHandle color = cube.GetColorSurface();
        if (color == nullptr || m_Device.GetActiveRenderTargetCount() != 1 || m_Device.GetActiveRenderColorSurface(0) != color)
            return false;
        m_FaceTargets = RenderSurfaceSetup();
        m_FaceTargets.colorCount = 1;
        m_FaceTargets.color[0] = color;
        m_FaceTargets.depth = cube.GetDepthSurface() != nullptr ? cube.GetDepthSurface() : m_Device.GetBackBufferDepthSurface();
        m_FaceTargets.mipLevel = m_Device.GetActiveMipLevel();
        m_FaceTargets.depthSlice = m_Device.GetActiveDepthSlice();
        m_FaceViewport = m_Device.GetViewport();
        return true;
    }
    // Another face of the cube bound by the group's first face. Binding the same surfaces again
    // resolves nothing and sets the same viewport and projection flip, so only the targets and
    // the viewport are set, the surfaces' pending actions taken as a binding takes them.
    void BindFace(RenderTexture& cube, int mip, int face, bool sameTargets)
    {
        if (!sameTargets)
        {
            RenderTexture::SetActive(&cube, mip, face, 0);
            return;
        }
        RenderSurfaceSetup setup = m_FaceTargets;
        setup.cubemapFace = face;
        TakePendingActions(*setup.color[0], setup.colorLoadAction[0], setup.colorStoreAction[0]);
        if (setup.depth != nullptr)
            TakePendingActions(*setup.depth, setup.depthLoadAction, setup.depthStoreAction);
        m_Device.SetRenderTargets(setup);
        m_Device.SetViewport(m_FaceViewport);
    }
    static void TakePendingActions(RenderSurfaceBase& surface, uint8_t& load, uint8_t& store)
    {
        load = surface.loadAction;
        store = surface.storeAction;
        surface.loadAction = 0;
        surface.storeAction = 0;
    }

    static uint32_t MaskedFaces(uint32_t faceMask, int faces[6])
    {
        uint32_t faceCount = 0;
        for (int face = 0; face < 6; ++face)
            if ((faceMask & (1u << face)) != 0)
                faces[faceCount++] = face;
        return faceCount;
    }

    // The faces' quads, in face order and then group after group, each as DrawFaceQuad writes it
    // at the running depth from the first one.
    bool WriteFaceQuads(DynamicVBOChunk& chunk, const int* faces, uint32_t faceCount, uint32_t groupCount, float depth, float depthStep)
    {
        DynamicVBO& vbo = m_Device.GetDynamicVBO();
        const uint32_t quads = faceCount * groupCount;
        if (!vbo.GetChunk(sizeof(ImmediateVertex), quads * 4, 0, kDynamicVBOQuads, chunk))
            return false;
        if (chunk.vertices == nullptr)
        {
            vbo.ReleaseChunk(chunk, 0, 0);
            return false;
        }
        ImmediateVertex* out = static_cast<ImmediateVertex*>(chunk.vertices);
        for (uint32_t g = 0; g < groupCount; ++g)
            for (uint32_t k = 0; k < faceCount; ++k)
            {
                for (int i = 0; i < 4; ++i)
                    WriteQuadVertex(*out++, faces[k], i, depth);
                depth -= depthStep;
            }
        vbo.ReleaseChunk(chunk, quads * 4, 0);
        return true;
    }

    GfxDevice& m_Device;
    DeviceMatricesState m_Matrices;
    bool m_BeganFrame;
    float m_Depth = kCubeFaceFirstDepth;
    DynamicVBOChunk m_AheadChunk;
    RenderSurfaceSetup m_FaceTargets;
    RectInt m_FaceViewport;
    uint32_t m_QuadsAhead = 0;
    uint32_t m_NextQuad = 0;
};

// The steps of a convolution, in the order they are drawn, for a visitor that counts the face
// groups or draws them: Blur (a chain mip from the one below), Copy (a level of one cube into the
// same mip of the other), Resample (a finished mip from the blurred chain) and Trilinear (the
// filtering switch before the resampling).
template<class Steps>
void VisitConvolution(Steps& steps, RenderTexture& a, RenderTexture& b, bool skipCopy, int firstMip, int endMip, bool finishChain)
{
    for (int m = 1; m < endMip; ++m)
    {
        RenderTexture& source = (m & 1) != 0 ? a : b;
        RenderTexture& destination = (m & 1) != 0 ? b : a;
        if (m >= firstMip)
            steps.Blur(source, destination, m);
        else if (m == firstMip - 1 && &a != &b && (m & 1) != 0 && !skipCopy)
            steps.Copy(a, b, m);
    }
    if (!finishChain)
        return;
    for (int k = 0; k < endMip; ++k)
    {
        if ((k & 1) != 0 && k >= firstMip)
            continue;
        steps.Copy(a, b, k);
    }
    steps.Trilinear(b);
    for (int k = 1; k < endMip; ++k)
        steps.Resample(b, a, k, endMip - 1);
}

struct ConvolutionGroupCounter
{
    void Blur(RenderTexture&, RenderTexture&, int) { ++groups; }
    void Copy(RenderTexture&, RenderTexture&, int) { ++groups; }
    void Resample(RenderTexture&, RenderTexture&, int, int) { ++groups; }
    void Trilinear(RenderTexture&) {}
    uint32_t groups = 0;
};

// Sets each group's values and draws its faces. A value the material already holds from an
// earlier group of this call is not written again.
class ConvolutionDrawer
{
public:
    ConvolutionDrawer(CubeFaceDrawing& drawing, Material& blur, Material& copy, uint32_t faceMask, int size)
        : m_Drawing(drawing), m_Blur(blur), m_Copy(copy), m_FaceMask(faceMask), m_Size(size)
    {
    }
    void Blur(RenderTexture& source, RenderTexture& destination, int m)
    {
        const CubeFilterPropertyNames& names = PropertyNames();
        m_Blur.SetTexture(names.mainTex, &source);
        m_Blur.SetFloat(names.texel, 1.0f / float(std::max(m_Size >> m, 1)));
        if (!m_BlurConstantsSet)
        {
            m_Blur.SetFloat(names.scale, 1.0f);
            m_Blur.SetFloat(names.radius, 3.0f);
            m_BlurConstantsSet = true;
        }
        m_Blur.SetFloat(names.level, float(m - 1));
        m_Drawing.DrawFaces(m_Blur, destination, m, m_FaceMask, true);
    }
    void Copy(RenderTexture& source, RenderTexture& destination, int mip) { DrawCopy(source, float(mip), destination, mip); }
    void Resample(RenderTexture& source, RenderTexture& destination, int mip, int lastMip)
    {
        DrawCopy(source, GetConvolutionSourceLevel(mip, lastMip, m_Size), destination, mip);
    }
    void Trilinear(RenderTexture& texture) { texture.SetFilterMode(kCubeFilterTrilinear); }

private:
    void DrawCopy(RenderTexture& source, float level, RenderTexture& destination, int mip)
    {
        if (m_CopySource != &source)
        {
            m_Copy.SetTexture(PropertyNames().mainTex, &source);
            m_CopySource = &source;
        }
        m_Copy.SetFloat(PropertyNames().level, level);
        m_Drawing.DrawFaces(m_Copy, destination, mip, m_FaceMask, true);
    }

    CubeFaceDrawing& m_Drawing;
    Material& m_Blur;
    Material& m_Copy;
    uint32_t m_FaceMask;
    int m_Size;
    bool m_BlurConstantsSet = false;
    const RenderTexture* m_CopySource = nullptr;
};
}

void CleanupCubemapFilterMaterials()
{
    for (PPtr<Material>& material : s_Materials)
    {
        if (Material* object = material.Get())
            DestroySingleObject(object);
        material = PPtr<Material>();
    }
}

void DrawCubeFaceQuad(Material& material, ShaderPassContext& context, RenderTexture& cube, int mip, int face, float depth)
{
    RenderTexture::SetActive(&cube, mip, face, 0);
    uint32_t channels = 0;
    if (SetFacePass(material, context, channels))
        DrawFaceQuad(channels, face, depth);
}

float GetConvolutionSourceLevel(int mip, int lastMip, int size)
{
    if (mip == lastMip)
        return 7.0f;
    float roughness = 0.0f;
    for (int k = 0; k < mip; ++k)
        roughness += 0.16666667f;
    const float a = std::pow(roughness, 1.9f) * 2.0f * float(size);
    if (a < 1.0f)
        return -1.0f;
    float t = 256.0f;
    while (t > a)
        t *= 0.5f;
    return std::log2(t) - 1.0f + (a - t) / t;
}

int ConvolveCubemap(RenderTexture* cubeA, RenderTexture* cubeB, bool skipCopy, uint32_t faceMask, int firstMip, int lastMip, bool finish)
{
    Material* blur = GetFilterMaterial(kCubeBlur);
    Material* copy = GetFilterMaterial(kCubeCopy);
    if (cubeA == nullptr || cubeB == nullptr || blur == nullptr || copy == nullptr)
        return -1;
    cubeA->SetFilterMode(kCubeFilterPoint);
    cubeB->SetFilterMode(kCubeFilterPoint);
    {
        const int size = cubeA->GetWidth();
        // The chain runs while the previous mip is at least 2 wide, up to the last mip.
        int endMip = 1;
        while (endMip <= lastMip && (size >> (endMip - 1)) >= 2)
            ++endMip;
        const bool reachedOnePixel = size >= 2 && (size >> (endMip - 1)) == 1;
        const bool finishChain = reachedOnePixel && finish;
        ConvolutionGroupCounter counter;
        VisitConvolution(counter, *cubeA, *cubeB, skipCopy, firstMip, endMip, finishChain);
        CubeFaceDrawing drawing;
        drawing.WriteQuadsAhead(faceMask, counter.groups);
        ConvolutionDrawer drawer(drawing, *blur, *copy, faceMask, size);
        VisitConvolution(drawer, *cubeA, *cubeB, skipCopy, firstMip, endMip, finishChain);
    }
    if ((faceMask & 32u) == 0)
        return 0;
    cubeA->SetFilterMode(kCubeFilterTrilinear);
    return 1;
}

bool BlendCubemap(Texture* cubeA, Texture* cubeB, RenderTexture* destination, float factor)
{
    Material* blend = GetFilterMaterial(kCubeBlend);
    if (blend == nullptr || destination == nullptr)
        return false;
    const CubeFilterPropertyNames& names = PropertyNames();
    blend->SetTexture(names.texA, cubeA);
    blend->SetTexture(names.texB, cubeB);
    // Written so that a NaN factor ends at 0.
    blend->SetFloat(names.value, factor > 0.0f ? std::min(factor, 1.0f) : 0.0f);
    const bool allMips = destination->GetMipMap() && !destination->GetAutoGenerateMips();
    CubeFaceDrawing drawing;
    for (int mip = 0, size = destination->GetWidth(); size > 0; ++mip, size >>= 1)
    {
        blend->SetFloat(names.level, float(mip));
        drawing.DrawFaces(*blend, *destination, mip, 63u, false);
        if (!allMips)
            break;
    }
    return true;
}
