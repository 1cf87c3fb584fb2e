#pragma once
// A component that projects a material onto every renderer inside its frustum, like a slide
// projector or a decal: each receiver is drawn once more with every pass of the material, with
// built-in matrices that map its vertices into the projector's space. While active and enabled,
// the projector sits in the render manager's projector list under its material's render queue;
// a render-node preparation with projectors turns each visible one that has receivers into one
// projector node after the renderer nodes.
//
// Threads: settings, registration and node fills on the main thread; drawing on the thread that
// runs the render loop, from the node's own data.
#include <cstdint>
#include "Runtime/Graphics/BitField.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class Material;
class RenderNodeQueue;
class SharedMaterialData;
struct PageBlock;
struct ShaderPassContext;

// The render-queue key a material gives a projector: its actual queue with the default geometry
// queue 2000 moved to 2501 (after the opaque objects), and 2501 without a material.
int32_t GetProjectorRenderQueue(const Material* material);

class Projector : public Behaviour
{
    DECLARE_OBJECT_CLASS(Projector, Behaviour)
public:
    Projector(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Projector() override;

    void Reset() override;
    void CheckConsistency() override;

    float GetNearClipPlane() const { return m_NearClipPlane; }
    float GetFarClipPlane() const { return m_FarClipPlane; }
    float GetFieldOfView() const { return m_FieldOfView; }
    float GetAspectRatio() const { return m_AspectRatio; }
    bool GetOrthographic() const { return m_Orthographic; }
    float GetOrthographicSize() const { return m_OrthographicSize; }
    uint32_t GetIgnoreLayers() const { return m_IgnoreLayers.m_Bits; }
    const PPtr<Material>& GetMaterial() const { return m_Material; }
    // The float and orthographic setters check consistency right after storing the value.
    void SetNearClipPlane(float value);
    void SetFarClipPlane(float value);
    void SetFieldOfView(float value);
    void SetAspectRatio(float value);
    void SetOrthographic(bool value);
    void SetOrthographicSize(float value);
    void SetIgnoreLayers(uint32_t mask) { m_IgnoreLayers.m_Bits = mask; }
    // Only the reference: the list key changes when the projector is added to its manager again.
    void SetMaterial(const PPtr<Material>& material) { m_Material = material; }

    // P: the orthographic box or the perspective frustum of the settings.
    Matrix4x4f CalculateProjection() const;

    // A projector node for the current camera at `nodeIndex`, with its data in the page block;
    // false (nothing written) without a material, a camera that sees it or any receiver.
    static bool FillRenderNode(int32_t renderQueue, uint32_t nodeIndex, Projector* projector, RenderNodeQueue& queue, PageBlock& pageBlock);
    // Draws every receiver with every pass of the node's material on the calling thread's device.
    static void RenderNodeDraw(const RenderNodeQueue& queue, uint32_t nodeIndex, ShaderPassContext& context);
    // Releases the node's shared-material reference.
    static void RenderNodeCleanup(RenderNodeQueue& queue, uint32_t nodeIndex);

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    float m_NearClipPlane;
    float m_FarClipPlane;
    float m_FieldOfView;
    float m_AspectRatio;
    bool m_Orthographic;
    float m_OrthographicSize;
    BitField m_IgnoreLayers;
    PPtr<Material> m_Material;
};

// The data of a projector node (the node's custom data), in the queue's pages.
struct ProjectorRenderData
{
    SharedMaterialData* sharedMaterialData;
    Matrix4x4f projectorMatrix;
    Matrix4x4f distanceMatrix;
    Matrix4x4f clipMatrix;
    Matrix4x4f cullingMatrix;
    Material* material;
    int32_t subShaderIndex;
    int32_t passCount;
    int32_t receiverCount;
    const int32_t* receivers;
};

// The four matrices of a projector with projection P, far and near planes and world-to-local W.
void CalculateProjectorMatrices(const Matrix4x4f& projection, float nearPlane, float farPlane, const Matrix4x4f& worldToLocal, ProjectorRenderData& out);

// Applies pass `pass` of the node's material and answers the application's result (-1: skipped).
typedef int32_t (*ProjectorPassApplier)(const ProjectorRenderData& data, int32_t pass, ShaderPassContext& context);
// Per receiver: the projector matrices times its world matrix, its world matrix on the device, then
// per pass every material slot whose shader does not ignore projectors. The device's view and
// world matrices are restored afterwards.
void DrawProjectorReceivers(const RenderNodeQueue& queue, const ProjectorRenderData& data, ShaderPassContext& context, ProjectorPassApplier applyPass);
