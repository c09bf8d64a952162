// The drawing tests' ground: a context exists and draws what it is told.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "tests/support/gl_context.h"

TEST(GlContext, DrawsAndReadsBack) {
    ASSERT_TRUE(lumara::testing_support::use_gl_window(64, 64));
    glColor4ub(255, 0, 0, 255);
    glBegin(GL_QUADS);
    glVertex2f(10, 10);
    glVertex2f(30, 10);
    glVertex2f(30, 20);
    glVertex2f(10, 20);
    glEnd();
    auto inside = lumara::testing_support::read_pixel(15, 15);
    auto outside = lumara::testing_support::read_pixel(40, 40);
    EXPECT_EQ(inside[0], 255);
    EXPECT_EQ(inside[1], 0);
    EXPECT_EQ(outside[0], 0);
}
