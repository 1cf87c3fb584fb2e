#pragma once
// The process-wide FreeType library: created on the engine's memory manager (label "Font") when
// the Font class starts and released when it stops, with the shared bitmap that non-grey glyphs
// are converted into. Main thread only: FreeType's state here is not locked.
#include <cstddef>

struct FT_LibraryRec_;
struct FT_Bitmap_;

// Creates a FreeType library whose memory record and blocks come from label "Font" and adds the
// default modules. Answers 0 or FreeType's error code (out of memory when the record cannot be
// allocated, after logging so).
int CreateFreeTypeLibrary(FT_LibraryRec_** library);
// Destroys the library and frees its memory record; a null library is ignored.
void ReleaseFreeTypeLibrary(FT_LibraryRec_* library);

// The Font class's init and clean-up callbacks: the name lists, the library, the stored-name
// conversion of "CharacterInfo". Starting twice keeps the first library.
void InitializeFontEngine();
void CleanupFontEngine();

// Null before start-up, after clean-up and when the library could not be created.
FT_LibraryRec_* GetFreeTypeLibrary();
// The conversion bitmap, made on first use.
FT_Bitmap_& GetFreeTypeConversionBitmap();

// Test seam: while set, the memory record and every FreeType block are refused, as an exhausted
// allocator would.
void SetFreeTypeAllocationsFailForTests(bool fail);
