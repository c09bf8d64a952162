#include "drawing/LiteTreemap.h"

#include "drawing/LayoutVisu.h"

namespace lumara {

LiteTreemap::LiteTreemap(const box& bounds, FastDrawer* drawer, ObservableTree& tree,
                         const std::string& nameName, const std::string& sizeName,
                         const std::string& previousSizeName, const std::string& colorName)
    : LiteGroup(bounds),
      tree(&tree),
      nameName(nameName),
      sizeName(sizeName),
      previousSizeName(previousSizeName),
      colorName(colorName),
      xName(sizeName),
      yName(previousSizeName),
      drawer(drawer) {
    bindColumn(sizeName, size, sizeMin, sizeMax);
    bindColumn(colorName, color, colorMin, colorMax);
    bindColumn(xName, x, xMin, xMax);
    bindColumn(yName, y, yMin, yMax);
    if (!tree.find_column(nameName)) tree.add_column(new column_of<std::string>("name", 10, ""));
    layout = layoutFor(0, this);
}

LiteTreemap::LiteTreemap(const LiteTreemap& o)
    : collected(),
      LiteGroup(o.bounds),
      state(1),
      tree(o.tree),
      nameName(o.nameName),
      sizeName(o.sizeName),
      previousSizeName(o.previousSizeName),
      colorName(o.colorName),
      xName(o.xName),
      yName(o.yName),
      size(o.size),
      sizeMin(o.sizeMin),
      sizeMax(o.sizeMax),
      color(o.color),
      colorMin(o.colorMin),
      colorMax(o.colorMax),
      x(o.x),
      xMin(o.xMin),
      xMax(o.xMax),
      y(o.y),
      yMin(o.yMin),
      yMax(o.yMax),
      drawer(o.drawer),
      strip(o.strip),
      root(o.root),
      selection(o.selection),
      layoutIndex(o.layoutIndex),
      layout(o.layout) {
    visible = o.visible;
}

Lite* LiteTreemap::clone() const {
    return new LiteTreemap(*this);
}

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

void LiteTreemap::bindColumn(const std::string& name, column_of<float>*& c, float& lo, float& hi) {
    c = findOrCreateFloatColumn(name);
    lo = c ? c->get_min() : 0;
    hi = c ? c->get_max() : 0;
}

void LiteTreemap::setSize(const std::string& name) {
    if (name == sizeName) return;
    previousSizeName = sizeName;
    sizeName = name;
    bindColumn(sizeName, size, sizeMin, sizeMax);
}

void LiteTreemap::setStrip(bool flag) {
    strip = flag;
    state = 1;
}

void LiteTreemap::setRoot(int node) {
    if (node < 0 || static_cast<unsigned>(node) == root) return;
    if (static_cast<unsigned>(node) >= tree->node_count()) return;  // no such node
    root = static_cast<unsigned>(node);
    if (state != 0) state = 1;
}

}  // namespace lumara
