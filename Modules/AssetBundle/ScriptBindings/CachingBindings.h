#pragma once
// The script calls of Caching and Cache, registered by the bundle module's wiring row.
void RegisterCachingBindings();
