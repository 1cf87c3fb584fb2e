#pragma once
// The pieces the data-folder builder writes files with, shared by its scene writers.
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Files/FileEntryData.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/SerializedFileWriter.h"

class GameObject;
class Transform;

namespace databuilder
{
// One file being written: its objects carry the instance ids the persistent manager maps to
// (this file, local identifier), so references between them are written file-relative.
class FileUnderConstruction final
{
public:
    explicit FileUnderConstruction(const std::string& path) : m_Path(path)
    {
        // The file is written anew: a reference to an object not yet added would otherwise be
        // looked for in the earlier build's file, and read from it.
        FileEntryData previous(path.c_str());
        if (previous.Exists() && !previous.IsDirectory())
            previous.Delete(false);
        m_FileIndex = GetPersistentManager().FindFileIndex(path.c_str(), true);
    }
    ~FileUnderConstruction()
    {
        for (const Entry& entry : m_Objects)
            DeleteUnregisteredObject(entry.object);
    }

    // Identifiers up to this one stay free for AddAt: the global managers' file keeps every
    // manager slot's place, also for managers this program does not know and leaves out.
    void ReserveIdentifiersUpTo(int64_t localIdentifier) { m_Reserved = localIdentifier; }
    // At the identifier after the highest one used or reserved so far.
    Object* Add(const RTTI* type)
    {
        int64_t highest = m_Reserved;
        for (const Entry& entry : m_Objects)
            highest = entry.localIdentifier > highest ? entry.localIdentifier : highest;
        return AddAt(type, highest + 1);
    }
    Object* AddAt(const RTTI* type, int64_t localIdentifier)
    {
        InstanceID id = GetPersistentManager().GetOrCreateInstanceID(m_FileIndex, localIdentifier);
        Object* object = Object::Produce(type, type, id, kMemBaseObject, kCreateObjectFromNonMainThread);
        if (object != nullptr)
            m_Objects.push_back({localIdentifier, object, 0, nullptr});
        return object;
    }
    template<class T> T* Add() { return static_cast<T*>(Add(T::GetTypeStatic())); }
    // The first object of exactly that class, null when none.
    Object* Find(const RTTI* type) const
    {
        for (const Entry& entry : m_Objects)
            if (type != nullptr && entry.object->GetType() == type)
                return entry.object;
        return nullptr;
    }
    // Every object of exactly that class, in the order they were added.
    std::vector<Object*> FindAll(const RTTI* type) const
    {
        std::vector<Object*> found;
        for (const Entry& entry : m_Objects)
            if (type != nullptr && entry.object->GetType() == type)
                found.push_back(entry.object);
        return found;
    }
    // The first object of exactly that class with that name, null when none.
    Object* FindNamed(const RTTI* type, const char* name) const
    {
        for (const Entry& entry : m_Objects)
            if (type != nullptr && entry.object->GetType() == type && strcmp(entry.object->GetName(), name) == 0)
                return entry.object;
        return nullptr;
    }

    // The behaviour's script data, written from a native record of its fields (which must live
    // until the file is written): the builder runs no scripts. The script, at that identifier of
    // this file, is bound to the behaviour before its data is read.
    void SetScriptData(Object& behaviour, int64_t scriptLocalIdentifier, SerializedTrailingFields& fields)
    {
        for (Entry& entry : m_Objects)
            if (entry.object == &behaviour)
            {
                entry.scriptLocalIdentifier = scriptLocalIdentifier;
                entry.scriptData = &fields;
            }
    }

    bool Write()
    {
        SerializedFileWriter writer;
        PersistentManager& manager = GetPersistentManager();
        manager.SetActiveFileIndex(1, m_FileIndex);
        // References to the other files of the data folder name them in this file's externals.
        manager.SetWritingFileWriter(&writer);
        for (const Entry& entry : m_Objects)
        {
            const int16_t scriptType = entry.scriptData != nullptr ? writer.AddScriptType(0, entry.scriptLocalIdentifier) : int16_t(-1);
            writer.AddObject(entry.localIdentifier, *entry.object, scriptType, 0, entry.scriptData);
        }
        manager.SetWritingFileWriter(nullptr);
        manager.ClearActiveFileIndex(1);
        return writer.WriteToFile(m_Path.c_str());
    }

private:
    int64_t m_Reserved = 0;
    std::string m_Path;
    int32_t m_FileIndex;
    struct Entry
    {
        int64_t localIdentifier;
        Object* object;
        int64_t scriptLocalIdentifier = 0;
        SerializedTrailingFields* scriptData = nullptr;
    };
    std::vector<Entry> m_Objects;
};

GameObject* AddGameObject(FileUnderConstruction& file, const std::string& name, Transform* parent, const std::vector<std::string>& extras);

// Stores the game object active, as a game stores the objects that take part (scripts run, cameras
// and renderers are registered once loaded). The flag is copied from a live active object:
// activating an object that is only being written would run activation passes over it.
void MarkStoredActive(GameObject& go);
}
