#pragma once
// Two-dimensional gradient noise: improved Perlin noise in the plane z = 0, on the absolute
// values of the coordinates, about -1 to 1. Pure; any thread.

// 0 at integer points. NaN or infinite coordinates give 0. Coordinates are first reduced
// modulo 256 (the noise's period): identical results where the integer part fits an i32, and
// the same noise beyond, where every float is a multiple of 256.
float PerlinNoise2D(float x, float y);
// The script value: (PerlinNoise2D(x, y) + 0.69) / 1.483.
float ScriptingPerlinNoise(float x, float y);
