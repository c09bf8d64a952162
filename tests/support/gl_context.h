// An OpenGL context for tests that draw and read pixels back: one GLUT
// window on the X display (a virtual one under scripts/test), created on
// first use and kept for the whole test program. A test that needs it fails,
// never skips, when there is no display.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <vector>

namespace lumara::testing_support {

// True when the X display can be reached (a failure is recorded otherwise);
// retries for a few seconds, as a loaded server may refuse for a moment.
bool display_reachable();

// Makes the test window's context current with a viewport and an
// orthographic projection of width x height window pixels (y upwards),
// cleared to black. Returns false (after a test failure) without a display.
bool use_gl_window(int width = 256, int height = 256);

// RGBA bytes of the pixel at (x, y) of the drawing buffer, y upwards.
std::array<uint8_t, 4> read_pixel(int x, int y);
// All pixels of the drawing buffer, RGBA, bottom row first.
std::vector<uint8_t> read_pixels(int width, int height);

}  // namespace lumara::testing_support
