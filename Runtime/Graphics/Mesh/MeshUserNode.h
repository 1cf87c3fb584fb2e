#pragma once
// A node that an object using a mesh owns and links into the mesh's user list (Mesh::AddUser). The
// list is circular with the mesh's head as sentinel; messages reach users in joining order.
// Main thread only.
class Object;

struct MeshUserNode
{
    MeshUserNode* previous = nullptr;
    MeshUserNode* next = nullptr;
    Object* user = nullptr;

    bool IsLinked() const { return next != nullptr; }
    void Unlink();
};
