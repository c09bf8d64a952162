// A text label moved away from the point it names, with a leader line from
// that point to wherever the label ended up.
#pragma once

#include <string>
#include <vector>

#include "lite/LiteLabel.h"

namespace lumara {

class LiteDisplacedLabel : public LiteLabel {
  public:
    // The label starts at its anchor (centred on it with centred alignment)
    // and its leader holds the anchor alone.
    LiteDisplacedLabel(const std::string& text, Point anchor, int alignment, Font* font,
                       Color textColor, Color backgroundColor, Color haloColor);

    // Leader line (halo, then text colour) under the label itself.
    void drawSelf(const RenderContext* context) override;
    Lite* clone() const override;

    virtual Point getAnchor() const { return anchor; }
    virtual const std::vector<Point>& getLeader() const { return leader; }
    virtual void addLeaderPoint(Point p) { leader.push_back(p); }
    // Back to the anchor alone.
    virtual void resetLeader() { leader.assign(1, anchor); }

    float getAlphaFactor() const { return alphaFactor; }
    void setAlphaFactor(float f) { alphaFactor = f; }

  protected:
    Point anchor;
    std::vector<Point> leader;
    float alphaFactor = 1.0f;
};

}  // namespace lumara
