#pragma once
// The FileError code that a system error number stands for.
#include <cerrno>
#include "Runtime/Files/FileSystemTypes.h"

inline FileError FileErrorFromErrno(int error)
{
    switch (error)
    {
        case 0: return kFileErrorNone;
        case ENOENT: return kFileErrorNotFound;
        case EPERM:
        case EACCES: return kFileErrorAccessDenied;
        case EXDEV: return kFileErrorOtherDevice;
        default: return kFileErrorFailure;
    }
}
