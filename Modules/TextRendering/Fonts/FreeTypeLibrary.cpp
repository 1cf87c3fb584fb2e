/*
 * Creates FreeType libraries that allocate through the engine's font memory label, keeps one as
 * the shared instance and owns the bitmap used for conversions. CreateFreeTypeLibrary pairs each
 * library with its memory record in s_LibraryMemories, and ReleaseFreeTypeLibrary looks the pair
 * up to free the record. GetFreeTypeLibrary answers null until InitializeFontEngine has run;
 * CleanupFontEngine undoes that, after which start-up can run again.
 */
#include "Modules/TextRendering/Fonts/FreeTypeLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_MODULE_H
#include "Modules/TextRendering/Fonts/FontNames.h"
#include "Modules/TextRendering/Fonts/OSFontRegistry.h"
#include <utility>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Transfer/NameConversionRegistry.h"

namespace
{
FT_Library s_Library = nullptr;
bool s_LibraryInitialized = false;
FT_Bitmap s_ConversionBitmap;
bool s_ConversionBitmapCreated = false;
bool s_AllocationsFail = false;
// The memory record of each library made here: FreeType does not free it with the library.
typedef dynamic_array<std::pair<FT_Library, FT_Memory>> LibraryMemoryList;
// Made with the first library and deleted with the last, so it is null while there is none.
LibraryMemoryList* s_LibraryMemories = nullptr;

void* AllocateBlock(size_t size)
{
    return s_AllocationsFail ? nullptr : TOVAN_MALLOC_ALIGNED(kMemFont, size, 16);
}

void* FreeTypeAllocate(FT_Memory, long size)
{
    return size > 0 ? AllocateBlock(size_t(size)) : nullptr;
}

void FreeTypeFree(FT_Memory, void* block)
{
    if (block != nullptr)
        TOVAN_FREE(kMemFont, block);
}

void* FreeTypeReallocate(FT_Memory, long, long newSize, void* block)
{
    // Null leaves the old block as it was, which is what FreeType expects of a failed
    // reallocation.
    if (s_AllocationsFail)
        return nullptr;
    return TOVAN_REALLOC_ALIGNED(kMemFont, block, size_t(newSize), 16);
}
} // namespace

int CreateFreeTypeLibrary(FT_LibraryRec_** library)
{
    *library = nullptr;
    FT_Memory memory = static_cast<FT_Memory>(AllocateBlock(sizeof(FT_MemoryRec_)));
    if (memory == nullptr)
    {
        ErrorString("FT_Init_FreeType: cannot allocate memory manager");
        return FT_Err_Out_Of_Memory;
    }
    memory->user = nullptr;
    memory->alloc = FreeTypeAllocate;
    memory->free = FreeTypeFree;
    memory->realloc = FreeTypeReallocate;
    const FT_Error error = FT_New_Library(memory, library);
    if (error != 0)
    {
        // The record is not in s_LibraryMemories yet, so nothing else would free it.
        TOVAN_FREE(kMemFont, memory);
        *library = nullptr;
        return error;
    }
    // FT_New_Library registers no modules; without these the library has no driver to open a font
    // with.
    FT_Add_Default_Modules(*library);
    if (s_LibraryMemories == nullptr)
        s_LibraryMemories = TOVAN_NEW(LibraryMemoryList, kMemFont)(kMemFont);
    s_LibraryMemories->push_back({*library, memory});
    return 0;
}

void ReleaseFreeTypeLibrary(FT_LibraryRec_* library)
{
    if (library == nullptr)
        return;
    // The library frees its own blocks through the memory record, so the record may go only
    // afterwards.
    FT_Done_Library(library);
    if (s_LibraryMemories == nullptr)
        return;
    for (size_t i = 0; i < s_LibraryMemories->size(); ++i)
    {
        if ((*s_LibraryMemories)[i].first == library)
        {
            TOVAN_FREE(kMemFont, (*s_LibraryMemories)[i].second);
            s_LibraryMemories->erase(s_LibraryMemories->begin() + i);
            break;
        }
    }
    if (s_LibraryMemories->empty())
    {
        TOVAN_DELETE(s_LibraryMemories, kMemFont);
        s_LibraryMemories = nullptr;
    }
}

void InitializeFontEngine()
{
    if (s_LibraryInitialized)
        return;
    CreateFontNameLists();
    if (CreateFreeTypeLibrary(&s_Library) != 0)
        ErrorString("Could not initialize FreeType");
    // Set even when the library could not be created: a second start does not try again, and
    // CleanupFontEngine still destroys the name lists.
    s_LibraryInitialized = true;
    RegisterAllowNameConversion("CharacterInfo", "width", "advance");
}

void CleanupFontEngine()
{
    if (s_ConversionBitmapCreated)
    {
        // The pixels are freed through the library's allocator, so this has to come before the
        // library is released.
        FT_Bitmap_Done(s_Library, &s_ConversionBitmap);
        s_ConversionBitmapCreated = false;
    }
    if (s_LibraryInitialized)
    {
        DestroyOSFontMap();
        ReleaseFreeTypeLibrary(s_Library);
        s_Library = nullptr;
        s_LibraryInitialized = false;
        DestroyFontNameLists();
    }
}

FT_LibraryRec_* GetFreeTypeLibrary()
{
    return s_Library;
}

FT_Bitmap_& GetFreeTypeConversionBitmap()
{
    if (!s_ConversionBitmapCreated)
    {
        // This only sets the record to an empty bitmap and allocates nothing, so it needs no
        // library.
        FT_Bitmap_Init(&s_ConversionBitmap);
        s_ConversionBitmapCreated = true;
    }
    return s_ConversionBitmap;
}

void SetFreeTypeAllocationsFailForTests(bool fail)
{
    s_AllocationsFail = fail;
}
