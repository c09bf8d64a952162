/*
 * Makes one label per anchor, has a layout move them within the bounds, and draws them blended
 * over the picture.
 */
#include "drawing/PickCollector.h"

#include <GL/gl.h>

#include "drawing/LabelLayout.h"
#include "drawing/LiteDisplacedLabel.h"
#include "table/color.h"

namespace lumara {

void PickCollector::placeLabels(const box& bounds, Font* font, float fraction,
                                const NodeNames& names) {
    if (anchors.empty()) return;
    LabelLayout::LabelList labels;
    labels.reserve(anchors.size());
    for (size_t i = 0; i < anchors.size(); ++i) {
        // An anchor without a node of its own is labelled with node 0.
        const unsigned node = i < labelNodes.size() ? labelNodes[i] : 0;
        const std::string text = names(node);
        auto* label =
            new LiteDisplacedLabel(text, {anchors[i].x, anchors[i].y}, LiteLabel::AlignCenter, font,
                                   Color::black, Color::transparent, Color::white);
        label->setAlphaFactor(fraction);
        labels.push_back(label);
    }

    const Lite::Point centre{(clip.xmin + clip.xmax) * 0.5f, (clip.ymin + clip.ymax) * 0.5f};
    // Half the clip's width: a clip from x = 100 to 140 gives centre 120 and radius 20.
    const float radius = (clip.xmax - clip.xmin) * 0.5f;
    if (hasClip()) {
        LabelLayoutRect layout(bounds, false);
        layout.layoutLabels(labels, centre, radius);
    } else {
        LabelLayoutSimple layout(bounds);
        layout.layoutLabels(labels, centre, radius);
    }

    // Saves the blend switch and blend function, so the matching pop undoes both changes below for
    // whatever is drawn next.
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    RenderContext context;
    context.picking = false;
    for (LiteDisplacedLabel* label : labels) label->render(&context);
    glPopAttrib();
}

}  // namespace lumara
