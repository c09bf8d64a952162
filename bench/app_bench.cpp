// The program's own frames on a loaded tree of 1,000,000 leaves (fan-out 10,
// read from a generated XML file and prepared as the program does) in a
// 1920 x 1080 window, each against a full frame measured side by side:
//  - a redraw that changes nothing (the treemap restores its saved copy)
//    against a full frame (layout, drawing and saving the copy), with the box
//    labels hidden and shown (once shown, the pick pass after the copy visits
//    every box);
//  - a pointer move over the treemap and the frame it causes (the saved copy
//    restored, the pick at the new position, the path labels brought up to
//    date and the hover details drawn beside the pointer) against a restore
//    with the pointer still;
//  - one step of a query slider drag (the model's new value, which the
//    controls panel turns into the filter bits and new attribute ranges, and
//    the treemap drawn afresh as it is during a drag) against a full frame;
//  - a frame of an animated transition between the previous and the current
//    size column (the layout blended between them, drawn afresh at every
//    frame) against a full frame;
//  - the start-up up to the first frame (loading, preparation, building the
//    treemap, its drawer, the controls panel and the speed monitor as the
//    window does, and the first frame of the window) against the XML load
//    alone plus one full frame alone; the counters split the start-up into
//    its steps. The window itself, the settings and GLUT exist beforehand.
// Everything runs in this process: the program itself never exits (it runs
// its event loop for ever). Needs an X display (run under xvfb-run).
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <gc/gc.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <streambuf>
#include <string>
#include <vector>

#include "app/ControlsTab.h"
#include "app/TreemapWindow.h"
#include "app/entry.h"
#include "bench/generate.h"
#include "bench/ratio_reporter.h"
#include "drawing/FastDrawer.h"
#include "drawing/LayoutVisu.h"
#include "drawing/LiteDetails.h"
#include "drawing/LiteSpeed.h"
#include "drawing/LiteTreemap.h"
#include "drawing/RasterDrawer.h"
#include "drawing/SaveUnder.h"
#include "drawing/TreemapLegend.h"
#include "fonts/Font.h"
#include "io/xml_reader.h"
#include "lite/LiteRangeSlider.h"
#include "lite/LiteSlider.h"
#include "lite/LiteWindow.h"
#include "lite/Properties.h"

namespace {

// Fan-out 10 down to level 6: 111,111 interior nodes and 10^6 leaves.
constexpr unsigned elements = 1111111;
constexpr int width = 1920, height = 1080;

std::string xmlPath;
lumara::LiteWindow* window = nullptr;
const lumara::RenderContext drawing{false};

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "app_bench: %s\n", what.c_str());
    std::exit(1);
}

// What the treemap window builds over the program's tree, in its order.
struct Parts {
    lumara::ObservableTree* tree = nullptr;
    lumara::SaveUnder* saveUnder = nullptr;
    lumara::FastDrawer* drawer = nullptr;
    lumara::LiteSpeed* speed = nullptr;
    lumara::LiteTreemap* treemap = nullptr;
    lumara::ControlsTab* panel = nullptr;
    // Seconds spent: up to the treemap built, the panel's constructor, its
    // first sort, its other initial selections.
    double treemapTime = 0, panelTime = 0, sortTime = 0, selectTime = 0;
};

lumara::column_of<float>* colourColumn(lumara::ObservableTree& tree, const std::string& name) {
    if (auto* c = dynamic_cast<lumara::column_of<float>*>(tree.find_column(name))) return c;
    if (tree.find_column(name)) return nullptr;
    auto* c = new lumara::column_of<float>(name, 10, 0.0f);
    tree.add_column(c);
    return c;
}

// The window's construction, with the bench window as the window: the
// components become its children (treemap, panel hidden, speed monitor).
Parts buildParts(lumara::ObservableTree& tree, const lumara::prepared_tree& prepared) {
    using namespace lumara;
    const std::string sizeName = prepared.weight + "_log";
    const std::string& weightName = prepared.weight;
    const std::string& colorName = prepared.colour;
    Parts p;
    auto t0 = std::chrono::steady_clock::now();
    p.tree = &tree;
    p.saveUnder = new SaveUnder(static_cast<unsigned>(glutGet(GLUT_SCREEN_WIDTH)),
                                static_cast<unsigned>(glutGet(GLUT_SCREEN_HEIGHT)), true);
    p.drawer = new FastDrawer(tree, colourColumn(tree, colorName), 32768);
    // The window's choice of drawer (treemap.drawer, LUMARA_DRAWER).
    DrawerChoice choice = DrawerChoice::Auto;
    parseDrawerChoice(Properties::instance().getString("treemap.drawer", "auto"), choice);
    if (useRasterDrawer(drawerFromEnvironment(choice),
                        reinterpret_cast<const char*>(glGetString(GL_RENDERER))))
        p.drawer->raster = new RasterDrawer;
    else
        p.drawer->raster = nullptr;
    Font* fallback = Font::getFont("Arial", 0, 12);
    Font* labelFont = Properties::instance().getFont("label.font", fallback);
    Font* monitorFont = Properties::instance().getFont("monitor.label.font", fallback);
    auto* blendModel = new DefaultBoundedRangeObservable(0, 1, 0, 0);
    auto* transparencyModel = new DefaultBoundedRangeObservable(0, 100, 0, 0);
    auto* plotRangeModel = new DefaultBoundedRangeObservable(1, 30, 1, 14);

    const box b = window->getBounds();
    const float h = monitorFont ? monitorFont->height() : 0.0f;
    p.speed = new LiteSpeed(nullptr, box{b.xmin, b.ymax - h, b.xmax, b.ymax}, monitorFont);
    p.treemap = new LiteTreemap(box{b.xmin, b.ymin, b.xmax, b.ymax - h}, p.saveUnder, p.drawer,
                                labelFont, tree, "name", sizeName, weightName, colorName,
                                blendModel, transparencyModel, plotRangeModel);
    p.treemap->setWeightName(weightName);
    window->addChild(p.treemap);
    p.treemapTime = seconds_since(t0);

    t0 = std::chrono::steady_clock::now();
    p.panel =
        new ControlsTab(p.treemap, b, labelFont, blendModel, transparencyModel, plotRangeModel);
    p.panelTime = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    p.panel->selectSortOrder("<" + sizeName);
    p.sortTime = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    p.panel->selectSizeAttribute(sizeName);
    p.panel->selectXAttribute(sizeName);
    p.panel->selectYAttribute(weightName);
    p.panel->selectColorAttribute(colorName);
    p.panel->selectColorRamp(1);
    p.panel->selectLayout(LayoutKind::Squarified);
    window->addChild(p.panel);
    p.panel->setVisible(false);

    p.speed->setTreemap(p.treemap);
    window->addChild(p.speed);
    p.selectTime = seconds_since(t0);
    return p;
}

void removeParts(const Parts& p) {
    for (lumara::Lite* part :
         {static_cast<lumara::Lite*>(p.speed), static_cast<lumara::Lite*>(p.panel),
          static_cast<lumara::Lite*>(p.treemap)})
        for (int i = window->getChildCount() - 1; i >= 0; --i)
            if (window->getChild(i) == part) window->removeChildAt(i);
}

// Standard output swallowed while the loader reports its progress.
struct Quiet {
    struct Null : std::streambuf {
        int overflow(int c) override { return c; }
    } null;
    std::streambuf* saved;
    Quiet() : saved(std::cout.rdbuf(&null)) {}
    ~Quiet() { std::cout.rdbuf(saved); }
};

// The program's loading and preparation, as its entry runs them.
lumara::ObservableTree* loadProgramTree(lumara::prepared_tree& prepared) {
    auto* t = new lumara::ObservableTree(10);
    lumara::ensure_name_column(*t);
    lumara::program_options options;
    options.path = xmlPath;
    options.has_path = true;
    Quiet quiet;
    const std::string root = lumara::load_hierarchy(options, *t);
    if (!lumara::prepare_tree(*t, root, prepared)) fail("the loaded tree has no weight column");
    return t;
}

// The resident program state every comparison draws (the baseline frame).
Parts resident;

// The shared layout objects work for the treemap built last: give them back
// to the resident one before it draws.
void useResident() {
    resident.treemap->getLayout()->setOwner(resident.treemap);
}

// A full frame of the resident treemap: dropped copy, layout, drawing, save.
double fullFrame() {
    glClear(GL_COLOR_BUFFER_BIT);
    auto t0 = std::chrono::steady_clock::now();
    resident.treemap->invalidate(false);
    resident.treemap->drawSelf(&drawing);
    glFinish();
    const double s = seconds_since(t0);
    if (resident.treemap->getRedrawState() != lumara::LiteTreemap::RedrawState::RestoreCopy)
        fail("a full frame did not keep its copy");
    return s;
}

// A redraw of the resident treemap in whatever state it is in.
double redraw() {
    glClear(GL_COLOR_BUFFER_BIT);
    auto t0 = std::chrono::steady_clock::now();
    resident.treemap->drawSelf(&drawing);
    glFinish();
    return seconds_since(t0);
}

// The treemap's pixels in the back buffer.
std::vector<unsigned char> treemapPixels() {
    const lumara::box b = resident.treemap->getBounds();
    const int w = static_cast<int>(b.xmax - b.xmin), h = static_cast<int>(b.ymax - b.ymin);
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(static_cast<int>(b.xmin), static_cast<int>(b.ymin), w, h, GL_RGBA,
                 GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// A restore must put back the picture of the full frame, or there is
// nothing to compare.
void checkRestore() {
    fullFrame();
    const std::vector<unsigned char> drawn = treemapPixels();
    redraw();
    const std::vector<unsigned char> restored = treemapPixels();
    size_t lit = 0, wrong = 0;
    for (size_t i = 0; i < drawn.size(); i += 4) {
        if (drawn[i] | drawn[i + 1] | drawn[i + 2]) ++lit;
        for (size_t k = 0; k < 3; ++k)
            if (std::abs(drawn[i + k] - restored[i + k]) > 2) {
                ++wrong;
                break;
            }
    }
    if (lit < drawn.size() / 8 || wrong > drawn.size() / 400)
        fail("the restored picture differs from the drawn one (" + std::to_string(wrong) +
             " pixels of " + std::to_string(drawn.size() / 4) + ", " + std::to_string(lit) +
             " lit)");
}

// Restores against full frames; `labels` runs it with the box labels shown
// (as after the pointer has rested), when the pick pass looks at every box.
void restoreAgainstFull(benchmark::State& state, bool labels) {
    useResident();
    lumara::LiteTreemap& treemap = *resident.treemap;
    treemap.getCollector().setPickPoint(width / 2, height / 2);
    if (labels)
        treemap.showLabels();
    else
        treemap.hideLabels(false);
    checkRestore();
    std::vector<double> ratios, full, restore, copy;
    for (auto _ : state) {
        const double base = fullFrame();
        if (treemap.getRedrawState() != lumara::LiteTreemap::RedrawState::RestoreCopy)
            fail("no saved copy to restore");
        const double mine = redraw();
        if (treemap.getRedrawState() != lumara::LiteTreemap::RedrawState::RestoreCopy)
            fail("a restore left the saved state");
        // The pixel copy alone, for comparison.
        glClear(GL_COLOR_BUFFER_BIT);
        auto t0 = std::chrono::steady_clock::now();
        treemap.getSaveUnder()->restore();
        glFinish();
        copy.push_back(seconds_since(t0));
        ratios.push_back(base / mine);
        full.push_back(base);
        restore.push_back(mine);
        state.SetIterationTime(mine);
    }
    treemap.hideLabels(false);
    state.counters["ratio_full_over_restore"] = median(ratios);
    state.counters["full_ms"] = 1000 * median(full);
    state.counters["restore_ms"] = 1000 * median(restore);
    state.counters["copy_only_ms"] = 1000 * median(copy);
    state.counters["drawn"] = treemap.getCount();
}

// Pointer moves, each with its frame (restore, pick, path labels, hover
// details), against restores with the pointer still, side by side.
void hoverAgainstRestore(benchmark::State& state) {
    useResident();
    lumara::LiteTreemap& treemap = *resident.treemap;
    treemap.hideLabels(false);
    // The pointer is over the treemap (the window's enter/leave manager
    // says so in the program).
    static_cast<lumara::InteractorEnterLeave&>(treemap).enter(nullptr);
    const lumara::box b = treemap.getBounds();
    // Points spread over the treemap, visited in turn.
    std::vector<std::pair<float, float>> points;
    for (int i = 0; i < 7; ++i)
        for (int k = 0; k < 5; ++k)
            points.emplace_back(b.xmin + (b.xmax - b.xmin) * (i + 0.37f) / 7,
                                b.ymin + (b.ymax - b.ymin) * (k + 0.61f) / 5);
    fullFrame();
    size_t at = 0;
    auto moveTo = [&](size_t i) {
        const auto [x, y] = points[i % points.size()];
        treemap.pointerMoved(x, y, 0);
    };
    moveTo(at);
    treemap.render(&drawing);
    std::vector<double> ratios, restore, hover;
    long lines = 0;
    for (auto _ : state) {
        // The pointer still: the restore and the pick of the same place.
        const double base = redraw();
        if (treemap.getRedrawState() != lumara::LiteTreemap::RedrawState::RestoreCopy)
            fail("a restore left the saved state");
        glClear(GL_COLOR_BUFFER_BIT);
        auto t0 = std::chrono::steady_clock::now();
        moveTo(++at);
        treemap.render(&drawing);
        glFinish();
        const double mine = seconds_since(t0);
        const lumara::LiteDetails* details = treemap.getDetailsPanel();
        if (details->getLines().empty() || details->getNode() != treemap.getCollector().getPicked())
            fail("the hover details do not describe the node under the pointer");
        lines += static_cast<long>(details->getLines().size());
        ratios.push_back(mine / base);
        restore.push_back(base);
        hover.push_back(mine);
        state.SetIterationTime(mine);
    }
    static_cast<lumara::InteractorEnterLeave&>(treemap).leave(nullptr);
    state.counters["restore_ms"] = 1000 * median(restore);
    state.counters["hover_ms"] = 1000 * median(hover);
    state.counters["detail_lines"] = static_cast<double>(lines) / static_cast<double>(at);
    state.counters["ratio_hover_over_restore"] = median(ratios);

    // For information: the legend's pass over the leaves for the shares of
    // the area by category, made when the root, filter, size or colour
    // change (not per frame).
    lumara::ObservableTree& tree = treemap.getTree();
    std::vector<double> pass;
    for (int i = 0; i < 5; ++i) {
        auto p0 = std::chrono::steady_clock::now();
        const lumara::CategoryShares shares =
            lumara::categoryShares(tree, 0, tree.find_column_of<float>(treemap.getSizeName()),
                                   tree.find_column_of<float>(treemap.getColorName()),
                                   tree.find_column_of<unsigned>("$filter"));
        pass.push_back(seconds_since(p0));
        if (shares.categories.empty()) fail("no category has any area");
    }
    state.counters["legend_pass_ms"] = 1000 * median(pass);
}

// The query slider over the weight column of the resident panel.
int weightQuery() {
    lumara::ControlsTab& panel = *resident.panel;
    const std::string& weight = resident.treemap->getPreviousSizeName();
    for (int i = 0; i < panel.getQueryCount(); ++i)
        if (panel.getQueryColumn(i)->name == weight) return i;
    fail("no query slider over the weight column " + weight);
}

unsigned filteredRows(unsigned bit) {
    const auto& filter = *resident.panel->getFilterColumn();
    unsigned n = 0;
    for (unsigned f : filter.values)
        if (f & bit) ++n;
    return n;
}

// Drag steps of the weight query's lower thumb, sweeping it up over the
// lowest fifth of the range and back, against full frames.
void dragAgainstFull(benchmark::State& state) {
    useResident();
    lumara::LiteTreemap& treemap = *resident.treemap;
    lumara::ControlsTab& panel = *resident.panel;
    const int query = weightQuery();
    lumara::LiteRangeSlider* slider = panel.getQuerySlider(query);
    lumara::BoundedRangeObservable* model = slider->getModel();
    const float lo = model->getRange()->getMin(), hi = model->getRange()->getMax();
    const unsigned bit = 1u << (static_cast<unsigned>(query) % 32);

    // The panel must follow the model: the filter changes with the value.
    const unsigned before = filteredRows(bit);
    model->setValue(lo + 0.5f * (hi - lo));
    const unsigned half = filteredRows(bit);
    model->setValue(lo);
    if (half <= before || filteredRows(bit) != before)
        fail("the query slider's model does not drive the filter");

    constexpr int sweep = 10;
    int step = 0;
    std::vector<double> ratios, full, drag, change;
    slider->fireBegin();
    for (auto _ : state) {
        const double base = fullFrame();
        ++step;
        const int k =
            step % (2 * sweep) < sweep ? step % (2 * sweep) : 2 * sweep - step % (2 * sweep);
        const float value = lo + 0.2f * (hi - lo) * static_cast<float>(k) / sweep;
        treemap.begin(slider);  // drawn afresh in every frame of the drag
        glClear(GL_COLOR_BUFFER_BIT);
        auto t0 = std::chrono::steady_clock::now();
        model->setValue(value);
        change.push_back(seconds_since(t0));
        treemap.drawSelf(&drawing);
        glFinish();
        const double mine = seconds_since(t0);
        if (treemap.getRedrawState() != lumara::LiteTreemap::RedrawState::DrawOnly)
            fail("the drag frame was saved");
        ratios.push_back(mine / base);
        full.push_back(base);
        drag.push_back(mine);
        state.SetIterationTime(mine);
    }
    state.counters["full_ms"] = 1000 * median(full);
    state.counters["drag_ms"] = 1000 * median(drag);
    // The part of a step before its drawing: the filter and whatever the
    // model's observers do.
    state.counters["change_ms"] = 1000 * median(change);
    slider->fireEnd();
    model->setValue(lo);
    fullFrame();
    state.counters["ratio_drag_over_full"] = median(ratios);
}

// Frames of an animated transition from the previous size column to the
// current one, against full frames.
void animationAgainstFull(benchmark::State& state) {
    useResident();
    lumara::LiteTreemap& treemap = *resident.treemap;
    treemap.setAnimation(nullptr);
    std::vector<double> ratios, full, frames;
    for (auto _ : state) {
        const double base = fullFrame();
        treemap.startAnimation(600000);  // far from its end: blends in (0, 1)
        const double mine = redraw();
        if (treemap.getRedrawState() != lumara::LiteTreemap::RedrawState::DrawOnly)
            fail("the animation frame was saved");
        treemap.endAnimation();
        ratios.push_back(mine / base);
        full.push_back(base);
        frames.push_back(mine);
        state.SetIterationTime(mine);
    }
    fullFrame();
    state.counters["full_ms"] = 1000 * median(full);
    state.counters["animation_ms"] = 1000 * median(frames);
    state.counters["ratio_animation_over_full"] = median(ratios);
}

// The XML load alone into a tree that is dropped afterwards.
double xmlLoad() {
    auto t0 = std::chrono::steady_clock::now();
    auto* t = new lumara::ObservableTree(10);
    lumara::ensure_name_column(*t);
    // The reader adds the root above the document's element.
    if (lumara::read_xml_tree(xmlPath, *t) != static_cast<int>(elements) + 1)
        fail("XML load failed");
    return seconds_since(t0);
}

void collect() {
    GC_gcollect();
    GC_invoke_finalizers();
}

struct Startup {
    double load, prepare, parts, frame, total;
    double treemap, panel, sort, selections;  // the parts, step by step
    double second;                            // a second frame, not counted
    double collections, collecting;           // the collector's share
};

// Loading, preparation, the window's parts and its first frame; the parts
// are taken out of the window again afterwards.
Startup startupOnce() {
    Startup s{};
    const GC_word collections = GC_get_gc_no();
    const unsigned long collecting = GC_get_full_gc_total_time();
    auto t0 = std::chrono::steady_clock::now();
    auto* t = new lumara::ObservableTree(10);
    lumara::ensure_name_column(*t);
    lumara::program_options options;
    options.path = xmlPath;
    options.has_path = true;
    std::string root;
    {
        Quiet quiet;
        root = lumara::load_hierarchy(options, *t);
    }
    s.load = seconds_since(t0);
    auto t1 = std::chrono::steady_clock::now();
    lumara::prepared_tree prepared;
    if (!lumara::prepare_tree(*t, root, prepared)) fail("the loaded tree has no weight column");
    s.prepare = seconds_since(t1);
    t1 = std::chrono::steady_clock::now();
    Parts p = buildParts(*t, prepared);
    s.parts = seconds_since(t1);
    s.treemap = p.treemapTime;
    s.panel = p.panelTime;
    s.sort = p.sortTime;
    s.selections = p.selectTime;
    t1 = std::chrono::steady_clock::now();
    lumara::LiteWindow::Glut::display();
    glFinish();
    s.frame = seconds_since(t1);
    s.total = seconds_since(t0);
    s.collections = static_cast<double>(GC_get_gc_no() - collections);
    s.collecting = static_cast<double>(GC_get_full_gc_total_time() - collecting) / 1000;
    if (t->node_count() != elements + 1 ||
        p.treemap->getRedrawState() != lumara::LiteTreemap::RedrawState::RestoreCopy ||
        p.treemap->getCount() <= 0)
        fail("the first frame did not draw the loaded tree");
    // For comparison (not counted): a second full frame of the window.
    p.treemap->invalidate(false);
    t1 = std::chrono::steady_clock::now();
    lumara::LiteWindow::Glut::display();
    glFinish();
    s.second = seconds_since(t1);
    removeParts(p);
    useResident();
    return s;
}

void startupAgainstLoadAndFrame(benchmark::State& state) {
    std::vector<double> ratios;
    // Medians of each step (milliseconds) and of the collections run.
    std::map<std::string, std::vector<double>> steps;
    int round = 0;
    for (auto _ : state) {
        Startup s{};
        double xml = 0, frame = 0;
        // Alternate which one runs first.
        if (round++ % 2 == 0) {
            xml = xmlLoad();
            collect();
            useResident();
            frame = fullFrame();
            s = startupOnce();
            collect();
        } else {
            s = startupOnce();
            collect();
            xml = xmlLoad();
            collect();
            useResident();
            frame = fullFrame();
        }
        ratios.push_back(s.total / (xml + frame));
        state.SetIterationTime(s.total);
        steps["xml_ms"].push_back(1000 * xml);
        steps["full_ms"].push_back(1000 * frame);
        steps["load_ms"].push_back(1000 * s.load);
        steps["prepare_ms"].push_back(1000 * s.prepare);
        steps["parts_ms"].push_back(1000 * s.parts);
        steps["treemap_ms"].push_back(1000 * s.treemap);
        steps["panel_ms"].push_back(1000 * s.panel);
        steps["sort_ms"].push_back(1000 * s.sort);
        steps["selections_ms"].push_back(1000 * s.selections);
        steps["first_frame_ms"].push_back(1000 * s.frame);
        steps["second_frame_ms"].push_back(1000 * s.second);
        steps["gc_ms"].push_back(1000 * s.collecting);
        steps["gc_runs"].push_back(s.collections);
    }
    for (const auto& [name, values] : steps) state.counters[name] = median(values);
    state.counters["ratio_startup_over_load_and_frame"] = median(ratios);
}

void openWindow(int* argc, char** argv) {
    lumara::LiteWindow::init(argc, argv);
    window = new lumara::LiteWindow("app bench", lumara::box{0, 0, width, height},
                                    lumara::TreemapWindow::displayMode);
    lumara::set_up_drawing(*window);  // the program's drawing state
    for (int i = 0; i < 5; ++i) glutMainLoopEvent();
    lumara::LiteWindow::Glut::reshape(width, height);
    std::printf("OpenGL: %s, %s\n", glGetString(GL_RENDERER), glGetString(GL_VERSION));
}

}  // namespace

int main(int argc, char** argv) {
    // Freed memory stays in the process, as the program keeps it (see its
    // main): frames that take and free large blocks do not fault them in
    // again at every frame.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    GC_INIT();
    GC_start_performance_measurement();
    lumara::Properties::instance().load();
    openWindow(&argc, argv);

    const char* tmp = std::getenv("TMPDIR");
    xmlPath = std::string(tmp && *tmp ? tmp : "/tmp") + "/lumara-app-bench-" +
              std::to_string(getpid()) + ".xml";
    {
        const std::string doc = lumara::bench::generate_xml(elements);
        lumara::bench::write_file(xmlPath, doc, false);
        std::printf("Document: %u elements, %.1f MB\n", elements, doc.size() / 1048576.0);
    }

    lumara::prepared_tree prepared;
    resident.tree = loadProgramTree(prepared);
    resident = buildParts(*resident.tree, prepared);
    removeParts(resident);  // drawn directly, not through the window
    std::printf("Tree: %u nodes, size %s, colour %s, %d query sliders; %lu collections so far\n",
                resident.tree->node_count(), resident.treemap->getSizeName().c_str(),
                resident.treemap->getColorName().c_str(), resident.panel->getQueryCount(),
                static_cast<unsigned long>(GC_get_gc_no()));
    std::printf("Boxes filled by the %s drawer\n", resident.drawer->raster ? "raster" : "GL");

    benchmark::Initialize(&argc, argv);
    auto pairs = [](benchmark::internal::Benchmark* b, int n) {
        b->Iterations(n)->UseManualTime()->Unit(benchmark::kMillisecond);
    };
    pairs(benchmark::RegisterBenchmark("redraw/restore", restoreAgainstFull, false), 15);
    pairs(benchmark::RegisterBenchmark("redraw/restore_labels_shown", restoreAgainstFull, true),
          15);
    pairs(benchmark::RegisterBenchmark("hover/details", hoverAgainstRestore), 30);
    pairs(benchmark::RegisterBenchmark("query/drag_step", dragAgainstFull), 20);
    pairs(benchmark::RegisterBenchmark("animation/blend_frame", animationAgainstFull), 10);
    pairs(benchmark::RegisterBenchmark("startup/first_frame", startupAgainstLoadAndFrame), 15);

    lumara::bench::RatioReporter reporter;
    reporter.add_ratio_at_least("redraw/restore", 20, "full frame / unchanged redraw (restore)");
    // Information: with the box labels shown every settled frame also picks.
    reporter.add_ratio("redraw/restore_labels_shown", 0,
                       "full frame / restore with the box labels shown");
    reporter.add_ratio("hover/details", 2, "pointer move with hover details / restore");
    reporter.add_ratio("query/drag_step", 1.2, "query drag step / full frame");
    reporter.add_ratio("animation/blend_frame", 1.2, "animation frame / full frame");
    reporter.add_ratio("startup/first_frame", 1.2,
                       "start-up to first frame / (XML load + full frame)");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::remove(xmlPath.c_str());
    return 0;
}
