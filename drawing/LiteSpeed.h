// The speed monitor: a one-line strip along the treemap. On the right it
// tells how fast the treemap was last drawn; on the left it shows the path
// from the tree's root down to the node last found under the pointer as a
// row of breadcrumbs, and clicking one makes that node the treemap's root.
#pragma once

#include <string>
#include <vector>

#include "drawing/FrameEstimate.h"
#include "lite/Interactor.h"
#include "lite/Lite.h"

namespace lumara {

class Font;
class LiteTreemap;

class LiteSpeed : public LiteBounded, public Interactor3States, public LongFrameListener {
  public:
    // The treemap may be set later; drawing and clicks need it.
    LiteSpeed(LiteTreemap* treemap, const box& bounds, Font* font);

    virtual void setTreemap(LiteTreemap* t) { treemap = t; }
    LiteTreemap* getTreemap() const { return treemap; }
    Font* getFont() const { return font; }

    Interactor* getInteractor(const std::string& name, bool flag) override;
    Lite* clone() const override;
    void drawSelf(const RenderContext* context) override;
    void onRelease(Field* event) override;

    // Where each breadcrumb of the last drawing starts, then where the last
    // one drawn ends.
    const std::vector<float>& getPositions() const { return positions; }
    // The nodes of those breadcrumbs, the root first.
    const std::vector<unsigned>& getCrumbs() const { return crumbs; }

    // Shown left of the speed text, the first that fits: the display root's
    // summary and which column gives the area ("/usr  2.7 GiB  123,456
    // items  |  area: size (log)  |  "), or the summary alone.
    std::vector<std::string> infoTexts() const;

    // Before a frame expected to take long: the strip says "Drawing N
    // items..." on the screen at once (drawn into the front buffer, so the
    // last picture stays around it), and returns to its usual texts with
    // the next drawing.
    void longFrameAhead(double items) override;
    static std::string noticeText(double items);

    // The speed text for a frame rate and a count of drawn items. A rate of 0
    // (nothing drawn yet) shows 0 seconds per frame.
    static std::string speedText(float framesPerSecond, int count);

  protected:
    LiteTreemap* treemap;
    Font* font;
    std::vector<float> positions;
    std::vector<unsigned> crumbs;
    // Shown alone while not empty.
    std::string notice;

    // The nodes from the root down to the path pop-up's node.
    std::vector<unsigned> pathNodes() const;
};

}  // namespace lumara
