#include "Runtime/Files/ArchiveFileSystem.h"
#include <atomic>
#include "Runtime/Core/Logging/LogAssert.h"

static std::atomic<ArchiveFileSystemFactory> s_ArchiveFactory{nullptr};

void SetArchiveFileSystemFactory(ArchiveFileSystemFactory factory)
{
    s_ArchiveFactory.store(factory);
}

ArchiveFileSystem* CreateArchiveFileSystem(const char* root, MemLabelIdentifier label)
{
    ArchiveFileSystemFactory factory = s_ArchiveFactory.load();
    FAIL_RETURN_VALUE_IF(factory == nullptr, nullptr, "No archive file-system handler is available to serve '%s'", root);
    return factory(root, label);
}
