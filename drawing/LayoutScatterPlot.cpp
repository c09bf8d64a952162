#include "drawing/LayoutScatterPlot.h"

#include <GL/gl.h>

#include "drawing/FastDrawer.h"
#include "drawing/LiteTreemap.h"

namespace lumara {

void scatterRange(const float* values, size_t n, const unsigned* filter, size_t filterSize,
                  float& lo, float& hi) {
    bool any = false;
    lo = hi = 0;
    for (size_t i = 0; i < n; ++i) {
        if (filter && i < filterSize && filter[i] != 0) continue;
        const float v = values[i];
        if (!std::isfinite(v)) continue;
        if (!any) {
            lo = hi = v;
            any = true;
        } else if (v < lo) {
            lo = v;
        } else if (v > hi) {
            hi = v;
        }
    }
}

bool LayoutVisuScatterPlot::scatterInput(ScatterInput& in) {
    if (!owner) return false;
    ObservableTree& t = owner->getTree();
    const column_of<unsigned int>* filter = t.find_column_of<unsigned int>("$filter");
    if (filter) {
        in.filter = filter->values.data();
        in.filterSize = filter->values.size();
    }
    const std::string& xName = plot.xName.empty() ? owner->getSizeName() : plot.xName;
    const std::string& yName = plot.yName.empty() ? owner->getPreviousSizeName() : plot.yName;
    const column_of<float>* x = owner->findOrCreateFloatColumn(xName);
    const column_of<float>* y = owner->findOrCreateFloatColumn(yName);
    const column_of<float>* s = owner->findOrCreateFloatColumn(owner->getSizeName());
    if (x) {
        in.x = x->values.data();
        in.xSize = x->values.size();
        scatterRange(x->values.data(), x->values.size(), in.filter, in.filterSize, in.xMin,
                     in.xMax);
    }
    if (y) {
        in.y = y->values.data();
        in.ySize = y->values.size();
        scatterRange(y->values.data(), y->values.size(), in.filter, in.filterSize, in.yMin,
                     in.yMax);
    }
    if (s) {
        in.size = s->values.data();
        in.sizeSize = s->values.size();
        scatterRange(s->values.data(), s->values.size(), in.filter, in.filterSize, in.sizeMin,
                     in.sizeMax);
    }
    in.bounds = owner->getBounds();
    in.value = plot.plotValue;
    in.extent = plot.plotExtent;
    return true;
}

int LayoutVisuScatterPlot::draw(float) {
    ScatterInput in;
    if (!scatterInput(in) || !owner->getDrawer()) return 0;
    FastDrawer& drawer = *owner->getDrawer();
    // Some GL libraries do not give the stencil test back at glPopAttrib when
    // another push of the colour buffer bits (the drawer's) came in between.
    const GLboolean stencilWasOn = glIsEnabled(GL_STENCIL_TEST);
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_FOG_BIT);
    glShadeModel(GL_SMOOTH);
    glPushMatrix();
    glScalef(1, 1, -1);
    drawer.begin(GL_QUADS);
    glEnable(GL_STENCIL_TEST);
    glStencilOp(GL_KEEP, GL_INCR, GL_INCR);
    glFogi(GL_FOG_START, 0);
    glFogi(GL_FOG_END, 3);
    const float alpha = 1 - plot.transparency * 0.01f;
    glColor4f(1, 1, 1, alpha);
    int rows;
    if (alpha != 1) {
        // Translucent: every point blends over the ones before it.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glStencilFunc(GL_ALWAYS, 1, ~0u);
        rows = layoutScatterPlot(in, drawer, false);
    } else {
        // Opaque: front to back, and the stencil lets only the first
        // fragment reach each pixel, so the last rows end up on top.
        glStencilFunc(GL_GREATER, 1, ~0u);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        rows = layoutScatterPlot(in, drawer, true);
    }
    drawer.end();
    glPopMatrix();
    glPopAttrib();
    if (!stencilWasOn) glDisable(GL_STENCIL_TEST);
    return rows;
}

void LayoutVisuScatterPlot::computeBoxList(float, std::vector<box>& list, unsigned depth) {
    ScatterInput in;
    if (depth <= 1 || !scatterInput(in) || !owner->getDrawer()) return;
    BoxListRecorder recorder(*owner->getDrawer(), list, depth);
    layoutScatterPlot(in, recorder, true);
}

int LayoutVisuScatterPlot::pickAt(float x, float y, std::vector<unsigned>& nodes,
                                  std::vector<box>& anchors) {
    ScatterInput in;
    if (!scatterInput(in)) return 0;
    ScatterPicker picker(x, y, nodes, anchors);
    return layoutScatterPlot(in, picker, true);
}

box LayoutVisuScatterPlot::pickClip(float x, float y) const {
    const float v = static_cast<float>(static_cast<int>(plot.plotValue));
    return {x - v, y - v, x + v, y + v};
}

}  // namespace lumara
