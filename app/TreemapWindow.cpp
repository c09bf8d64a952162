/*
 * Builds the main window around one tree and turns keys, buttons and the wheel into zooms,
 * recorder steps and frame saving. The constructor makes the drawer and the range models first,
 * then hands the same models to the treemap and the controls panel, so that both work on shared
 * values. Zooms go through zoomTo, which borrows the panel's tree animation and its length. The
 * split between the speed strip and the treemap is worked out in the constructor and again in
 * reshaped, and the two must agree.
 */
#include "app/TreemapWindow.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "app/ControlsTab.h"
#include "app/help.h"
#include "drawing/Animate.h"
#include "drawing/LiteHelp.h"
#include "drawing/RasterDrawer.h"
#include "fonts/Font.h"
#include "lite/LiteSlider.h"
#include "lite/Properties.h"
#include "lite/Recorder.h"

namespace lumara {

// Shared by all windows. It stays true when a failed write clears the prefix, so it means
// something only together with a non-empty prefix.
bool TreemapWindow::savingFrames = false;

namespace {

// The keys without a printable character arrive as their ASCII codes.
constexpr int keyBackspace = 8;
constexpr int keyEnter = 13;
constexpr int keyEscape = 27;
constexpr int keySpace = 32;
constexpr int rightButton = 2;
// A turn of the wheel arrives through mouseButtonEvent as a button number of its own.
constexpr int wheelUp = 3;
constexpr int wheelDown = 4;
// Levels of boxes that move in a zoom's animation.
constexpr unsigned zoomDepth = 5;

// A zoom's boxes moving from the old display root's layout to the new one's;
// once the clock has run out it has the treemap laid out, kept and picked
// again (the last frame of an animation leaves it drawing without a copy).
class ZoomAnimation : public Animate {
  public:
    ZoomAnimation(Animate* boxes, LiteTreemap* treemap) : boxes(boxes), treemap(treemap) {}
    void step(float t) override {
        boxes->step(t);
        if (!treemap->isAnimating()) treemap->invalidate(false);
    }

  private:
    Animate* boxes;
    LiteTreemap* treemap;
};

// The drawer's colour column: the existing one, a new one when the name is free, or null when a
// column of another type has the name. The second lookup tells that last case from a missing
// column, since the cast gives null for both.
column_of<float>* colourColumn(ObservableTree& tree, const std::string& name) {
    if (auto* c = dynamic_cast<column_of<float>*>(tree.find_column(name))) return c;
    if (tree.find_column(name)) return nullptr;  // taken by another type
    auto* c = new column_of<float>(name, 10, 0.0f);
    tree.add_column(c);
    return c;
}

}  // namespace

TreemapWindow::TreemapWindow(const std::string& title, const box& bounds, ObservableTree& tree,
                             const std::string& sizeName, const std::string& weightName,
                             const std::string& colorName)
    : LiteWindow(title, bounds, displayMode),
      tree(&tree),
      saveUnder(new SaveUnder(static_cast<unsigned>(getScreenWidth()),
                              static_cast<unsigned>(getScreenHeight()), true)),
      sizeName(sizeName),
      weightName(weightName),
      colorName(colorName),
      drawer(new FastDrawer(tree, colourColumn(tree, colorName), 32768)) {
    // Reads GL's renderer string, so it needs a current GL context and the drawer built above.
    useDrawerSetting();
    Font* fallback = Font::getFont("Arial", 0, 12);
    labelFont = Properties::instance().getFont("label.font", fallback);
    monitorFont = Properties::instance().getFont("monitor.label.font", fallback);
    blendModel = new DefaultBoundedRangeObservable(0, 1, 0, 0);
    transparencyModel = new DefaultBoundedRangeObservable(0, 100, 0, 0);
    // The arguments are minimum, maximum, value and extent: the range starts out covering 1 to 15
    // within 1 to 30.
    plotRangeModel = new DefaultBoundedRangeObservable(1, 30, 1, 14);

    const box b = getBounds();
    const float h = monitorHeight();
    // The strip is cut off the top, where y is largest: in a window from 0 to 600 with a font 15
    // high it spans 585 to 600 and the treemap 0 to 585. The treemap does not exist yet, so it is
    // linked further down.
    speed = new LiteSpeed(nullptr, box{b.xmin, b.ymax - h, b.xmax, b.ymax}, monitorFont);
    treemap = new LiteTreemap(box{b.xmin, b.ymin, b.xmax, b.ymax - h}, saveUnder, drawer, labelFont,
                              tree, "name", sizeName, weightName, colorName, blendModel,
                              transparencyModel, plotRangeModel);
    // Sizes shown in the hover details and the top strip are the weight's.
    treemap->setWeightName(weightName);
    addChild(treemap);

    panel = new ControlsTab(treemap, b, labelFont, blendModel, transparencyModel, plotRangeModel);
    // The treemap was built with these column names already; choosing them on the panel as well
    // sets the panel's side, together with the sort order, ramp and layout that the treemap's
    // constructor was not given.
    panel->selectSortOrder("<" + sizeName);
    panel->selectSizeAttribute(sizeName);
    panel->selectXAttribute(sizeName);
    panel->selectYAttribute(weightName);
    panel->selectColorAttribute(colorName);
    panel->selectColorRamp(1);
    panel->selectLayout(LayoutKind::Squarified);
    addChild(panel);
    panel->setVisible(false);

    speed->setTreemap(treemap);
    treemap->setLongFrameListener(speed);
    addChild(speed);

    help = new LiteHelp(labelFont, keysHelp());
    help->placeIn(treemap->getBounds());
    addChild(help);
    help->setVisible(false);
}

void TreemapWindow::useDrawerSetting() {
    DrawerChoice choice = DrawerChoice::Auto;
    const std::string setting = Properties::instance().getString("treemap.drawer", "auto");
    if (!parseDrawerChoice(setting, choice))
        std::cerr << "treemap.drawer " << setting
                  << " names no drawer (auto, raster or gl): auto is used" << std::endl;
    // The environment is consulted last, so it has the final word over the setting.
    choice = drawerFromEnvironment(choice);
    // Where GL itself draws on the processor, the boxes are filled there
    // directly.
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // A raster drawer that is already there is kept, so a repeated call makes no second one.
    if (!useRasterDrawer(choice, renderer))
        drawer->raster = nullptr;
    else if (!drawer->raster)
        drawer->raster = new RasterDrawer;
}

// A heading is a non-empty line that does not start with a space. Lines are collected from the
// wanted heading up to the next one, blank lines between them included, and trailing blanks are
// dropped. Exactly four spaces come off the front: six leave two, and a line with fewer than four
// stays as it is. Without the section the list is empty.
std::vector<std::string> TreemapWindow::keysHelp() {
    std::vector<std::string> lines;
    std::istringstream page(help_page());
    bool inSection = false;
    for (std::string line; std::getline(page, line);) {
        const bool heading = !line.empty() && line[0] != ' ';
        if (heading) {
            if (inSection) break;
            inSection = line == "KEYS AND MOUSE";
            continue;
        }
        if (!inSection) continue;
        lines.push_back(line.compare(0, 4, "    ") == 0 ? line.substr(4) : line);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

bool TreemapWindow::quits(int key) {
    return key == keyEscape || key == 'q';
}

bool TreemapWindow::zoomTo(unsigned node) {
    // Node numbers run from 0 to node_count() - 1; a larger one is refused before anything indexes
    // with it.
    if (node == treemap->getRoot() || node >= tree->node_count()) return false;
    const int ms = static_cast<int>(panel->getAnimationModel()->getValue() * 1000);
    // The scatter plot has no boxes to move.
    AnimateTree* boxes = panel->getTreeAnimation();
    const bool animated = ms > 0 && boxes && treemap->getLayoutKind() != LayoutKind::ScatterPlot;
    if (animated) {
        // A zoom still running is taken over from where its boxes go.
        boxes->reset();
        // The start boxes must be read before setRoot, which changes what computeBoxList measures;
        // the end boxes are read after it.
        treemap->computeBoxList(0, zoomDepth, boxes->getStartBoxes());
    }
    treemap->setRoot(static_cast<int>(node));
    if (animated) {
        treemap->computeBoxList(0, zoomDepth, boxes->getEndBoxes());
        treemap->setAnimation(new ZoomAnimation(boxes, treemap));
        treemap->startAnimation(ms);
    }
    repaint();
    return true;
}

bool TreemapWindow::zoomTowards(float x, float y) {
    const unsigned root = treemap->getRoot();
    // Boxes are indexed by node number, so the vector spans the whole tree although only the root
    // and its children are asked for.
    std::vector<box> boxes(tree->node_count());
    treemap->computeBoxList(0, 1, boxes);
    for (unsigned c : tree->children(root)) {
        const box& b = boxes[c];
        // The upper edges are left out, so a point on a shared edge belongs to one child: with
        // boxes from 0 to 100 and 100 to 200, x = 100 falls in the second. A leaf under the point
        // ends the search without a zoom.
        if (b.xmin <= x && x < b.xmax && b.ymin <= y && y < b.ymax)
            return !tree->is_leaf(c) && zoomTo(c);
    }
    return false;
}

bool TreemapWindow::zoomOut() {
    const unsigned root = treemap->getRoot();
    // Node 0 is the top of the tree; the test comes first so that its parent is never looked up.
    return root != 0 && zoomTo(tree->parent[root]);
}

TreemapWindow::~TreemapWindow() = default;

Lite* TreemapWindow::clone() const {
    // The new window shares the tree but starts from the constructor's defaults: the zoom and
    // later choices on the panel are not carried over.
    return new TreemapWindow(getTitle(), getBounds(), *tree, sizeName, weightName, colorName);
}

float TreemapWindow::monitorHeight() const {
    // Without a font the strip has no height and the treemap takes the whole window.
    return monitorFont ? monitorFont->height() : 0.0f;
}

// The new size is taken from getBounds rather than from the arguments, so the window's bounds must
// be up to date before this runs.
void TreemapWindow::reshaped(int, int) {
    const box b = getBounds();
    const float h = monitorHeight();
    const box area{b.xmin, b.ymin, b.xmax, b.ymax - h};
    treemap->invalidate(false);
    treemap->setBounds(area);
    speed->setBounds(box{b.xmin, b.ymax - h, b.xmax, b.ymax});
    panel->getBorderSlider()->setDragArea(area);
    panel->getBlendSlider()->setDragArea(area);
    help->placeIn(area);
}

void TreemapWindow::stepRecorder(int delta) {
    Recorder* recorder = panel->getRecorder();
    if (recorder->count() == 0) return;
    recorder->move(delta);
    // Observers are told explicitly after the move; ReplayTransitions, for one, starts its
    // transition from such a notice.
    recorder->fireRangeChanged();
}

void TreemapWindow::toggleFrameSaving() {
    // Saving may have stopped by itself on a write failure.
    if (savingFrames && !getScreenshotPrefix().empty()) {
        // The counter holds the next number to use: a start of 10 and a counter of 13 mean frames
        // 10 to 12, while a counter still at 10 gives last = 9 and no frames.
        const int first = frameSavingStart, last = getScreenshotCounter() - 1;
        if (last >= first)
            std::cout << "Saved frames " << screenshotFileName(first) << " to "
                      << screenshotFileName(last) << "\n";
        else
            std::cout << "Saved no frames\n";
        std::cout << std::flush;
        clearScreenshotPrefix();
        setTimeScale(1.0f);
        savingFrames = false;
        return;
    }
    setTimeScale(5.0f);
    setScreenshotPrefix("save");
    savingFrames = true;
    frameSavingStart = getScreenshotCounter();
    std::error_code ignored;
    // With an error code this overload does not throw: if the folder cannot be found the path is
    // empty and the message shows the bare file name.
    const std::filesystem::path folder = std::filesystem::current_path(ignored);
    std::cout << "Saving frames to " << (folder / screenshotFileName(frameSavingStart)).string()
              << " onwards\n"
              << std::flush;
}

std::string TreemapWindow::screenshotFileName(int number) {
    return std::filesystem::path(screenshotFile(number)).filename().string();
}

void TreemapWindow::keyEvent(int key, bool down, int, int) {
    if (quits(key)) {
        // At once: the windowing library's clean-up at exit is skipped.
        std::cout.flush();
        std::cerr.flush();
        // _exit runs no exit handlers and flushes no stdio buffers, so pending output has to be
        // written out here.
        std::fflush(nullptr);
        _exit(0);
    }
    switch (key) {
        case 's':
            if (down) toggleFrameSaving();
            break;
        case keyEnter:
            if (!down) panel->recordState();
            break;
        case keySpace:
            if (down) panel->setVisible(!panel->isVisible());
            if (down) panel->keepInside(treemap->getBounds());
            break;
        case KeyLeft:
        case KeyRight:
            if (down)
                stepRecorder(key == KeyLeft ? -1 : 1);
            else if (panel->getRecorder()->count() != 0)
                treemap->endAnimation();
            break;
        case keyBackspace:
            if (down) zoomOut();
            break;
        case KeyHome:
            if (down) zoomTo(0);
            break;
        case KeyF1:
        case '?':
            if (down) help->setVisible(!help->isVisible());
            break;
        default:
            // Other keys go to the treemap, releases included, and skip the repaint below.
            treemap->keyEvent(key, down);
            return;
    }
    repaint();
}

void TreemapWindow::mouseButtonEvent(int button, bool pressed, int x, int y) {
    // The wheel zooms, on its presses only; the buttons' handling never
    // sees it.
    if (button == wheelUp || button == wheelDown) {
        const box p = panel->getBounds();
        // A wheel turn over the visible panel does not zoom; a hidden panel's bounds do not count.
        const bool overPanel =
            panel->isVisible() && p.xmin <= x && x < p.xmax && p.ymin <= y && y < p.ymax;
        if (pressed && !overPanel) {
            if (button == wheelUp)
                zoomTowards(static_cast<float>(x), static_cast<float>(y));
            else
                zoomOut();
        }
        return;
    }
    // Once the panel has been handled, the press still goes on to the base class, unlike the
    // wheel's.
    if (button == rightButton && pressed) {
        panel->setVisible(!panel->isVisible());
        panel->setPosition({static_cast<float>(x), static_cast<float>(y)});
        // Near an edge the panel stays whole inside the treemap.
        panel->keepInside(treemap->getBounds());
        repaint();
    }
    LiteWindow::mouseButtonEvent(button, pressed, x, y);
}

}  // namespace lumara
