#pragma once
// A flat, camera-facing object: a small 2D outline mesh, the size of the quad it spans and the
// height of its lower edge, the image rectangles of its texture atlas and the material that draws
// it. It holds no GPU resources: its geometry lives in a SharedBillboardData record that render
// nodes take references on and the billboard draws expand into vertices every frame.
//
// Renderers that resolve to the asset link themselves into its user list (BillboardAssetUser) and
// are told when its size changes, when it has loaded and when it is going away. Main thread only.
#include "Runtime/Graphics/Billboards/SharedBillboardData.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Objects/NamedObject.h"

class BillboardAssetUser;

// One entry of an asset's user list, owned by the user.
struct BillboardAssetUserNode
{
    BillboardAssetUserNode* previous = nullptr;
    BillboardAssetUserNode* next = nullptr;
    BillboardAssetUser* user = nullptr;
    bool linked = false;
};

class BillboardAssetUser
{
public:
    virtual ~BillboardAssetUser() = default;
    // The asset is going away: drop every pointer to it.
    virtual void OnBillboardDeleted() = 0;
    // Its size or content changed, or it has loaded.
    virtual void OnBillboardChanged() = 0;
};

class BillboardAsset : public NamedObject
{
    DECLARE_OBJECT_CLASS(BillboardAsset, NamedObject)
public:
    BillboardAsset(MemLabelIdentifier label, ObjectCreationMode mode);
    ~BillboardAsset() override;

    // Sizes 0 and no geometry or images. The material and the users stay; users are not told.
    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Tells every user the asset is gone, unlinks them and drops the shared record.
    void MainThreadCleanup() override;

    float GetWidth() const { return m_Data->width; }
    float GetHeight() const { return m_Data->height; }
    float GetBottom() const { return m_Data->bottom; }
    // A value equal to the stored one changes nothing (NaN is never equal); any other is stored
    // and every user told.
    void SetWidth(float width);
    void SetHeight(float height);
    void SetBottom(float bottom);

    int32_t GetImageCount() const { return int32_t(m_Data->imageTexCoords.size()); }
    int32_t GetVertexCount() const { return int32_t(m_Data->vertices.size()); }
    int32_t GetIndexCount() const { return int32_t(m_Data->indices.size()); }
    const Vector4f* GetImageTexCoords() const { return m_Data->imageTexCoords.data(); }
    const Vector2f* GetVertices() const { return m_Data->vertices.data(); }
    const uint16_t* GetIndices() const { return m_Data->indices.data(); }
    // Copies replace the arrays; users are not told. A negative count empties the array.
    void SetImageTexCoords(const Vector4f* coords, int32_t count);
    void SetVertices(const Vector2f* vertices, int32_t count);
    void SetIndices(const uint16_t* indices, int32_t count);

    MaterialReference GetMaterial() const { return m_Material; }
    void SetMaterial(MaterialReference material);

    // Centre (0, bottom + height / 2, 0), extent (width / 2, height / 2, width / 2).
    AABB GetBounds() const;
    // The record with one more reference for the caller, who releases it.
    SharedBillboardData* AcquireSharedBillboardData() const { return m_Data->Retain(); }
    const SharedBillboardData& GetSharedBillboardData() const { return *m_Data; }
    // Whether the geometry can be drawn (see SharedBillboardData::IsDrawable).
    bool IsDrawable() const { return m_Data != nullptr && m_Data->drawable != 0; }

    // The user list, in link order: appends at the tail; unlinks a node linked here.
    void AddUser(BillboardAssetUserNode& node);
    void RemoveUser(BillboardAssetUserNode& node);
    const BillboardAssetUserNode* GetFirstUser() const { return m_Users; }

private:
    SharedBillboardData& Writable() { return MakeUniqueBillboardData(m_Data); }
    void SetSize(float SharedBillboardData::*field, float value);
    void NotifyUsersChanged();
    template<class TransferFunction>
    void ConvertRotatedImages(TransferFunction& transfer);

    SharedBillboardData* m_Data;
    MaterialReference m_Material;
    BillboardAssetUserNode* m_Users = nullptr;
};
