// The application's only window: the treemap filling it, the speed monitor
// in a strip along the top and the floating controls panel, hidden at first.
// It owns the window-level keys (Escape or "q" quits, "s" saves every frame,
// Space shows the panel, Enter records, the arrows replay, Backspace and Home
// zoom out, F1 or "?" shows the keys), the right button (shows the panel at
// the pointer) and the wheel (zooms in towards the pointer and out); other
// keys go to the treemap.
#pragma once

#include <string>
#include <vector>

#include "drawing/FastDrawer.h"
#include "drawing/LiteSpeed.h"
#include "drawing/LiteTreemap.h"
#include "drawing/SaveUnder.h"
#include "lite/Interactor.h"
#include "lite/LiteWindow.h"
#include "table/observable.h"
#include "table/observable_tree.h"

namespace lumara {

class ControlsTab;
class Font;
class LiteHelp;

class TreemapWindow : public LiteWindow, public Interactor3States {
  public:
    // Display mode: RGBA, double buffer, stencil.
    static constexpr unsigned displayMode = 34;

    TreemapWindow(const std::string& title, const box& bounds, ObservableTree& tree,
                  const std::string& sizeName, const std::string& weightName,
                  const std::string& colorName);
    ~TreemapWindow() override;

    Lite* clone() const override;
    void reshaped(int width, int height) override;
    void keyEvent(int key, bool down, int x, int y) override;
    void mouseButtonEvent(int button, bool pressed, int x, int y) override;

    LiteTreemap* getTreemap() const { return treemap; }
    ControlsTab* getPanel() const { return panel; }
    LiteSpeed* getSpeed() const { return speed; }
    FastDrawer* getDrawer() const { return drawer; }
    LiteHelp* getHelp() const { return help; }
    // Whether a key event ends the program (Escape or "q", pressed or
    // released).
    static bool quits(int key);
    // The lines of the help page's keys and mouse section, unindented.
    static std::vector<std::string> keysHelp();

    // Zooming: the display root becomes `node` (animated for the panel's
    // animation length); the child of the display root whose box holds the
    // point (window pixels, y up), when it has children of its own; the
    // display root's parent. Each answers whether the display root changed.
    bool zoomTo(unsigned node);
    bool zoomTowards(float x, float y);
    bool zoomOut();
    // A failed write stops the saving by itself (the prefix is cleared).
    static bool isSavingFrames() { return savingFrames && !getScreenshotPrefix().empty(); }

  private:
    // The drawer of the boxes: the setting treemap.drawer (auto, raster or
    // gl), unless LUMARA_DRAWER says otherwise; auto fills them on the
    // processor when GL's renderer is a software one.
    void useDrawerSetting();

    ObservableTree* tree;
    SaveUnder* saveUnder;
    std::string sizeName, weightName, colorName;
    FastDrawer* drawer;
    LiteTreemap* treemap = nullptr;
    Font* labelFont;
    Font* monitorFont;
    DefaultBoundedRangeObservable* blendModel;
    DefaultBoundedRangeObservable* transparencyModel;
    DefaultBoundedRangeObservable* plotRangeModel;
    ControlsTab* panel = nullptr;
    LiteSpeed* speed = nullptr;
    LiteHelp* help = nullptr;

    static bool savingFrames;
    int frameSavingStart = 0;
    // "s": saving every frame on or off, saying where the frames go.
    void toggleFrameSaving();
    static std::string screenshotFileName(int number);

    float monitorHeight() const;
    void stepRecorder(int delta);
};

}  // namespace lumara
