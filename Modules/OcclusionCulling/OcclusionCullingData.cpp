/*
 * Owns the visibility database loaded from a baked asset, together with the table that places each
 * scene in it. Reading, SetPVSData, main-thread clean-up and the destructor all go through
 * ReplaceDatabase, which releases the old block before loading another. Writing copies the bytes
 * back out of the loaded database. The scene lookup and the renderer count work from the table,
 * and the count is also limited by what the database holds.
 */
#include "Modules/OcclusionCulling/OcclusionCullingData.h"
#include "Modules/OcclusionCulling/OcclusionCullingBackEnd.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/OcclusionCullingHooks.h"
#include "Runtime/Graphics/RendererScene.h"
#include <type_traits>
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Transfer/Transfer.h"

IMPLEMENT_OBJECT_CLASS(OcclusionCullingData, {.persistentTypeID = 363})

OcclusionCullingData::OcclusionCullingData(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_Scenes(kMemDefault) {}

// An asset deleted without its main-thread clean-up (a threaded load that is never integrated, a
// tool's objects) still holds its database.
OcclusionCullingData::~OcclusionCullingData() { ReplaceDatabase(nullptr, 0); }

void OcclusionCullingData::MainThreadCleanup()
{
    // Leaves the handle null, so the destructor's later call finds nothing to release.
    ReplaceDatabase(nullptr, 0);
    Super::MainThreadCleanup();
}

// A count of zero only releases. If the interface is not published, new bytes are dropped and the
// asset is left without a database.
void OcclusionCullingData::ReplaceDatabase(const uint8_t* bytes, size_t count)
{
    OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    if (m_Database != nullptr)
    {
        RendererScene* scene = GetRendererScenePtr();
        // The scene has to hear of the change before the unload, while the block it is bound to
        // still exists. A scene bound to another database is left alone.
        if (scene != nullptr && scene->GetOcclusionData() == m_Database)
            scene->FlagOcclusionDataChanged();
        // The database belongs to the runtime, which can release it without the published
        // interface (after the module's clean-up).
        if (occlusion != nullptr)
            occlusion->UnloadPVSDatabase(m_Database);
        else
            pvs::Database::Unload(const_cast<pvs::Database*>(ToRuntime(m_Database)));
        m_Database = nullptr;
    }
    if (count != 0 && occlusion != nullptr)
        m_Database = occlusion->LoadPVSDatabase(bytes, count);
}

void OcclusionCullingData::SetPVSData(const uint8_t* bytes, size_t count) { ReplaceDatabase(bytes, count); }

// The result points into m_Scenes, so replacing the table with SetScenes or a new read can leave
// it dangling.
const OcclusionScene* OcclusionCullingData::FindScene(const GUID& scene) const
{
    for (const OcclusionScene& entry : m_Scenes)
    {
        if (entry.scene.data[0] == scene.data[0] && entry.scene.data[1] == scene.data[1] && entry.scene.data[2] == scene.data[2] &&
            entry.scene.data[3] == scene.data[3])
            return &entry;
    }
    return nullptr;
}

uint32_t OcclusionCullingData::GetStaticRendererCount(bool reportRefusedEntries) const
{
    uint64_t total = 0;
    bool refused = false;
    for (const OcclusionScene& entry : m_Scenes)
    {
        // A negative portal field also excludes the entry's renderers. The scan goes on, so one
        // error covers all refused entries.
        if (entry.indexRenderers < 0 || entry.sizeRenderers < 0 || entry.indexPortals < 0 || entry.sizePortals < 0)
        {
            refused = true;
            continue;
        }
        total += uint64_t(entry.sizeRenderers);
    }
    if (refused && reportRefusedEntries)
        ErrorStringObject("Occlusion culling data has a scene entry with a negative index or size; that entry is ignored.", GetInstanceID());
    OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    if (occlusion != nullptr && m_Database != nullptr)
    {
        // Entries of 300 and 200 renderers against a database of 450 static objects give 450; with
        // no database loaded they give 500.
        const uint64_t objects = uint64_t(occlusion->GetStaticObjectCount(m_Database));
        total = total < objects ? total : objects;
    }
    // Matters when no database has capped the sum: three entries of 0x7FFFFFFF add up to
    // 0x17FFFFFFD, which a bare cast would cut to 0x7FFFFFFD.
    return total > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(total);
}

template<class TransferFunction>
void OcclusionCullingData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The bytes live only in the database, whose memory image they are.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if constexpr (TransferFunction::kIsWriting)
    {
        OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
        if (m_Database != nullptr && occlusion != nullptr)
        {
            const uint8_t* image = reinterpret_cast<const uint8_t*>(m_Database);
            bytes.assign(image, image + occlusion->GetPVSDatabaseSize(m_Database));
        }
    }
    transfer.Transfer(bytes, "m_PVSData");
    if constexpr (TransferFunction::kIsReading)
    {
        // When a SafeBinaryRead source has no such property, the current database is kept. A
        // stored but empty array does replace it, which releases the database.
        bool stored = true;
        if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
            stored = transfer.DidReadLastProperty();
        if (stored)
            ReplaceDatabase(bytes.data(), bytes.size());
    }
    transfer.Transfer(m_Scenes, "m_Scenes");
}

IMPLEMENT_TRANSFERS(OcclusionCullingData)
