// The textures of saved copies and drawers the collector finalises: queued
// for the context that made them, left alone while drawing goes on, and
// deleted where the window deletes them at the end of its frame
// (GlResources::deletePending).
#include <GL/gl.h>
#include <gc/gc.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "drawing/ColorRamp.h"
#include "drawing/FastDrawer.h"
#include "drawing/SaveUnder.h"
#include "lite/GlResources.h"
#include "tests/drawing/drawing_fixtures.h"
#include "tests/drawing/gl_fixtures.h"
#include "tests/support/gl_context.h"

namespace lumara {
namespace {

using testing_support::near;
using testing_support::read_pixel;
using testing_support::use_gl_window;

constexpr int dropped = 8;

// Copies set up in four tiles each, then forgotten: their names by copy.
__attribute__((noinline)) std::vector<std::vector<GLuint>> dropSaveUnders() {
    std::vector<std::vector<GLuint>> names;
    for (int i = 0; i < dropped; ++i) {
        auto* copy = new SaveUnder(64, 64, true);
        copy->setTextureLimit(32);
        copy->save(0, 0, 64, 64);
        names.emplace_back();
        for (unsigned t = 0; t < copy->getStorageCount(); ++t)
            names.back().push_back(copy->getTexture(t));
    }
    return names;
}

// Drawers with their ramp textures, then forgotten: their names.
__attribute__((noinline)) std::vector<std::vector<GLuint>> dropDrawers(ObservableTree& tree) {
    std::vector<std::vector<GLuint>> names;
    for (int i = 0; i < dropped; ++i) {
        auto* drawer = new FastDrawer(tree, nullptr, 64);
        drawer->setRamp({rampColor(0, 255, 0), rampColor(0, 0, 255)});
        names.push_back({drawer->texture});
    }
    return names;
}

bool allIn(const std::vector<GLuint>& names, const std::vector<GLuint>& list) {
    return std::all_of(names.begin(), names.end(), [&](GLuint n) {
        return std::find(list.begin(), list.end(), n) != list.end();
    });
}

TEST(TextureRelease, CollectedObjectsKeepTheirTexturesUntilTheFramesEnd) {
    ASSERT_TRUE(use_gl_window(128, 128));
    const GlResources::Context context = GlResources::currentContext();
    ASSERT_NE(0u, context);
    testing_support::WeightedTree w;
    w.fan(1, {1});
    struct Kind {
        const char* name;
        std::vector<std::vector<GLuint>> names;
    };
    std::vector<Kind> kinds = {{"SaveUnder", dropSaveUnders()}, {"FastDrawer", dropDrawers(*w.t)}};

    // A copy that lives on holds a red square.
    glColor3ub(255, 0, 0);
    glRecti(0, 0, 64, 64);
    SaveUnder kept(64, 64, true);
    kept.save(0, 0, 64, 64);

    for (int round = 0; round < 3; ++round) {
        GC_gcollect();
        GC_invoke_finalizers();
    }
    const std::vector<GLuint> queued = GlResources::pendingTextures(context);
    for (const Kind& kind : kinds) {
        int collected = 0;
        for (const std::vector<GLuint>& names : kind.names) {
            ASSERT_FALSE(names.empty());
            collected += allIn(names, queued);
            for (GLuint n : names) EXPECT_TRUE(glIsTexture(n)) << kind.name << " texture " << n;
        }
        EXPECT_GE(collected, dropped / 2) << kind.name << "s collected of " << dropped;
    }

    // A frame between the collection and the frame's end: the live copy
    // and a drawer made now draw as they should, the queued names stay.
    glClear(GL_COLOR_BUFFER_BIT);
    kept.restore();
    FastDrawer drawer(*w.t, nullptr, 64);
    drawer.setRamp({rampColor(0, 0, 255)});
    drawer.begin(GL_QUADS);
    drawer.fill(box{64, 64, 128, 128}, 0, 0);
    drawer.end();
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    EXPECT_TRUE(near(read_pixel(10, 10), 255, 0, 0));
    EXPECT_TRUE(near(read_pixel(100, 100), 0, 0, 255));
    EXPECT_FALSE(allIn({drawer.texture}, queued));
    for (GLuint n : queued) EXPECT_TRUE(glIsTexture(n)) << n;

    GlResources::deletePending();
    for (const Kind& kind : kinds)
        for (const std::vector<GLuint>& names : kind.names)
            for (GLuint n : names)
                EXPECT_EQ(!allIn({n}, queued), static_cast<bool>(glIsTexture(n)))
                    << kind.name << " texture " << n;
    EXPECT_TRUE(glIsTexture(kept.getTexture(0)));
    EXPECT_TRUE(glIsTexture(drawer.texture));
}

}  // namespace
}  // namespace lumara
