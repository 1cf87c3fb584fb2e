#pragma once
// Opening a library file without letting a damaged copy kill the process. The system loader maps
// each loadable segment straight from the file; when the file is shorter than its own headers say
// (an interrupted copy, a full disk), the pages past its end fault with SIGBUS as soon as the
// loader touches them, before anyone can report what went wrong. So the headers are checked
// against the file's size first.
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

// The reason the file must not be given to the loader, or null when it may be. Files that are no
// 64-bit little-endian ELF object, or that cannot be opened, are left to the loader, which reads
// their headers without mapping anything and refuses them with its own message. A name without a
// slash is searched for by the loader among the system's libraries and is not checked.
const char* FindLibraryFileDefect(const char* path);
// The same check of a file already open (opened non-blocking), so that whoever loads it next can
// be handed this very file.
const char* FindLibraryDescriptorDefect(int fd);

// The same check over the bytes of a file of fileSize bytes, read through `read` (which answers
// false unless it delivered exactly `size` bytes from `offset`).
typedef bool (*LibraryBytesReader)(void* context, void* out, uint64_t size, uint64_t offset);
const char* FindLibraryImageDefect(LibraryBytesReader read, void* context, uint64_t fileSize);

// dlopen once the file passed the check. Null when the check or the loader refused the file; the
// reason then goes to `error` when one is given (the loader's text, or the check's).
// The file could still change between the check and the load; data folders are not expected to
// change under a running player, so that window is accepted.
void* OpenCheckedLibraryFile(const char* path, int flags, core::string* error = nullptr);
