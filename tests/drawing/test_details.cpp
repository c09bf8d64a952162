// What the treemap tells about its nodes: display names (XML tags and ids),
// hover details, the top strip's summary, and the colour legend with its
// shares and swatches.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "drawing/ColorRamp.h"
#include "drawing/FastDrawer.h"
#include "drawing/LiteDetails.h"
#include "drawing/LiteSpeed.h"
#include "drawing/LiteTreemap.h"
#include "drawing/NodeDetails.h"
#include "drawing/NodeNames.h"
#include "drawing/TreemapLegend.h"
#include "lite/LitePath.h"
#include "table/observable_tree.h"
#include "table/units.h"
#include "tests/drawing/gl_fixtures.h"
#include "tests/lite/lite_helpers.h"
#include "tests/support/gl_context.h"
#include "tests/support/rooted.h"

namespace lumara {
namespace {

using testing_support::FixedMetricsFont;
using testing_support::read_pixel;

constexpr float MiB = 1024 * 1024;
constexpr float modified = 1700000000;

// Six pixels a character; remembers the texts it was asked to draw.
struct RecordingFont : FixedMetricsFont {
    std::vector<std::string> drawn;
    RecordingFont() : FixedMetricsFont("recording") {}
    void draw(std::string_view text, float, float) override { drawn.emplace_back(text); }
};

// A folder as the program has it after preparation:
//   /data (0) > docs/ (1) > a.txt (3) 1.5 MiB text, b.md (4) 0.5 MiB text
//             > img/ (2)  > c.png (5) 1 MiB image, empty/ (6) 0 B folder
// sizes and degrees summed up the tree, interior rows undefined everywhere.
struct Folder {
    ObservableTree* t = new ObservableTree(10);
    column_of<std::string>* name = new column_of<std::string>("name", 10, "");
    column_of<float>* size = new column_of<float>("size");
    column_of<float>* log = new column_of<float>("size_log");
    column_of<float>* degree = new column_of<float>("degree");
    column_of<float>* type = new column_of<float>("type");
    column_of<float>* mtime = new column_of<float>("mtime");
    column_of<unsigned>* filter = new column_of<unsigned>("$filter", 10, 0);
    unsigned docs, img, a, b, c, empty;

    Folder() {
        for (column* col :
             std::initializer_list<column*>{name, size, log, degree, type, mtime, filter})
            t->add_column(col);
        size->add_property(meta::unit, meta::bytes);
        type->add_property(meta::type, meta::categorical);
        type->add_property(meta::category_names, "other\nfolder\ntext\nimage");
        mtime->add_property(meta::user_type, meta::unix_time);
        name->set(0) = "/data";
        docs = dir(0, "docs/");
        img = dir(0, "img/");
        a = file(docs, "a.txt", 1.5f * MiB, 2);
        b = file(docs, "b.md", 0.5f * MiB, 2);
        c = file(img, "c.png", 1 * MiB, 3);
        empty = file(img, "empty/", 0, 1);
        mtime->set(a) = modified;
        for (unsigned n : {docs, img, 0u}) {
            float s = 0, d = 0;
            for (unsigned k : t->children(n)) s += size->values[k], d += degree->values[k];
            size->set(n) = s;
            log->set(n) = std::log1p(s);
            degree->set(n) = d;
        }
        for (unsigned n : {0u, docs, img})
            for (size_t i = 0; i < t->column_count(); ++i)
                if (t->get_column(i)->name[0] != '$') t->get_column(i)->undefine(n);
    }
    unsigned dir(unsigned parent, const char* text) {
        const unsigned n = t->add_node(parent);
        name->set(n) = text;
        return n;
    }
    unsigned file(unsigned parent, const char* text, float bytes, float category) {
        const unsigned n = dir(parent, text);
        size->set(n) = bytes;
        log->set(n) = std::log1p(bytes);
        degree->set(n) = 1;
        type->set(n) = category;
        return n;
    }
};

// Elements of a document without names: tags, ids, titles, keys.
//   <doc> (1) > <item id=42> (2), <item title="Blue lamp"> (3),
//               <part key="k1"> (4), <note> (5), <item name="own"> (6),
//               <box label="crate" id=7> (7) > <item> (8)
struct Document {
    ObservableTree* t = new ObservableTree(10);
    column_of<std::string>* name = new column_of<std::string>("name", 10, "");
    column_of<std::string>* tag = new column_of<std::string>("tag", 10, "");
    column_of<float>* id = new column_of<float>("id", 10, 0);
    column_of<std::string>* title = new column_of<std::string>("title", 10, "");
    column_of<std::string>* key = new column_of<std::string>("key", 10, "");
    column_of<std::string>* label = new column_of<std::string>("label", 10, "");

    Document() {
        for (column* col : std::initializer_list<column*>{name, tag, id, title, key, label})
            t->add_column(col);
        name->set(0) = "doc.xml";
        tag->set(0) = "doc.xml";
        element(0, "doc");
        id->set(element(1, "item")) = 42;
        title->set(element(1, "item")) = "Blue lamp";
        key->set(element(1, "part")) = "k1";
        element(1, "note");
        name->set(element(1, "item")) = "own";
        const unsigned box = element(1, "box");
        label->set(box) = "crate";
        id->set(box) = 7;
        element(box, "item");
        // Preparation: interior rows undefined in every column.
        for (unsigned n : {0u, 1u, box})
            for (size_t i = 0; i < t->column_count(); ++i) t->get_column(i)->undefine(n);
    }
    unsigned element(unsigned parent, const char* text) {
        const unsigned n = t->add_node(parent);
        tag->set(n) = text;
        return n;
    }
};

TEST(NodeNames, NameElseTagWithTheFirstIdLikeAttribute) {
    Document d;
    const NodeNames names(d.t);
    struct Case {
        unsigned node;
        const char* name;
        const char* element;
    };
    const Case cases[] = {
        {0, "doc.xml", ""},  // the root is named after the file
        {1, "doc", "<doc>"},
        {2, "item #42", "<item id=\"42\">"},
        {3, "item \"Blue lamp\"", "<item title=\"Blue lamp\">"},
        {4, "part #k1", "<part key=\"k1\">"},
        {5, "note", "<note>"},
        {6, "own", "<item name=\"own\">"},  // a name wins over the tag
        // Interior, hence undefined: its own values still count; "id" comes
        // before "label".
        {7, "box #7", "<box id=\"7\">"},
        {8, "item", "<item>"},
        {99, "", ""},  // no such row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        EXPECT_EQ(names(c.node), c.name);
        if (c.node != 0) {
            EXPECT_EQ(names.element(c.node), c.element);
        }
    }
    // A summed column holds sums at interior rows, not the element's own.
    d.id->add_property(meta::aggregate, meta::sum);
    EXPECT_EQ(NodeNames(d.t)(7), "box \"crate\"");
    // Columns added later are found.
    const NodeNames early(d.t);
    EXPECT_EQ(early(5), "note");
    auto* more = new column_of<std::string>("title", 10, "");
    d.t->set_column(static_cast<size_t>(d.t->index_of_column("title")), more);
    d.t->add_column(new column_of<float>("other"));
    more->set(5) = "Later";
    EXPECT_EQ(early(5), "note \"Later\"");
    // Without a tag column nothing is made up.
    Folder f;
    EXPECT_EQ(NodeNames(f.t)(f.a), "a.txt");
    EXPECT_EQ(NodeNames(f.t).element(f.a), "");
}

TEST(NodeDetails, SizeSharesItemsCategoryAndDateOfEachKindOfNode) {
    Folder f;
    const NodeNames names(f.t);
    NodeDetails d(f.t, &names);
    d.setWeightName("size");
    d.setColorName("type");
    const std::string date = "mtime: " + format_date(modified);
    struct Case {
        unsigned node, root;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {f.a, 0, {"size: 1.5 MiB  (75.0% of parent, 50.0% of /data)", "type: text", date}},
        {f.a, f.docs, {"size: 1.5 MiB  (75.0% of parent, 75.0% of docs/)", "type: text", date}},
        {f.docs, 0, {"size: 2.0 MiB  (66.7% of parent, 66.7% of /data)", "2 items"}},
        {f.docs, f.docs, {"size: 2.0 MiB  (66.7% of parent)", "2 items"}},
        {f.empty, 0, {"size: 0 B  (0.0% of parent, 0.0% of /data)", "type: folder"}},
        {0, 0, {"size: 3.0 MiB", "4 items"}},
        {77, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.node << " under " << c.root);
        EXPECT_EQ(d.lines(c.node, c.root), c.lines);
    }
    EXPECT_EQ(d.path(f.a, 100), "/data/docs/a.txt");
    EXPECT_EQ(d.path(0, 100), "/data");
    EXPECT_EQ(d.path(f.a, 10), ".../a.txt");
    EXPECT_EQ(d.path(f.a, 5), "...xt");  // no separator left to cut at
    EXPECT_EQ(d.summary(0), "/data  3.0 MiB  4 items");
    EXPECT_EQ(d.summary(f.img), "img/  1.0 MiB  2 items");

    // Without the weight the size goes; the category of a numeric colour
    // column is not made up.
    d.setWeightName("none");
    d.setColorName("size");
    f.t->remove_column(static_cast<size_t>(f.t->index_of_column("type")));
    EXPECT_EQ(d.lines(f.a, 0), (std::vector<std::string>{date}));
    EXPECT_EQ(d.summary(0), "/data  4 items");
}

TEST(NodeDetails, XmlElementsShowTheirTagAndIdentity) {
    Document doc;
    auto* price = new column_of<float>("price");
    doc.t->add_column(price);
    price->set(2) = 30;
    price->set(1) = 30;
    const NodeNames names(doc.t);
    NodeDetails d(doc.t, &names);
    d.setWeightName("price");
    EXPECT_EQ(d.path(2, 100), "doc.xml/doc/item #42");
    EXPECT_EQ(d.lines(2, 0),
              (std::vector<std::string>{"price: 30  (100.0% of parent)", "<item id=\"42\">"}));
}

TEST(NodeDetails, PathOfAMillionDeepChainLooksAtItsEndOnly) {
    ObservableTree t(10);
    auto* name = new column_of<std::string>("name", 10, "");
    t.add_column(name);
    unsigned n = 0;
    for (int i = 0; i < 1000000; ++i) {
        n = t.add_node(n);
        name->set(n) = "n";
    }
    name->set(n) = "leaf";
    name->set(t.parent[n]) = "up";
    const NodeNames names(&t);
    const NodeDetails d(&t, &names);
    const std::string p = d.path(n, 40);
    EXPECT_EQ(p, ".../n/n/n/n/n/n/n/n/n/n/n/n/n/n/up/leaf");
}

TEST(NodeDetails, AreaTextAndPercentages) {
    EXPECT_EQ(NodeDetails::areaText("size_log", "size"), "area: size (log)");
    EXPECT_EQ(NodeDetails::areaText("size_sqrt", "size"), "area: size (square root)");
    EXPECT_EQ(NodeDetails::areaText("size", "size"), "area: size");
    EXPECT_EQ(NodeDetails::areaText("degree", "size"), "area: degree");
    EXPECT_EQ(NodeDetails::percent(1, 8), "12.5%");
    EXPECT_EQ(NodeDetails::percent(1, 4000), "<0.1%");
    EXPECT_EQ(NodeDetails::percent(0, 5), "0.0%");
    EXPECT_EQ(NodeDetails::percent(5, 5), "100.0%");
    EXPECT_EQ(NodeDetails::percent(1, 0), "");
    EXPECT_EQ(NodeDetails::percent(1, std::nan("")), "");
    EXPECT_EQ(NodeDetails::itemsText(1), "1 item");
    EXPECT_EQ(NodeDetails::itemsText(123456), "123,456 items");
}

TEST(Legend, SharesOfTheAreaByCategoryUnderTheRootPassingTheFilter) {
    Folder f;
    auto shares = [&](unsigned root) {
        std::vector<std::pair<float, double>> out;
        const CategoryShares s = categoryShares(*f.t, root, f.size, f.type, f.filter);
        for (const CategoryShare& c : s.categories) out.emplace_back(c.value, c.area / s.total);
        return out;
    };
    using Shares = std::vector<std::pair<float, double>>;
    // The empty folder takes no area and is left out.
    EXPECT_EQ(shares(0), (Shares{{2, 2.0 / 3}, {3, 1.0 / 3}}));
    EXPECT_EQ(shares(f.docs), (Shares{{2, 1.0}}));
    EXPECT_EQ(shares(f.c), (Shares{{3, 1.0}}));  // a leaf as the root
    f.filter->set(f.b) = 1;
    EXPECT_EQ(shares(0), (Shares{{2, 0.6}, {3, 0.4}}));
    // Colour values that are not small whole numbers are categories too.
    f.type->set(f.c) = -2.5f;
    EXPECT_EQ(shares(0), (Shares{{2, 0.6}, {-2.5f, 0.4}}));
    EXPECT_TRUE(categoryShares(*f.t, 99, f.size, f.type, f.filter).categories.empty());
}

// The folder in a 500 x 300 treemap coloured by "type" through the
// program's ramp 1 over the range 1..3, labelled with a recording font.
struct DetailsTreemap : testing_support::RootedTest {
    Folder f;
    FastDrawer* drawer = nullptr;
    LiteTreemap* treemap = nullptr;
    RecordingFont* font = new RecordingFont;
    RenderContext context;

    void SetUp() override {
        ASSERT_TRUE(testing_support::treemap_window(520, 320));
        drawer = new FastDrawer(*f.t, f.type, 32768);
        drawer->setRamp(rampFor(1));
        drawer->setColorRange(1, 2);
        treemap = new LiteTreemap({0, 0, 500, 300}, nullptr, drawer, font, *f.t, "name", "size",
                                  "size", "type", nullptr, nullptr, nullptr);
    }
    void TearDown() override { glFinish(); }
    void frame() {
        glClear(GL_COLOR_BUFFER_BIT);
        font->drawn.clear();
        treemap->render(&context);
    }
    // The pointer over the treemap at (x, y), then the frame it causes.
    void hover(float x, float y) {
        treemap->pointerMoved(x, y, 0);
        frame();
    }
    // The node whose box (inset, at its depth) contains (x, y), deepest first.
    unsigned nodeAt(float x, float y) {
        std::vector<box> boxes(f.t->node_count());
        treemap->computeBoxList(0, 10, boxes);
        unsigned best = 0;
        for (unsigned n = 1; n < boxes.size(); ++n)
            if (boxes[n].xmin <= x && x <= boxes[n].xmax && boxes[n].ymin <= y &&
                y <= boxes[n].ymax && f.t->depth(n) >= f.t->depth(best))
                best = n;
        return best;
    }
};

TEST_F(DetailsTreemap, LegendSwatchesHaveTheColoursOfTheirBoxes) {
    // Flat: the leaves at depth 1, as the swatches are.
    treemap->setRoot(static_cast<int>(f.docs));
    f.type->set(f.b) = 3;
    frame();
    TreemapLegend& legend = treemap->getLegend();
    ASSERT_TRUE(legend.isShown(*treemap));
    EXPECT_EQ(legend.getRows(), (std::vector<std::string>{"type: share of area", "text", "image"}));
    ASSERT_EQ(legend.getSwatches().size(), 2u);
    std::vector<box> boxes(f.t->node_count());
    treemap->computeBoxList(0, 1, boxes);
    for (size_t i = 0; i < 2; ++i) {
        const unsigned leaf = i == 0 ? f.a : f.b;
        SCOPED_TRACE(leaf);
        EXPECT_EQ(legend.getSwatchValues()[i], f.type->values[leaf]);
        const box& s = legend.getSwatches()[i];
        const std::array<uint8_t, 4> swatch = read_pixel(static_cast<int>((s.xmin + s.xmax) / 2),
                                                         static_cast<int>((s.ymin + s.ymax) / 2));
        // A point of the box the legend does not cover.
        const box& b = boxes[leaf];
        const std::array<uint8_t, 4> inBox =
            read_pixel(static_cast<int>(b.xmin + 3), static_cast<int>(b.ymax - 3));
        EXPECT_TRUE(testing_support::near(inBox, swatch[0], swatch[1], swatch[2], 1));
    }
    // The percentages follow the names (75% and 25% of the area of docs/).
    const std::vector<std::string>& drawn = font->drawn;
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), "75.0%"), drawn.end());
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), "25.0%"), drawn.end());
    EXPECT_EQ(read_pixel(static_cast<int>(legend.getBounds().xmin) + 2,
                         static_cast<int>(legend.getBounds().ymin) + 2)[0],
              255);  // the legend's white background
}

TEST_F(DetailsTreemap, LegendKeyAndItsDefaultFollowTheColourColumn) {
    frame();
    EXPECT_FALSE(treemap->getLegend().getBounds().xmin == treemap->getLegend().getBounds().xmax);
    // 'l' hides it; the next frame is drawn afresh, without it.
    treemap->keyEvent('l', true);
    treemap->keyEvent('l', false);
    frame();
    EXPECT_EQ(treemap->getLegend().getBounds().xmin, treemap->getLegend().getBounds().xmax);
    treemap->keyEvent('l', true);
    frame();
    EXPECT_EQ(treemap->getLegend().getRows().size(), 3u);

    // A numeric colour column: off at first, then its ramp with both ends in
    // the column's unit.
    LiteTreemap* numeric = new LiteTreemap({0, 0, 500, 300}, nullptr, drawer, font, *f.t, "name",
                                           "size", "size", "mtime", nullptr, nullptr, nullptr);
    drawer->setColorRange(modified, 86400);
    numeric->drawSelf(&context);
    EXPECT_TRUE(numeric->getLegend().getRows().empty());
    numeric->keyEvent('l', true);
    numeric->drawSelf(&context);
    EXPECT_EQ(
        numeric->getLegend().getRows(),
        (std::vector<std::string>{"mtime", format_date(modified), format_date(modified + 86400)}));
}

TEST_F(DetailsTreemap, DetailsDescribeTheNodeUnderThePointerAtEveryMove) {
    frame();
    static_cast<InteractorEnterLeave*>(treemap)->enter(nullptr);
    const LiteDetails* details = treemap->getDetailsPanel();
    // Successive positions, each described by the frame that follows it.
    const std::vector<std::pair<float, float>> points = {
        {60, 220}, {420, 40}, {440, 270}, {70, 30}};
    for (const auto& [x, y] : points) {
        SCOPED_TRACE(::testing::Message() << x << ", " << y);
        hover(x, y);
        const unsigned n = nodeAt(x, y);
        ASSERT_NE(n, 0u);
        EXPECT_EQ(details->getNode(), n);
        ASSERT_FALSE(details->getLines().empty());
        EXPECT_EQ(details->getLines()[0], treemap->getDetails().path(n, 240));
        EXPECT_EQ(
            std::vector<std::string>(details->getLines().begin() + 1, details->getLines().end()),
            treemap->getDetails().lines(n, 0));
        // Beside the pointer, inside the treemap, clear of the node's box.
        const box& s = details->getShown();
        EXPECT_TRUE(s.xmin >= 0 && s.xmax <= 500 && s.ymin >= 0 && s.ymax <= 300);
        EXPECT_FALSE(s.xmin <= x && x <= s.xmax && s.ymin <= y && y <= s.ymax);
    }
    // Hidden when the pointer is over the panel, has left, or while the
    // pop-up is shown.
    treemap->hideLabels(true);
    hover(60, 220);
    EXPECT_TRUE(details->getLines().empty());
    treemap->hideLabels(false);
    hover(61, 220);
    EXPECT_FALSE(details->getLines().empty());
    static_cast<InteractorEnterLeave*>(treemap)->leave(nullptr);
    frame();
    EXPECT_TRUE(details->getLines().empty());
    static_cast<InteractorEnterLeave*>(treemap)->enter(nullptr);
    // Frozen (shift held), the pick stays behind while the pointer moves on.
    treemap->keyEvent(Interactor::KeyShift, true);
    hover(420, 40);
    EXPECT_TRUE(details->getLines().empty());
    treemap->keyEvent(Interactor::KeyShift, false);
    hover(420, 41);
    EXPECT_EQ(details->getNode(), nodeAt(420, 41));
}

TEST(LiteDetails, PlacedBesideThePointerFlippingAtTheEdges) {
    const box area{0, 0, 400, 300};
    const box small{195, 145, 205, 155};
    struct Case {
        const char* what;
        float x, y;
        box target;
        box want;
    };
    const Case cases[] = {
        {"below right", 200, 150, small, {216, 84, 316, 134}},
        {"near the right edge", 350, 150, {345, 145, 355, 155}, {234, 84, 334, 134}},
        {"near the bottom", 200, 40, {195, 35, 205, 45}, {216, 56, 316, 106}},
        {"bottom right corner", 350, 40, {345, 35, 355, 45}, {234, 56, 334, 106}},
        // Below right would cover the box under the pointer: above right.
        {"clear of the box", 200, 150, {190, 60, 320, 160}, {216, 166, 316, 216}},
        // A box as big as the area: the first place that fits.
        {"huge box", 200, 150, area, {216, 84, 316, 134}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const box got = LiteDetails::placeBeside(c.x, c.y, 100, 50, c.target, area);
        EXPECT_TRUE(testing_support::same_box(c.want, got));
    }
    // Bigger than any side allows: kept inside, its top left corner first.
    const box got = LiteDetails::placeBeside(390, 10, 300, 280, small, area);
    EXPECT_TRUE(testing_support::same_box({100, 0, 400, 280}, got));
}

TEST_F(DetailsTreemap, TopStripShowsTheRootInUnitsAndWhatTheAreaIs) {
    auto* log = new LiteTreemap({0, 0, 500, 300}, nullptr, drawer, font, *f.t, "name", "size_log",
                                "size", "type", nullptr, nullptr, nullptr);
    auto* strip = new LiteSpeed(log, {0, 300, 900, 314}, font);
    font->drawn.clear();
    strip->drawSelf(&context);
    // The speed text, the crumbs, then the summary left of the speed.
    ASSERT_EQ(font->drawn.size(), 3u);
    EXPECT_EQ(font->drawn[1], "/data");
    EXPECT_EQ(font->drawn[2], "/data  3.0 MiB  4 items  |  area: size (log)  |  ");
    // Zoomed onto a folder, in a narrower strip: the summary alone, and the
    // crumbs stop where it starts.
    f.name->set(f.a) = "a-very-long-file-name-for-the-strip.txt";
    log->setRoot(static_cast<int>(f.docs));
    log->getPathPopup()->setNode(static_cast<int>(f.a));
    strip->setBounds({0, 300, 600, 314});
    font->drawn.clear();
    strip->drawSelf(&context);
    const std::string summary = "docs/  2.0 MiB  2 items  |  ";
    EXPECT_EQ(font->drawn.back(), summary);
    const float start = 600 - 6.0f * static_cast<float>(font->drawn[0].size() + summary.size());
    EXPECT_EQ(strip->getCrumbs(), (std::vector<unsigned>{0, f.docs, f.a}));
    EXPECT_LT(strip->getPositions()[2], start);
    // Narrower still: no room for the summary, the crumbs run to the edge.
    strip->setBounds({0, 300, 300, 314});
    font->drawn.clear();
    strip->drawSelf(&context);
    EXPECT_EQ(font->drawn.back(), "a-very-long-file-name-for-the-strip.txt");
}

TEST(LiteSpeed, CrumbsOfADocumentReadTagsAndIds) {
    Document d;
    auto* weight = new column_of<float>("w");
    d.t->add_column(weight);
    auto* drawer = new FastDrawer(*d.t, nullptr, 1024);
    auto* treemap = new LiteTreemap({0, 0, 200, 200}, drawer, *d.t, "name", "w", "w", "w");
    auto* font = new RecordingFont;
    auto* strip = new LiteSpeed(treemap, {0, 0, 200, 14}, font);
    treemap->getPathPopup()->setNode(2);
    RenderContext context;
    strip->drawSelf(&context);
    EXPECT_EQ(std::vector<std::string>(font->drawn.begin() + 1, font->drawn.end()),
              (std::vector<std::string>{"doc.xml", "doc", "item #42"}));
}

}  // namespace
}  // namespace lumara
