#pragma once
// What the engine gives the GI kit at start: its log handlers (kit errors and warnings become
// engine log entries). The kit's allocator stays the kit's own system allocator, so objects the
// kit releases on the engine's behalf and objects the engine frees through the kit agree.
void InstallEnlightenServices();
void RemoveEnlightenServices();
