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
    if (const column_of<float>* x = owner->findOrCreateFloatColumn(owner->getXName())) {
        in.x = x->values.data();
        in.xSize = x->values.size();
    }
    if (const column_of<float>* y = owner->findOrCreateFloatColumn(owner->getYName())) {
        in.y = y->values.data();
        in.ySize = y->values.size();
    }
    if (const column_of<float>* s = owner->findOrCreateFloatColumn(owner->getSizeName())) {
        in.size = s->values.data();
        in.sizeSize = s->values.size();
    }
    in.xMin = owner->getXMin();
    in.xMax = owner->getXMax();
    in.yMin = owner->getYMin();
    in.yMax = owner->getYMax();
    in.sizeMin = owner->getSizeMin();
    in.sizeMax = owner->getSizeMax();
    in.bounds = owner->getBounds();
    if (const DefaultBoundedRangeObservable* range = owner->getPlotRangeModel()) {
        in.value = range->getValue();
        in.extent = range->getExtent();
    }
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
    // Fog and stencil state are set before the drawer pushes its own state:
    // changes made inside an inner push were not given back by the outer pop.
    glEnable(GL_STENCIL_TEST);
    glStencilOp(GL_KEEP, GL_INCR, GL_INCR);
    glFogi(GL_FOG_START, 0);
    glFogi(GL_FOG_END, 3);
    const DefaultBoundedRangeObservable* transparency = owner->getTransparencyModel();
    const float alpha = 1 - (transparency ? transparency->getValue() : 0.0f) * 0.01f;
    glStencilFunc(alpha != 1 ? GL_ALWAYS : GL_GREATER, 1, ~0u);
    drawer.begin(GL_QUADS);
    glColor4f(1, 1, 1, alpha);
    int rows;
    if (alpha != 1) {
        // Translucent: every point blends over the ones before it.
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        rows = layoutScatterPlot(in, drawer, false);
    } else {
        // Opaque: front to back, and the stencil lets only the first
        // fragment reach each pixel, so the last rows end up on top.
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

int LayoutVisuScatterPlot::pick(float) {
    ScatterInput in;
    if (!scatterInput(in)) return 0;
    PickCollector& collector = owner->getCollector();
    collector.reset();
    ScatterPicker picker(collector);
    const int rows = layoutScatterPlot(in, picker, true);
    const float x = picker.x, y = picker.y;
    const float v = std::trunc(in.value);
    collector.setClipBox({x - v, y - v, x + v, y + v});
    collector.placeLabels(owner->getBounds(), owner->getLabelFont(), owner->pathFraction(),
                          owner->getNames());
    return rows;
}

}  // namespace lumara
