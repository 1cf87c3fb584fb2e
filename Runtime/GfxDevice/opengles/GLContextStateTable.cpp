/*
 * Keeps one record per GL context, holding a framebuffer manager and a default vertex array, and
 * tracks which record is current and which is the master. Select is the way in: it tells the
 * wrapper the context, finds or creates the record, makes it current and resets the wrapper. The
 * getters for default objects then read that current record. Remove (for the current key), Clear
 * and ResetAll drop the current pointer, so Select has to run again before the getters return a
 * context's own objects.
 */
#include <map>
#include "Runtime/GfxDevice/opengles/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/GLFunctionsGLES.h"
#include "Runtime/GfxDevice/opengles/GLLoader.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESHooks.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/GraphicsCaps.h"

struct GLContextStateEntries
{
    std::map<uint64_t, GLContextState*> records;
};

namespace
{
bool HasVertexArrays()
{
    return GetGraphicsCapsForGLES(nullptr).gl.vertexArrayObjects;
}

GLContextState* CreateContextState(uint64_t key, GLFunctionsGLES& api)
{
    GLContextState* state = TOVAN_NEW(GLContextState, kMemGfxDevice)();
    state->key = key;
    state->api = &api;
    // The key and the api are set before this, because the manager's constructor is handed the
    // state.
    state->manager = TOVAN_NEW(FramebufferManagerGLES, kMemGfxDevice)(api, *state);
    state->defaultVertexArray = HasVertexArrays() ? api.GenVertexArray() : VertexArrayHandleGLES{0, kAnyContext};
    return state;
}

void DestroyContextState(GLContextState* state)
{
    if (HasVertexArrays() && state->defaultVertexArray.name != 0 && state->api->gl.glDeleteVertexArrays != nullptr)
        state->api->DeleteVertexArray(state->defaultVertexArray);
    // The cache is dropped while both the manager and the state it was built with still exist.
    state->manager->DropCache();
    TOVAN_DELETE(state->manager, kMemGfxDevice);
    TOVAN_DELETE(state, kMemGfxDevice);
}
}

GLContextStateTable::GLContextStateTable()
    : m_Entries(TOVAN_NEW(GLContextStateEntries, kMemGfxDevice)()), m_CurrentKey(NoContextMarker), m_MasterKey(NoContextMarker)
{
}

GLContextStateTable::~GLContextStateTable()
{
    // Clear walks m_Entries, so it has to run before the entries are deleted.
    Clear();
    TOVAN_DELETE(m_Entries, kMemGfxDevice);
}

GLContextState& GLContextStateTable::Select(GLFunctionsGLES& api, GfxDeviceGLES& device, uint64_t key)
{
    if (key == kMasterKey)
    {
        (void)api.SetContext(GetCurrentContextGLES());
        // Once the master's record was removed there is none to return to: a record is made
        // for the current context below and becomes the master.
        if (!m_Entries->records.empty() && m_Master != nullptr)
        {
            m_CurrentKey = m_MasterKey;
            SetCurrent(m_Master);
            api.Reset(device);
            return *m_Current;
        }
    }
    else
        (void)api.SetContext(key);

    // A null current record forces the lookup even when the keys are equal, as for key 0 after
    // ResetAll.
    if (key != m_CurrentKey || m_Current == nullptr)
    {
        GLContextState*& record = m_Entries->records[key];
        if (record == nullptr)
        {
            // The lookup above has already inserted the empty slot, so a size of 1 means that the
            // table was empty before this call.
            const bool first = m_Entries->records.size() == 1 || m_Master == nullptr;
            record = CreateContextState(key == kMasterKey ? GetCurrentContextGLES() : key, api);
            if (first)
            {
                m_MasterKey = key;
                m_Master = record;
            }
        }
        m_CurrentKey = key;
        SetCurrent(record);
    }
    api.Reset(device);
    return *m_Current;
}

void GLContextStateTable::SetCurrent(GLContextState* state)
{
    m_Current = state;
    m_CurrentManager = state != nullptr ? state->manager : nullptr;
}

VertexArrayHandleGLES GLContextStateTable::GetDefaultVertexArray()
{
    if (m_Current == nullptr)
        return VertexArrayHandleGLES{0, kAnyContext};
    VertexArrayHandleGLES& handle = m_Current->defaultVertexArray;
    // A handle that the api no longer accepts as a vertex array is replaced. Since handle is a
    // reference, the new one stays in the record for later calls.
    if (HasVertexArrays() && m_Current->api != nullptr && !m_Current->api->IsVertexArray(handle))
        handle = m_Current->api->GenVertexArray();
    return handle;
}

FramebufferHandleGLES GLContextStateTable::GetDefaultFramebuffer()
{
    if (m_Current == nullptr)
        return FramebufferHandleGLES{0, GetCurrentContextGLES()};
    return m_Current->manager->GetDefaultFramebuffer();
}

void GLContextStateTable::ResetAll()
{
    for (auto& entry : m_Entries->records)
    {
        entry.second->manager->ResetCache();
        entry.second->api->BindVertexArray(entry.second->defaultVertexArray);
    }
    m_CurrentKey = 0;
    SetCurrent(nullptr);
}

void GLContextStateTable::ForgetSurface(RenderSurfaceBase* surface)
{
    for (auto& entry : m_Entries->records)
    {
        // The current record is passed over, so its manager is not told about the surface here.
        if (entry.second != m_Current)
            entry.second->manager->ForgetSurface(surface);
    }
}

void GLContextStateTable::Remove(uint64_t key)
{
    auto found = m_Entries->records.find(key);
    if (found == m_Entries->records.end())
        return;
    // Both pointers are cleared before the record is destroyed, so neither is left dangling. With
    // no master, the next record that Select creates takes that role; selecting an existing one
    // does not promote it.
    if (found->second == m_Current)
    {
        SetCurrent(nullptr);
        m_CurrentKey = NoContextMarker;
    }
    if (found->second == m_Master)
    {
        m_Master = nullptr;
        m_MasterKey = NoContextMarker;
    }
    DestroyContextState(found->second);
    m_Entries->records.erase(found);
}

void GLContextStateTable::Clear()
{
    for (auto& entry : m_Entries->records)
        DestroyContextState(entry.second);
    m_Entries->records.clear();
    SetCurrent(nullptr);
    m_Master = nullptr;
    m_CurrentKey = NoContextMarker;
    m_MasterKey = NoContextMarker;
}

int32_t GLContextStateTable::Count() const
{
    return int32_t(m_Entries->records.size());
}
