#pragma once
// The frame driver's script calls: quitting, the Application class's answers and the splash
// screen. Its row of the engine's wiring list adds the registration to
// the runtime's start-up and removes it at teardown.
void RegisterApplicationQuitBindings();
void InstallPlayerBindingBlocks();
void RemovePlayerBindingBlocks();
