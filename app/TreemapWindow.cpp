#include "app/TreemapWindow.h"

#include <GL/glut.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "app/ControlsTab.h"
#include "fonts/Font.h"
#include "lite/LiteSlider.h"
#include "lite/Properties.h"
#include "lite/Recorder.h"

namespace lumara {

bool TreemapWindow::savingFrames = false;

namespace {

constexpr int keyEnter = 13;
constexpr int keyEscape = 27;
constexpr int keySpace = 32;
constexpr int rightButton = 2;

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
      saveUnder(new SaveUnder(static_cast<unsigned>(glutGet(GLUT_SCREEN_WIDTH)),
                              static_cast<unsigned>(glutGet(GLUT_SCREEN_HEIGHT)), true)),
      sizeName(sizeName),
      weightName(weightName),
      colorName(colorName),
      drawer(new FastDrawer(tree, colourColumn(tree, colorName), 32768)) {
    Font* fallback = Font::getFont("Arial", 0, 12);
    labelFont = Properties::instance().getFont("label.font", fallback);
    monitorFont = Properties::instance().getFont("monitor.label.font", fallback);
    blendModel = new DefaultBoundedRangeObservable(0, 1, 0, 0);
    transparencyModel = new DefaultBoundedRangeObservable(0, 100, 0, 0);
    plotRangeModel = new DefaultBoundedRangeObservable(1, 30, 1, 14);

    const box b = getBounds();
    const float h = monitorHeight();
    speed = new LiteSpeed(nullptr, box{b.xmin, b.ymax - h, b.xmax, b.ymax}, monitorFont);
    treemap = new LiteTreemap(box{b.xmin, b.ymin, b.xmax, b.ymax - h}, saveUnder, drawer, labelFont,
                              tree, "name", sizeName, weightName, colorName, blendModel,
                              transparencyModel, plotRangeModel);
    // Sizes shown in the hover details and the top strip are the weight's.
    treemap->setWeightName(weightName);
    addChild(treemap);

    panel = new ControlsTab(treemap, b, labelFont, blendModel, transparencyModel, plotRangeModel);
    panel->selectSortOrder("<" + sizeName);
    panel->selectSizeAttribute(sizeName);
    panel->selectXAttribute(sizeName);
    panel->selectYAttribute(weightName);
    panel->selectColorAttribute(colorName);
    panel->selectColorRamp(1);
    panel->selectLayout(0);
    addChild(panel);
    panel->setVisible(false);

    speed->setTreemap(treemap);
    addChild(speed);
}

TreemapWindow::~TreemapWindow() = default;

Lite* TreemapWindow::clone() const {
    return new TreemapWindow(getTitle(), getBounds(), *tree, sizeName, weightName, colorName);
}

float TreemapWindow::monitorHeight() const {
    return monitorFont ? monitorFont->height() : 0.0f;
}

void TreemapWindow::reshaped(int, int) {
    const box b = getBounds();
    const float h = monitorHeight();
    const box area{b.xmin, b.ymin, b.xmax, b.ymax - h};
    treemap->invalidate(false);
    treemap->setBounds(area);
    speed->setBounds(box{b.xmin, b.ymax - h, b.xmax, b.ymax});
    panel->getBorderSlider()->setDragArea(area);
    panel->getBlendSlider()->setDragArea(area);
}

void TreemapWindow::stepRecorder(int delta) {
    Recorder* recorder = panel->getRecorder();
    if (recorder->count() == 0) return;
    recorder->move(delta);
    recorder->fireRangeChanged();
}

void TreemapWindow::toggleFrameSaving() {
    // Saving may have stopped by itself on a write failure.
    if (savingFrames && !getScreenshotPrefix().empty()) {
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
    const std::filesystem::path folder = std::filesystem::current_path(ignored);
    std::cout << "Saving frames to " << (folder / screenshotFileName(frameSavingStart)).string()
              << " onwards\n"
              << std::flush;
}

std::string TreemapWindow::screenshotFileName(int number) {
    return std::filesystem::path(screenshotFile(number)).filename().string();
}

void TreemapWindow::keyEvent(int key, bool down, int, int) {
    switch (key) {
        case keyEscape:
            // At once: the windowing library's clean-up at exit is skipped.
            std::cout.flush();
            std::cerr.flush();
            std::fflush(nullptr);
            _exit(0);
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
        default:
            treemap->keyEvent(key, down);
            return;
    }
    repaint();
}

void TreemapWindow::mouseButtonEvent(int button, bool pressed, int x, int y) {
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
