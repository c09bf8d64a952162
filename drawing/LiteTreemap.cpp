/*
 * Shows a tree as a treemap or scatter plot and keeps the picture, the picked node and the display
 * root in step. Setters and event handlers change state, often with a repaint; drawSelf then
 * restores a saved copy, steps an animation or draws the layout anew, as RedrawState tells it.
 * Once the picture is settled it picks at the pointer, and followPick hands the result to the path
 * pop-up and the labels. The pop-up answers through valueChanged and rangeChanged, which shade a
 * part of the treemap or move the root.
 */
#include "drawing/LiteTreemap.h"

#include <GL/gl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>

#include "drawing/Animate.h"
#include "drawing/LabelTreemap.h"
#include "drawing/LayoutScatterPlot.h"
#include "drawing/LayoutVisu.h"
#include "drawing/LiteDetails.h"
#include "drawing/SaveUnder.h"
#include "fonts/Font.h"
#include "lite/LitePath.h"
#include "lite/LiteWindow.h"
#include "lite/Properties.h"

namespace lumara {

// Static, so shared by all treemaps. pointerMoved measures travel from here, and hoverTarget
// compares it with the pick point.
float LiteTreemap::lastMouseX = 0;
float LiteTreemap::lastMouseY = 0;

namespace {

// Squared pointer travel beyond which the path pop-up and the labels go away
// (about 27 pixels).
constexpr float farMove = 750;

int clockMs() {
    return static_cast<int>(LiteWindow::elapsedTime());
}

// The path pop-up, its names read as everywhere else.
class NamedPath : public LitePath {
  public:
    NamedPath(tree* t, column_of<std::string>* column, const NodeNames& display, Font* font)
        : LitePath(0, t, column, font), display(display) {
        // A virtual call made while the base constructor runs reaches LitePath's own nameOf, as
        // display does not exist yet. Setting the node again here comes after display is in place.
        setNode(0);
    }
    Lite* clone() const override { return new NamedPath(t, names, display, font); }

  protected:
    std::string nameOf(unsigned n) const override { return display(n); }

  private:
    NodeNames display;
};

}  // namespace

// Draws the treemap again, keeping a new copy.
class LiteTreemap::RedrawLater : public TimerHandler {
  public:
    explicit RedrawLater(LiteTreemap* owner) : owner(owner) {}
    void timerFired() override {
        // DrawOnly is left as it is, so a timer that fires during an animation or between begin
        // and end does not make that frame save a copy.
        if (owner->state != RedrawState::DrawOnly) owner->state = RedrawState::DrawAndKeep;
        owner->repaint();
    }

  private:
    LiteTreemap* owner;
};

namespace {

// A model passed in is shared with the caller; a missing one is replaced by a new one with the
// given range, so the treemap can use its models without null tests.
DefaultBoundedRangeObservable* orNew(DefaultBoundedRangeObservable* m, float lo, float hi,
                                     float value, float extent) {
    return m ? m : new DefaultBoundedRangeObservable(lo, hi, value, extent);
}

}  // namespace

LiteTreemap::LiteTreemap(const box& bounds, SaveUnder* windowSaveUnder, FastDrawer* drawer,
                         Font* labelFont, ObservableTree& tree, const std::string& nameName,
                         const std::string& sizeName, const std::string& previousSizeName,
                         const std::string& colorName, DefaultBoundedRangeObservable* blendModel,
                         DefaultBoundedRangeObservable* transparencyModel,
                         DefaultBoundedRangeObservable* plotRangeModel)
    : LiteGroup(bounds),
      labelFont(labelFont),
      tree(&tree),
      nameName(nameName),
      sizeName(sizeName),
      previousSizeName(previousSizeName),
      colorName(colorName),
      xName(sizeName),
      yName(previousSizeName),
      drawer(drawer),
      collector(*drawer),
      blendModel(orNew(blendModel, 0, 1, 0, 0)),
      transparencyModel(orNew(transparencyModel, 0, 100, 0, 0)),
      plotRangeModel(orNew(plotRangeModel, 1, 30, 1, 14)),
      names(&tree, nameName),
      details(&tree, &names) {
    details.setWeightName(previousSizeName);
    details.setColorName(colorName);
    bindColumn(sizeName, size, sizeMin, sizeMax, SizeRange);
    bindColumn(colorName, color, colorMin, colorMax, ColorRange);
    // The scatter plot's axes start as the size and the previous size, until setXAttribute or
    // setYAttribute chooses others.
    bindColumn(xName, x, xMin, xMax, XRange);
    bindColumn(yName, y, yMin, yMax, YRange);
    Font* menuFont = Properties::instance().getFont("menu.font", Font::getFont("default", 0, 10));
    pathPopup = new NamedPath(&tree, nameColumn(), this->names, menuFont);
    pathPopup->setVisible(false);
    labels = new LabelTreemap(this, nameName, menuFont);
    detailsPanel = new LiteDetails(this, labelFont ? labelFont : menuFont);
    addChild(pathPopup);
    addChild(labels);
    addChild(detailsPanel);
    layout = layoutFor(LayoutKind::Squarified, this);
    // The window's save-under lends its capacity and mode, while the treemap keeps its copy in an
    // object of its own. Without one, drawSelf has nothing to restore and draws the layout anew.
    if (windowSaveUnder) {
        saveUnder =
            new SaveUnder(windowSaveUnder->getCapacityWidth(), windowSaveUnder->getCapacityHeight(),
                          windowSaveUnder->isTextures());
        saveUnder->save(0, 0, 10, 10);
    }
    // From here on the pop-up's changes arrive in valueChanged and rangeChanged, so pathPopup must
    // exist before this line.
    pathPopup->addObserver(static_cast<BoundedRangeObserver*>(this));
}

LiteTreemap::LiteTreemap(const box& bounds, FastDrawer* drawer, ObservableTree& tree,
                         const std::string& nameName, const std::string& sizeName,
                         const std::string& previousSizeName, const std::string& colorName)
    : LiteTreemap(bounds, nullptr, drawer, nullptr, tree, nameName, sizeName, previousSizeName,
                  colorName, nullptr, nullptr, nullptr) {}

// The copy gets its own pop-up, labels, details panel, collector and layout, but shares the tree,
// the drawer, the font and the three range models with the original, so a blend set on one shows
// in both. The delegated constructor binds x and y to the size names, hence the second binding
// below.
LiteTreemap::LiteTreemap(const LiteTreemap& o)
    : LiteTreemap(o.bounds, o.saveUnder, o.drawer, o.labelFont, *o.tree, o.nameName, o.sizeName,
                  o.previousSizeName, o.colorName, o.blendModel, o.transparencyModel,
                  o.plotRangeModel) {
    xName = o.xName;
    yName = o.yName;
    bindColumn(xName, x, xMin, xMax, XRange);
    bindColumn(yName, y, yMin, yMax, YRange);
    strip = o.strip;
    root = o.root;
    details.setWeightName(o.getWeightName());
    legend = o.legend;
    selection = o.selection;
    layoutKind = o.layoutKind;
    layout = layoutFor(layoutKind, this);
    visible = o.visible;
}

Lite* LiteTreemap::clone() const {
    return new LiteTreemap(*this);
}

// The roles are separate base classes, so the cast selects the part of this object that matches
// the name asked for; a plain this would not say which.
Interactor* LiteTreemap::getInteractor(const std::string& name, bool) {
    if (InteractorEnterLeave::isNamed(name)) return static_cast<InteractorEnterLeave*>(this);
    if (InteractorIdle::isNamed(name)) return static_cast<InteractorIdle*>(this);
    if (Interactor3States::isNamed(name)) return static_cast<Interactor3States*>(this);
    return nullptr;
}

// Adds a missing column to the tree, so asking for an unknown name changes the tree. Returns null
// when the name belongs to a column of another type, and callers have to test for that.
column_of<float>* LiteTreemap::findOrCreateFloatColumn(const std::string& name) {
    if (column* c = tree->find_column(name)) {
        // A column of that name holding something else than floats is left
        // alone; the treemap works over an empty float column instead.
        if (auto* f = dynamic_cast<column_of<float>*>(c)) return f;
        return nullptr;
    }
    auto* f = new column_of<float>(name);
    tree->add_column(f);
    return f;
}

// Tries the configured name, then "name", and creates "name" when the tree has no such column. If
// "name" exists but does not hold strings, the result is null.
column_of<std::string>* LiteTreemap::nameColumn() {
    if (auto* c = dynamic_cast<column_of<std::string>*>(tree->find_column(nameName))) return c;
    if (tree->find_column("name"))
        return dynamic_cast<column_of<std::string>*>(tree->find_column("name"));
    auto* c = new column_of<std::string>("name", 10, "");
    tree->add_column(c);
    return c;
}

void LiteTreemap::bindColumn(const std::string& name, column_of<float>*& c, float& lo, float& hi,
                             RangeBit which) {
    // The other ranges keep their columns: a pending pass still holds for
    // them.
    staleRanges &= ~static_cast<unsigned>(which);
    // The range comes from the column's own minimum and maximum, without regard to "$filter";
    // recomputeRanges must follow where filtered rows should not count. A null column gives 0 to
    // 0.
    c = findOrCreateFloatColumn(name);
    lo = c ? c->get_min() : 0;
    hi = c ? c->get_max() : 0;
}

float LiteTreemap::pathFraction() const {
    return pathPopup ? pathPopup->getHorizontal()->getValue() : 0.0f;
}

// ---- settings ----

void LiteTreemap::setSizeColumn(const std::string& name) {
    // Setting the same column again must stop here, or the previous size would be overwritten with
    // the current one. Going from "a" to "b" leaves "a" as the previous size.
    if (name == sizeName) return;
    previousSizeName = sizeName;
    sizeName = name;
    bindColumn(sizeName, size, sizeMin, sizeMax, SizeRange);
    ++viewGeneration;
}

void LiteTreemap::setColor(const std::string& name) {
    if (name == colorName) return;
    // Unlike the size and axis setters, this one does not create a column: an unknown name, or one
    // that holds no floats, leaves the old colour in force.
    auto* c = dynamic_cast<column_of<float>*>(tree->find_column(name));
    if (!c) return;
    colorName = name;
    color = c;
    details.setColorName(name);
    staleRanges &= ~static_cast<unsigned>(ColorRange);
    colorMin = c->get_min();
    colorMax = c->get_max();
    // The drawer keeps its own reference to the colour column and has to change along with this
    // one.
    drawer->setColorColumn(c);
    recomputeRanges();
}

void LiteTreemap::setXAttribute(const std::string& name) {
    xName = name;
    bindColumn(xName, x, xMin, xMax, XRange);
    recomputeRanges();
}

void LiteTreemap::setYAttribute(const std::string& name) {
    yName = name;
    bindColumn(yName, y, yMin, yMax, YRange);
    recomputeRanges();
}

// Marks the four ranges as stale and leaves the pass over the rows to updateRanges, so several
// changes in a row cost one pass. The filter column is created here if the tree has none.
void LiteTreemap::recomputeRanges() {
    if (!tree->find_column("$filter")) tree->add_column(new column_of<unsigned>("$filter", 10, 0));
    staleRanges = SizeRange | ColorRange | XRange | YRange;
    ++viewGeneration;
}

// Does the pass that recomputeRanges put off, and returns at once when no range is stale. Rows
// with a filter value other than 0 are skipped; rows past the end of the filter column count as
// unfiltered.
void LiteTreemap::updateRanges() const {
    if (staleRanges == 0) return;
    // A "$filter" of another type filters nothing.
    const auto* filter = dynamic_cast<const column_of<unsigned>*>(tree->find_column("$filter"));
    const unsigned* f = filter ? filter->values.data() : nullptr;
    const size_t filtered = filter ? filter->values.size() : 0;
    // The rules of scatterRange, for up to four columns at once. Infinite
    // values (the logarithm of a weight of -1) are left out like NaN: one of
    // them would squeeze every other point of the scatter plot.
    struct Range {
        const float* values;
        size_t rows;
        float lo, hi;
        float *outLo, *outHi;
    };
    // No finite value leaves lo at +infinity; the first one makes both lo
    // and hi.
    const float inf = std::numeric_limits<float>::infinity();
    // One slot for each take call below; a fifth range would need a larger array.
    Range ranges[4];
    size_t count = 0, rows = 0, common = SIZE_MAX;
    const auto take = [&](RangeBit which, const column_of<float>* c, float& lo, float& hi) {
        // A missing column leaves its range as it is.
        if (!(staleRanges & which) || !c) return;
        ranges[count++] = {c->values.data(), c->values.size(), inf, -inf, &lo, &hi};
        rows = std::max(rows, c->values.size());
        common = std::min(common, c->values.size());
    };
    take(SizeRange, size, sizeMin, sizeMax);
    take(XRange, x, xMin, xMax);
    take(YRange, y, yMin, yMax);
    take(ColorRange, color, colorMin, colorMax);
    // Cleared for missing columns too, so that they do not cause another pass at the next call.
    staleRanges = 0;
    const auto rowOf = [&](Range& r, size_t i) {
        const float v = r.values[i];
        if (!std::isfinite(v)) return;
        r.lo = v < r.lo ? v : r.lo;
        r.hi = r.hi < v ? v : r.hi;
    };
    // Rows every column has, then those of the longer columns.
    const size_t shared = count ? common : 0;
    // With columns of 100 and 80 rows, this loop reads rows 0 to 79 of both without a length test,
    // and the next one reads rows 80 to 99 of the longer column.
    for (size_t i = 0; i < shared; ++i) {
        if (f && i < filtered && f[i] != 0) continue;
        for (size_t k = 0; k < count; ++k) rowOf(ranges[k], i);
    }
    for (size_t i = shared; i < rows; ++i) {
        if (f && i < filtered && f[i] != 0) continue;
        for (size_t k = 0; k < count; ++k)
            if (i < ranges[k].rows) rowOf(ranges[k], i);
    }
    for (size_t k = 0; k < count; ++k) {
        Range& r = ranges[k];
        // The range written is never empty, so a value can be scaled by its width: a column
        // holding 5 throughout gives 4 to 5, and one without a finite value gives -1 to 0.
        if (r.lo == inf) r.lo = r.hi = 0;
        *r.outLo = r.lo == r.hi ? r.hi - 1 : r.lo;
        *r.outHi = r.hi;
    }
}

// Choosing the current or an unknown kind changes nothing. Otherwise the blend goes back to 0,
// which is also the one value at which drawSelf picks, and the old copy is given up.
void LiteTreemap::setLayout(LayoutKind kind) {
    if (kind == layoutKind) return;
    const LayoutRow* row = findLayout(kind);
    if (!row) return;
    if (row->strip) strip = *row->strip;
    // The scatter plot's points have no labels.
    if (kind == LayoutKind::ScatterPlot) labels->setVisible(false);
    layoutKind = kind;
    layout = layoutFor(kind, this);
    blendModel->setValue(0);
    blendModel->fireRangeChanged();
    recomputeRanges();
    state = RedrawState::DrawAndKeep;
    repaint();
}

// Takes effect at the next drawing; the caller has to ask for the repaint.
void LiteTreemap::setStrip(bool flag) {
    strip = flag;
    state = RedrawState::DrawAndKeep;
}

void LiteTreemap::setRoot(int node) {
    // The negative test comes first because the casts that follow would turn -1 into a huge node
    // number.
    if (node < 0 || static_cast<unsigned>(node) == root) return;
    if (static_cast<unsigned>(node) >= tree->node_count()) return;  // no such node
    root = static_cast<unsigned>(node);
    ++viewGeneration;
    // An animation or a begin/end bracket keeps its DrawOnly; otherwise the saved copy shows the
    // old root and must be replaced. No repaint is asked for here, so callers do that themselves.
    if (state != RedrawState::DrawOnly) state = RedrawState::DrawAndKeep;
    collector.setLabelDepth(1);
    // The clip box and the labels were made for the old root's layout and would not fit the new
    // one.
    collector.setClipBox(box{});
    labels->setVisible(false);
}

void LiteTreemap::showLabels() {
    overPanel = false;
    labels->setVisible(true);
    // UINT_MAX lifts the depth limit while the labels show; hideLabels sets it back to 1.
    collector.setLabelDepth(UINT_MAX);
}

// With suppress true, onIdle does not bring the labels back and hoverTarget gives no answer until
// hideLabels(false) is called; with false, a later idle moment may show them again.
void LiteTreemap::hideLabels(bool suppress) {
    labels->setVisible(false);
    collector.setLabelDepth(1);
    labelSuppress = suppress;
    overPanel = suppress;
}

// ---- animation clock ----

void LiteTreemap::startAnimation(int ms) {
    // Start and current time begin together, so the first animationParam call returns 1.
    animationStart = animationNow = clockMs();
    animationEnd = animationStart + ms;
    state = RedrawState::DrawOnly;
}

void LiteTreemap::endAnimation() {
    if (!isAnimating()) return;
    std::cerr << "Ending animation\n";
    // Bringing the three times together leaves no time to run, and the next drawing makes a full
    // frame and a new copy.
    animationStart = animationNow = animationEnd;
    state = RedrawState::DrawAndKeep;
}

// Returns the share of the animation still to come and moves its time on by a fixed 100 ms,
// whatever the clock says: a 1000 ms animation yields 1.0, 0.9, 0.8 and so on. Slow frames
// therefore stretch the animation instead of skipping steps. Each call is a step, so call it once
// a frame.
float LiteTreemap::animationParam(int) {
    if (!isAnimating()) return 1.0f;
    const float p = static_cast<float>(animationEnd - animationNow) /
                    static_cast<float>(animationEnd - animationStart);
    animationNow += 100;
    return p;
}

void LiteTreemap::computeBoxList(float blend, unsigned depth, std::vector<box>& list) {
    const int64_t t0 = LiteWindow::elapsedTime();
    layout->computeBoxList(blend, list, depth);
    const int64_t dt = LiteWindow::elapsedTime() - t0;
    std::cerr << "computeBoxList:: " << static_cast<float>(dt) * 0.001f << " seconds\n";
}

// ---- drawing ----

void LiteTreemap::drawSelf(const RenderContext* context) {
    // For picking, the whole area is one target; which node was hit is found by the layout's own
    // pick below.
    if (context && context->picking) {
        glColor4ub(255, 255, 255, 255);
        glRectf(bounds.xmin, bounds.ymin, bounds.xmax, bounds.ymax);
        return;
    }
    const int64_t t0 = LiteWindow::elapsedTime();
    float blend = blendModel->getValue();
    bool animating = false;
    if (isAnimating()) {
        animating = true;
        blend = animationParam(static_cast<int>(t0));
    }
    if (state == RedrawState::RestoreCopy && saveUnder) {
        saveUnder->restore();
    } else if (animating && animation) {
        // blend is what remains, and step wants what is done: 0.8 remaining becomes 0.2.
        animation->step(1 - blend);
        legend.draw(*this);
        repaint();
    } else {
        // The items of the display root: what a full frame costs.
        double items = details.items(root);
        // An item count that is NaN or infinite would be useless to the estimate, so the node
        // count of the whole tree stands in.
        if (!std::isfinite(items)) items = tree->node_count();
        if (longFrameListener && frameEstimate.expectLong(items))
            longFrameListener->longFrameAhead(items);
        // Read after the notice is drawn, so the estimate learns the cost of the layout alone.
        const int64_t drawStart = LiteWindow::elapsedTime();
        frameStats.start();
        count = layout->draw(blend);
        frameStats.finish(items);
        frameEstimate.measured(items, static_cast<double>(LiteWindow::elapsedTime() - drawStart));
        drawNothingRead();
        // Part of the saved copy: a restore puts it back at no cost.
        legend.draw(*this);
        // The copy is taken before the selection is shaded, so the shade can change or vanish over
        // a restored copy. In DrawOnly nothing is saved and the state stays.
        if (state == RedrawState::DrawAndKeep && saveUnder) {
            saveUnder->save(static_cast<int>(bounds.xmin), static_cast<int>(bounds.ymin),
                            static_cast<int>(bounds.xmax - bounds.xmin),
                            static_cast<int>(bounds.ymax - bounds.ymin));
            state = RedrawState::RestoreCopy;
        }
    }
    // A selection without width or height means none. Otherwise four rectangles darken what lies
    // around it: for bounds 0 to 100 and a selection of 20 to 60 by 30 to 70, they are the
    // full-height strips 0 to 20 and 60 to 100, and between them the parts below 30 and above 70.
    // They do not overlap, which keeps the blended shade even.
    if (selection.xmin != selection.xmax && selection.ymin != selection.ymax) {
        glPushAttrib(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(0.3f, 0.3f, 0.3f, 0.8f);
        glRectf(bounds.xmin, bounds.ymin, selection.xmin, bounds.ymax);
        glRectf(selection.xmin, bounds.ymin, selection.xmax, selection.ymin);
        glRectf(selection.xmin, selection.ymax, selection.xmax, bounds.ymax);
        glRectf(selection.xmax, bounds.ymin, bounds.xmax, bounds.ymax);
        glPopAttrib();
    }
    // While frames are still changing, the pick is left out and pointerPickPending stays set, so
    // the pop-up catches up in the first settled frame.
    pickedLastDraw = blend == 0 && !animating && state != RedrawState::DrawOnly;
    if (pickedLastDraw) {
        layout->pick(blend);
        if (pointerPickPending) followPick();
    }
    glFlush();
    int64_t dt = LiteWindow::elapsedTime() - t0;
    // Frames shorter than the clock's step would divide by zero; counted as 1 ms they show as 1000
    // frames per second, while 20 ms gives 50.
    if (dt == 0) dt = 1;
    framesPerSecond = 1000.0f / static_cast<float>(dt);
    if (animating) repaint();
    // The first frames at a new size may be drawn into buffers the window
    // system has not resized yet (only the old corner shows): a size that
    // changed is drawn again, and its copy kept, in the next frame and once
    // more a moment later.
    if (bounds.xmin != drawnBounds.xmin || bounds.ymin != drawnBounds.ymin ||
        bounds.xmax != drawnBounds.xmax || bounds.ymax != drawnBounds.ymax) {
        // An empty drawnBounds stands for no earlier drawing, and the first frame is not repeated.
        const bool first = drawnBounds.xmin == drawnBounds.xmax;
        drawnBounds = bounds;
        if (!first && state != RedrawState::DrawOnly) {
            state = RedrawState::DrawAndKeep;
            repaint();
            if (LiteWindow* window = LiteWindow::current()) {
                // The handler is made once and used again for later size changes.
                if (!redrawLater) redrawLater = new RedrawLater(this);
                window->addTimer(200, redrawLater);
            }
        }
    }
    glShadeModel(GL_FLAT);
}

void LiteTreemap::drawNothingRead() {
    // A load that read nothing leaves the root alone, holding the reason.
    if (tree->node_count() != 1 || tree->read_error_count() == 0) return;
    const std::string* reason = tree->read_error(0);
    if (!reason) return;
    drawFramedBox(bounds, Color{224, 224, 224, 255}, Color::black);
    if (!labelFont) return;
    glColor4ub(0, 0, 0, 255);
    labelFont->drawCentered(*reason, (bounds.xmin + bounds.xmax) / 2,
                            (bounds.ymin + bounds.ymax) / 2 - labelFont->height() / 2);
}

// ---- keys and pointer ----

void LiteTreemap::keyEvent(int key, bool down) {
    // 'd' sets the drawer's suppress flag and 'D' clears it. DrawOnly goes with the first so that
    // a picture drawn that way is not kept as the copy.
    if (key == 'd' && down) {
        drawer->suppress = true;
        state = RedrawState::DrawOnly;
        repaint();
    } else if (key == 'D' && down) {
        drawer->suppress = false;
        state = RedrawState::DrawAndKeep;
        repaint();
    } else if (key == KeyShift) {
        // Follows the key both down and up: while Shift is held, moves leave the pick, the pop-up
        // and the labels alone.
        freeze = down;
    } else if (key == 'o' && down && layoutKind == LayoutKind::ScatterPlot) {
        repaint();
    } else if (key == 'l' && down) {
        legend.toggle(*this);
        // The legend is part of the saved copy.
        if (state == RedrawState::RestoreCopy) state = RedrawState::DrawAndKeep;
        repaint();
    }
}

void LiteTreemap::onMove(Field* event) {
    int mod = 0;
    if (event)
        if (Field* m = event->get("mod")) mod = m->getInt();
    pointerMoved(eventX(event), eventY(event), mod);
}

void LiteTreemap::pointerMoved(float px, float py, int modifiers) {
    if (!freeze && pathPopup->getState() != Interactor3States::Down) {
        // The drawing picks at the new position and the path, the pop-up and
        // the labels follow that pick in the same frame (followPick).
        pointerPickPending = true;
        collector.setPickPoint(static_cast<int32_t>(px), static_cast<int32_t>(py));
        const float dx = px - lastMouseX, dy = py - lastMouseY;
        // Travel is measured from the previous event, not from where the pop-up appeared: a move
        // by 20 and 20 gives 800 and counts as far, one by 20 and 15 gives 625 and does not.
        const bool far = dx * dx + dy * dy > farMove;
        // With a modifier held, the pop-up neither hides nor follows, so the pointer can travel
        // without disturbing it.
        if (pathPopup->isVisible() && modifiers == 0) {
            if (far)
                pathPopup->setVisible(false);
            else
                pathPopup->setPosition({px, py});
        }
        if (labels->isVisible() && far) hideLabels(false);
        repaint();
    }
    // Updated even when frozen, so the first move after a freeze is not measured from an old
    // position; hoverTarget relies on the difference too.
    lastMouseX = px;
    lastMouseY = py;
}

// Runs right after a pick in drawSelf, when the collector holds the path for the new position.
// pickPath is copied because valueChanged reads it later, after other picks may have replaced the
// collector's own.
void LiteTreemap::followPick() {
    pointerPickPending = false;
    if (freeze || pathPopup->getState() == Interactor3States::Down) return;
    pickPath = collector.pathCopy();
    // A pick of 0 leaves the pop-up and the labels on their last node.
    if (collector.getPicked() == 0) return;
    pathPopup->setNode(static_cast<int>(collector.getPicked()));
    labels->setCurrentNode(static_cast<int>(collector.getPicked()));
    labels->setPathBoxes(pickPath);
    labels->updateLabels();
}

bool LiteTreemap::acceptPress(Field* event) {
    // The press is refused while the pop-up stands on the root, as there is no path to choose
    // from.
    if (pathPopup->getNode() <= 0) return false;
    return pathPopup->press(event);
}

void LiteTreemap::onDrag(Field* event) {
    pathPopup->drag(event);
}

void LiteTreemap::onRelease(Field* event) {
    pathPopup->release(event);
}

void LiteTreemap::onAbort(Field* event) {
    if (pathPopup->getState() == Interactor3States::Down) pathPopup->abort(event);
}

void LiteTreemap::onLeave(Field*) {
    repaint();
}

// Moves the pick point without setting pointerPickPending, so the pop-up and the labels wait for
// the first move inside.
void LiteTreemap::pointerEntered(Field* event) {
    if (freeze || pathPopup->getState() == Interactor3States::Down) return;
    lastMouseX = eventX(event);
    lastMouseY = eventY(event);
    collector.setPickPoint(static_cast<int32_t>(lastMouseX), static_cast<int32_t>(lastMouseY));
    repaint();
}

// Gives the picked node and its box, the last of the path, if the last drawing's pick still
// matches the pointer. On false, node and target are left unwritten.
bool LiteTreemap::hoverTarget(unsigned& node, box& target) const {
    if (!pickedLastDraw || collector.hasClip() || collector.getPath().empty()) return false;
    if (overPanel || pathPopup->isVisible()) return false;
    if (!static_cast<const InteractorEnterLeave*>(this)->isInside()) return false;
    // Frozen, the pick stays where it was while the pointer moves on.
    if (static_cast<int32_t>(lastMouseX) != collector.getPickX() ||
        static_cast<int32_t>(lastMouseY) != collector.getPickY())
        return false;
    const float px = static_cast<float>(collector.getPickX());
    const float py = static_cast<float>(collector.getPickY());
    if (!(bounds.xmin <= px && px <= bounds.xmax && bounds.ymin <= py && py <= bounds.ymax))
        return false;
    node = collector.getPicked();
    target = collector.getPath().back();
    return true;
}

// Shows the labels once the pointer rests, and returns true just when it did so.
bool LiteTreemap::onIdle(Field*) {
    if (layoutKind == LayoutKind::ScatterPlot || labels->isVisible() || isAnimating() ||
        labelSuppress)
        return false;
    showLabels();
    repaint();
    return true;
}

// ---- observer roles ----

void LiteTreemap::setSelection(const box& b) {
    // The same box serves the shade in drawSelf and the collector's clipping, so both are set
    // together; an empty box clears them.
    selection = b;
    collector.setClipBox(b);
}

// Turns the pop-up's value, counted from the tree's root, into a place in pickPath by taking off
// the display root's depth. With the root 3 levels down and a value of 5, a is 2: pickPath[2]
// becomes the selection, its middle the pick point, and labels go to depth 3.
void LiteTreemap::valueChanged(BoundedRangeObservable*) {
    const float v = pathPopup->getValue();
    int r = 0;
    for (unsigned n = root; n != 0; n = tree->parent[n]) ++r;
    const float a = v - static_cast<float>(r);
    const int k = static_cast<int>(a);
    // a is tested rather than k, because -0.5 is cut to 0 and would pass as the first box.
    if (a >= 0 && static_cast<size_t>(k) < pickPath.size()) {
        const box b = pickPath[static_cast<size_t>(k)];
        setSelection(b);
        collector.setPickPoint(static_cast<int32_t>((b.xmin + b.xmax) / 2),
                               static_cast<int32_t>((b.ymin + b.ymax) / 2));
        collector.setLabelDepth(static_cast<unsigned>(a + 1));
    } else {
        setSelection(box{});
        collector.setLabelDepth(1);
    }
}

void LiteTreemap::rangeChanged(BoundedRangeObservable*) {
    // The shade belongs to the choice being made and is cleared even if setRoot then refuses the
    // node.
    setSelection(box{});
    setRoot(pathPopup->getSelectedNode());
}

// Between begin and end, frames are drawn without saving a copy that the next change would make
// useless; the first drawing after end saves one again.
void LiteTreemap::begin(BeginEndObservable*) {
    state = RedrawState::DrawOnly;
}

void LiteTreemap::end(BeginEndObservable*) {
    state = RedrawState::DrawAndKeep;
}

void LiteTreemap::changed(ChangeObservable*) {
    collector.setLabelAll(!collector.getLabelAll());
}

}  // namespace lumara
