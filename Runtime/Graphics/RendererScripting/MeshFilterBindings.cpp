// Script calls of MeshFilter and MeshRenderer: the filter's shared mesh and its own copy, and the
// renderer's additional vertex streams. A null or destroyed receiver raises a
// NullReferenceException with an empty message.
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/RendererScripting/RendererScriptingWiring.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
// Connects the mesh properties of scripts to the native mesh filter and mesh renderer. Each call
// turns its wrapper into a component of the requested type, raising if that fails, and forwards to
// one method of it. Shared meshes travel as instance ids in both directions, while the filter's
// own mesh and the vertex streams travel as object pointers that are wrapped again on the way out.
template<class T>
T& MeshComponentReceiver(ScriptingObjectPtr self)
{
    Object* object = GetEngineObjectFromScriptingObject(self);
    // The type test has to come before the cast below, which checks nothing itself.
    if (object == nullptr || !object->Is<T>())
        RaiseNullException();
    return static_cast<T&>(*object);
}

// The mesh behind a script argument; null for null, destroyed or other kinds.
Mesh* MeshArgument(ScriptingObjectPtr mesh)
{
    Object* object = GetEngineObjectFromScriptingObject(mesh);
    return object != nullptr && object->Is<Mesh>() ? static_cast<Mesh*>(object) : nullptr;
}

ScriptingObjectPtr MeshFilter_get_sharedMesh(ScriptingObjectPtr self)
{
    return InstanceIDToScriptingObject(MeshComponentReceiver<MeshFilter>(self).GetMeshPPtr().GetInstanceID());
}

// Only the id is handed over, so unlike the setters that use MeshArgument, this one does not test
// that the object is a mesh.
void MeshFilter_set_sharedMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    MeshComponentReceiver<MeshFilter>(self).SetSharedMesh(GetInstanceIDFromScriptingObject(mesh));
}

// Asks for the instantiated mesh, so a read can make the filter hold its own copy; sharedMesh is
// the getter that only reports the reference.
ScriptingObjectPtr MeshFilter_get_mesh(ScriptingObjectPtr self)
{
    return GetScriptingWrapper(MeshComponentReceiver<MeshFilter>(self).GetInstantiatedMesh());
}

// An argument that is not a live mesh reaches the filter as null, without an exception.
void MeshFilter_set_mesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    MeshComponentReceiver<MeshFilter>(self).SetInstantiatedMesh(MeshArgument(mesh));
}

ScriptingObjectPtr MeshRenderer_get_additionalVertexStreams(ScriptingObjectPtr self)
{
    return GetScriptingWrapper(MeshComponentReceiver<MeshRenderer>(self).GetAdditionalVertexStreams());
}

void MeshRenderer_set_additionalVertexStreams(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    MeshComponentReceiver<MeshRenderer>(self).SetAdditionalVertexStreams(MeshArgument(mesh));
}

// The null pair ends the table, so new calls go above it.
const InternalCallEntry kMeshFilterCalls[] = {
    {"TovanEngine.MeshFilter::get_sharedMesh", reinterpret_cast<const void*>(MeshFilter_get_sharedMesh)},
    {"TovanEngine.MeshFilter::set_sharedMesh", reinterpret_cast<const void*>(MeshFilter_set_sharedMesh)},
    {"TovanEngine.MeshFilter::get_mesh", reinterpret_cast<const void*>(MeshFilter_get_mesh)},
    {"TovanEngine.MeshFilter::set_mesh", reinterpret_cast<const void*>(MeshFilter_set_mesh)},
    {"TovanEngine.MeshRenderer::get_additionalVertexStreams", reinterpret_cast<const void*>(MeshRenderer_get_additionalVertexStreams)},
    {"TovanEngine.MeshRenderer::set_additionalVertexStreams", reinterpret_cast<const void*>(MeshRenderer_set_additionalVertexStreams)},
    {nullptr, nullptr},
};
}

void RegisterMeshFilterBindings()
{
    RegisterInternalCallBlock(kMeshFilterCalls);
}
