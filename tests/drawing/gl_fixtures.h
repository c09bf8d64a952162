// The drawing tests' window and pixel comparison.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>

#include "tests/support/gl_context.h"

namespace lumara::testing_support {

// The test window with room for node depths along z, as in the program's
// window (the layouts mirror z, so depth d lies at eye z = -d); no fog, no
// blending.
inline bool treemap_window(int w, int h) {
    if (!use_gl_window(w, h)) return false;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, 0, h, -1, 40);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_FOG);
    glDisable(GL_BLEND);
    return true;
}

inline ::testing::AssertionResult near(std::array<uint8_t, 4> p, int r, int g, int b,
                                       int tolerance = 3) {
    if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance &&
        std::abs(p[2] - b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << int(p[0]) << ", " << int(p[1]) << ", " << int(p[2]) << ") instead of ("
           << r << ", " << g << ", " << b << ")";
}

}  // namespace lumara::testing_support
