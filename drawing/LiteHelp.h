// The in-window help: the keys and mouse actions in a light panel with a
// frame, in two columns (a line splits at its first run of two spaces; a
// line starting with spaces goes on in the second column), drawn over the treemap in the middle of
// an area (the treemap's bounds). It is never hit by picking, so the pointer keeps acting on the
// treemap below while it is shown.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "lite/Lite.h"
#include "table/box.h"

namespace lumara {

class Font;

class LiteHelp : public LiteBounded {
  public:
    // Space between the frame and the text.
    static constexpr float pad = 8;

    LiteHelp(Font* font, std::vector<std::string> lines);

    Lite* clone() const override;
    void drawSelf(const RenderContext* context) override;

    // Puts the panel in the middle of `area`; a panel larger than the area
    // keeps its top left corner at the area's.
    void placeIn(const box& area);
    const std::vector<std::string>& getLines() const { return lines; }

  private:
    Font* font;
    std::vector<std::string> lines;
    // Each line's two columns, and where the second starts.
    std::vector<std::pair<std::string, std::string>> columns;
    float second = 0;
    float width = 0, height = 0;
};

}  // namespace lumara
