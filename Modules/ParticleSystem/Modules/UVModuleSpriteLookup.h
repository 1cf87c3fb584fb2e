#pragma once
// The texture sheet's sprite lookup over the sprite assets; the module sets it at start-up.
void InstallParticleSpriteLookup();
void RemoveParticleSpriteLookup();
