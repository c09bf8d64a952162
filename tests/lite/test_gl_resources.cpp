// Textures given back by collected objects: queued under the context that
// made them, deleted by the window at the end of its frame with that context
// current, never in another context.
#include <GL/freeglut.h>
#include <gc/gc.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "lite/GlResources.h"
#include "lite/LiteWindow.h"
#include "tests/lite/window_fixture.h"
#include "tests/support/gl_context.h"

namespace lumara {
namespace {

using testing_support::test_window;
using testing_support::use_gl_window;

// A texture name bound once, so that it names a texture object.
GLuint newTexture() {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    const unsigned char texel[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

// A collected object with a texture, given back as the drawing classes do.
struct TextureOwner : collected {
    GLuint name = newTexture();
    GlResources::Context context = GlResources::currentContext();
    ~TextureOwner() override { GlResources::drop(this, context, &name, 1); }
};

// Makes owners in the current context and forgets them; answers their names.
__attribute__((noinline)) std::vector<GLuint> dropOwners(int count) {
    std::vector<GLuint> names;
    for (int i = 0; i < count; ++i) names.push_back((new TextureOwner)->name);
    return names;
}

void collect() {
    for (int round = 0; round < 3; ++round) {
        GC_gcollect();
        GC_invoke_finalizers();
    }
}

bool contains(const std::vector<GLuint>& list, GLuint name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

TEST(GlResources, CollectedTexturesWaitForTheirWindowsFrame) {
    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    const GlResources::Context windowContext = GlResources::currentContext();
    const std::vector<GLuint> dropped = dropOwners(16);

    // The helper window's context holds textures under the same numbers;
    // the collection runs while it is current, as a finaliser may.
    ASSERT_TRUE(use_gl_window());
    const GlResources::Context helperContext = GlResources::currentContext();
    ASSERT_NE(windowContext, helperContext);
    std::vector<GLuint> mine;
    for (GLuint name : dropped) {
        if (glIsTexture(name)) continue;
        glBindTexture(GL_TEXTURE_2D, name);  // makes a texture of that name
        mine.push_back(name);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    collect();
    const std::vector<GLuint> queued = GlResources::pendingTextures(windowContext);
    int collected = 0;
    for (GLuint name : dropped) collected += contains(queued, name);
    EXPECT_GE(collected, 8) << "of 16 dropped owners";

    // Drawing in the window's context before its frame ends still finds
    // every queued texture.
    glutSetWindow(w->getWindowId());
    for (GLuint name : dropped) EXPECT_TRUE(glIsTexture(name)) << name;
    LiteWindow::Glut::display();
    for (GLuint name : dropped)
        EXPECT_EQ(!contains(queued, name), static_cast<bool>(glIsTexture(name))) << name;
    for (GLuint name : GlResources::pendingTextures(windowContext))
        EXPECT_FALSE(contains(queued, name)) << name;

    // The helper's textures of the same numbers are untouched.
    ASSERT_TRUE(use_gl_window());
    for (GLuint name : mine) EXPECT_TRUE(glIsTexture(name)) << name;
    glDeleteTextures(static_cast<GLsizei>(mine.size()), mine.data());
}

TEST(GlResources, ReleasesFromManyThreadsAreEachQueuedOnce) {
    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    LiteWindow::Glut::display();  // an empty queue to start from
    const GlResources::Context context = GlResources::currentContext();
    constexpr int threads = 4, each = 200;
    std::vector<GLuint> names;
    for (int i = 0; i < threads * each; ++i) names.push_back(newTexture());

    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = t * each; i < (t + 1) * each; ++i)
                GlResources::releaseTextures(context, &names[static_cast<size_t>(i)], 1);
        });
    }
    for (std::thread& worker : workers) worker.join();
    std::vector<GLuint> queued = GlResources::pendingTextures(context);
    std::sort(queued.begin(), queued.end());
    std::vector<GLuint> expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, queued);

    LiteWindow::Glut::display();
    EXPECT_TRUE(GlResources::pendingTextures(context).empty());
    for (GLuint name : names) EXPECT_FALSE(glIsTexture(name)) << name;
}

TEST(GlResources, AClosedContextDeletesItsQueueAndDropsLateNames) {
    LiteWindow* w = test_window();
    ASSERT_NE(nullptr, w);
    const int closing = glutCreateWindow("closing");
    glutDisplayFunc([] {});
    const GlResources::Context context = GlResources::currentContext();
    ASSERT_NE(0u, context);
    const GLuint released = newTexture(), late = newTexture();
    GlResources::releaseTextures(context, &released, 1);

    GlResources::closeCurrentContext();
    EXPECT_FALSE(glIsTexture(released));
    EXPECT_TRUE(glIsTexture(late));
    // A name given back after the close is not kept for a context that no
    // longer exists, and the same handle seen again is a new context.
    GlResources::releaseTextures(context, &late, 1);
    EXPECT_TRUE(GlResources::pendingTextures(context).empty());
    EXPECT_NE(context, GlResources::currentContext());
    glutDestroyWindow(closing);
    glutSetWindow(w->getWindowId());
}

}  // namespace
}  // namespace lumara
