#pragma once
// The text module's lifecycle entries and its script-call registration.

// After engine initialisation: publishes the text-rendering interface, installs the frame hook
// that ages the text mesh cache and the flush after single-mode scene loads.
void InitializeTextRenderingModule();
// At engine clean-up: unpublishes and frees the interface, then flushes the cache.
void CleanupTextRenderingModule();
// The module's script internal calls, registered after the core's.
void RegisterTextRenderingBindings();
