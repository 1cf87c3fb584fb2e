/*
 * Holds the record that the state machine fills and the drawing reads, with access to the renderer
 * and clock both use. The drawing writes to it only to mark the splash finished when a VR device
 * shows it.
 */
#pragma once
// The splash screen's state, shared by its state machine and its drawing.
#include <cstddef>
#include "Runtime/Player/SplashScreen.h"

struct SplashScreenState
{
    int32_t state = kSplashNotBegun;
    // Start of the current logo or fade, whereas splashStart stays fixed for the whole run.
    double phaseStart = 0.0;
    double phaseDuration = 0.0;
    double splashStart = 0.0;
    float backgroundZoom = 0.0f;
    float logoZoom = 0.0f;
    InstanceID engineLogoSprite = kInstanceIDNone;
    SplashSprite engineLogo;
    float engineLogoAspect = 0.0f;
    float totalDuration = 0.0f;
    bool appendEngineLogo = false;
    size_t logoIndex = 0;
    InstanceID currentTexture = kInstanceIDNone;
    float currentAspect = 0.0f;
    ColorRGBAf currentTint = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    Rectf currentUVs;
};

SplashScreenState& GetSplashScreenStateRecord();
SplashScreenRenderer* GetSplashScreenRenderer();
double SplashNow();
