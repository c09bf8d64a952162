#include "drawing/Animate.h"

#include <algorithm>
#include <initializer_list>

#include "drawing/FastDrawer.h"
#include "drawing/LayoutVisu.h"

namespace lumara {

namespace {

float lerp(float a, float b, float t) {
    return (1 - t) * a + t * b;
}

box lerp(const box& a, const box& b, float t) {
    return {lerp(a.xmin, b.xmin, t), lerp(a.ymin, b.ymin, t), lerp(a.xmax, b.xmax, t),
            lerp(a.ymax, b.ymax, t)};
}

// The box of no size at the centre of b.
box centre(const box& b) {
    const float x = (b.xmin + b.xmax) / 2;
    const float y = (b.ymin + b.ymax) / 2;
    return {x, y, x, y};
}

}  // namespace

void AnimateCompose::step(float t) {
    if (t >= split) {
        // A split of 1 or more leaves the second animation only its end.
        const float rest = 1 - split;
        if (second) second->step(rest > 0 ? (t - split) / rest : 1.0f);
    } else if (first) {
        first->step(t / split);
    }
}

void AnimateVisu::step(float t) {
    if (t >= 1) {
        if (target) target->applyTarget();
    } else if (layout) {
        layout->draw(1 - t);
    }
}

// The lists take their room at the first reset, which every transition
// begins with: a million nodes cost 48 MB that start-up need not pay.
AnimateBoxList::AnimateBoxList(size_t nodes) : nodes(nodes) {}

void AnimateBoxList::setStartBoxes(const std::vector<box>& list) {
    startBoxes = list;
}

void AnimateBoxList::setEndBoxes(const std::vector<box>& list) {
    endBoxes = list;
}

void AnimateBoxList::setTextureBoxes(const std::vector<box>& list) {
    textureBoxes = list;
}

void AnimateBoxList::reset() {
    for (std::vector<box>* list : {&startBoxes, &endBoxes, &textureBoxes}) {
        std::fill(list->begin(), list->end(), box{});
        if (list->size() < nodes) list->resize(nodes);
    }
    texture = 0;
}

void AnimateBoxList::prepare(const box& area) {
    textureBoxes.resize(startBoxes.size());
    const float width = area.xmax - area.xmin;
    const float height = area.ymax - area.ymin;
    // An area without extent maps nothing: no piece of it can be shown.
    const bool mapped = width > 0 && height > 0;
    for (size_t i = 0; i < startBoxes.size(); ++i) {
        box& s = startBoxes[i];
        box* e = i < endBoxes.size() ? &endBoxes[i] : nullptr;
        textureBoxes[i] = box{};
        if (s.empty()) {
            // New to the picture: it grows from its new centre and has no
            // piece of the old picture to carry.
            if (e && !e->empty()) s = centre(*e);
            continue;
        }
        if (e && e->empty()) *e = centre(s);
        if (!mapped) continue;
        textureBoxes[i] = {(s.xmin - area.xmin) / width, (s.ymin - area.ymin) / height,
                           (s.xmax - area.xmin) / width, (s.ymax - area.ymin) / height};
    }
}

void AnimateBoxList::step(float t) {
    stepTexture(t);
}

void AnimateBoxList::stepTexture(float t) {
    const size_t n = std::min({startBoxes.size(), endBoxes.size(), textureBoxes.size()});
    std::vector<float> positions;
    std::vector<float> coords;
    for (size_t i = 0; i < n; ++i) {
        const box& tb = textureBoxes[i];
        if (tb.empty()) continue;
        const box b = lerp(startBoxes[i], endBoxes[i], t);
        positions.insert(positions.end(),
                         {b.xmin, b.ymin, b.xmax, b.ymin, b.xmax, b.ymax, b.xmin, b.ymax});
        coords.insert(coords.end(),
                      {tb.xmin, tb.ymin, tb.xmax, tb.ymin, tb.xmax, tb.ymax, tb.xmin, tb.ymax});
    }
    if (positions.empty()) return;
    // The texture bit keeps the modulate mode and the binding from leaking
    // into the drawing that follows (the ramp texture relies on replace).
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, 0.6f);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, positions.data());
    glTexCoordPointer(2, GL_FLOAT, 0, coords.data());
    glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(positions.size() / 2));
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopAttrib();
    glBindTexture(GL_TEXTURE_2D, 0);
}

void AnimateTree::step(float t) {
    if (texture != 0) {
        stepTexture(t);
        return;
    }
    if (!drawer) return;
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_FOG_BIT);
    glPushMatrix();
    glScalef(1, 1, -1);
    // The fog is set before the drawer pushes its own attributes: some GL
    // libraries forget, once an inner push is popped, that the outer one
    // must restore the fog.
    glFogi(GL_FOG_START, 0);
    glFogi(GL_FOG_END, 3);
    drawer->begin(GL_QUADS);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, 0.5f);
    const size_t n = std::min(startBoxes.size(), endBoxes.size());
    for (size_t i = 0; i < n; ++i) {
        const box& s = startBoxes[i];
        const box& e = endBoxes[i];
        const bool noStart = s.empty();
        const bool noEnd = e.empty();
        if (noStart && noEnd) continue;
        box b;
        if (noStart)
            b = lerp(centre(e), e, t);
        else if (noEnd)
            b = lerp(s, centre(s), t);
        else
            b = lerp(s, e, t);
        drawer->drawBox(b, static_cast<unsigned>(i), 1);
    }
    drawer->end();
    glPopMatrix();
    glPopAttrib();
}

}  // namespace lumara
