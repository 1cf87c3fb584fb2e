// Reading a live object's data again from its file.
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/SerializedFile.h"

bool PersistentManager::ReloadFromDisk(Object* object)
{
    Mutex::AutoLock streamLock(m_StreamLock);
    InstanceID id = object->GetInstanceID();
    FileObjectIdentifier identifier;
    if (!m_Remapper->InstanceIdToIdentifier(id, identifier))
    {
        ErrorStringObject("Trying to reload asset from disk that is not stored on disk", id);
        return false;
    }
    SerializedFile* file = GetAvailableFile(identifier.serializedFileIndex, identifier.localIdentifierInFile);
    if (file == nullptr)
    {
        ErrorStringObject("Trying to reload asset but can't find object on disk", id);
        return false;
    }
    int32_t previousReading = m_ReadingFileIndex;
    m_ReadingFileIndex = identifier.serializedFileIndex;
    const TypeTree* storedType = nullptr;
    bool safeRead = false;
    // A failed read was logged by the reader; the object keeps the values it was made with.
    [[maybe_unused]] bool read = file->ReadObject(identifier.localIdentifierInFile, 1, true, &storedType, &safeRead, *object);
    object->AwakeFromLoadThreaded();
    m_ReadingFileIndex = previousReading;
    object->AwakeFromLoad(kDidLoadFromDisk);
    // What the data referred to and was only preallocated is read and awakened before returning.
    LoadAndIntegrateAll();
    return true;
}
