// Treemap speed on a tree of 1,000,000 leaves (fan-out 10, random weights
// 1..1000) in a 1920 x 1080 window:
//  - the squarified layout alone (fast drawer in suppress mode) against
//    d3-hierarchy's squarify (ratio 1) run by node on the same tree;
//  - a full frame (layout, fast drawer and OpenGL, to glFinish) against a
//    bare loop that sends the same precomputed quads through the same vertex
//    array path in batches of the same size;
//  - a full frame with the raster drawer (layout, boxes filled on two threads
//    and drawn as one picture, to glFinish) against the same bare loop;
//  - the raster frame of the program's tree of 10,000,000 leaves (the XML
//    that scripts/bench generates, loaded and prepared as the program does)
//    against that of its tree of 1,000,000 leaves, side by side;
//  - the raster drawer alone filling one frame's quads, and drawing the
//    picture, each timed apart.
// The pictures' hashes are printed, to tell a change that alters them.
// Needs an X display (run under xvfb-run) and, for the first comparison, the
// environment variable LUMARA_D3_HIERARCHY naming d3-hierarchy's module file
// (installed with npm in a folder under build/, see the README).
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <gc/gc.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/entry.h"
#include "bench/ratio_reporter.h"
#include "drawing/FastDrawer.h"
#include "drawing/LayoutAlgorithms.h"
#include "drawing/LayoutVisu.h"
#include "drawing/Layouts.h"
#include "drawing/LiteTreemap.h"
#include "drawing/RasterDrawer.h"

// Every malloc of the process, counted (the allocation check below).
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
static std::atomic<long> malloc_calls{0};
extern "C" void* malloc(size_t n) {
    malloc_calls.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t m) {
    malloc_calls.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, m);
}
extern "C" void* realloc(void* p, size_t n) {
    malloc_calls.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}

namespace {

constexpr unsigned fanOut = 10;
constexpr unsigned leafLevel = 6;  // 10^6 leaves
constexpr int width = 1920, height = 1080;
constexpr unsigned capacity = 32768;

lumara::ObservableTree* tree = nullptr;
lumara::FastDrawer* drawer = nullptr;
lumara::LiteTreemap* treemap = nullptr;
lumara::RasterDrawer* raster = nullptr;
std::string jsonPath;
std::string d3Module;
std::string scriptPath = LUMARA_BENCH_DIR "/d3_squarify.mjs";

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A tree of fanOut^levels leaves, random weights 1..1000 and colours 0..7.
lumara::ObservableTree* makeTree(unsigned levels) {
    size_t nodes = 1;
    for (size_t level = 0, levelSize = 1; level < levels; ++level) nodes += levelSize *= fanOut;
    auto* t = new lumara::ObservableTree(nodes);
    auto* size = new lumara::column_of<float>("size", nodes);
    auto* color = new lumara::column_of<float>("color", nodes);
    t->add_column(size);
    t->add_column(color);
    t->add_column(new lumara::column_of<unsigned>("$filter", nodes, 0));
    unsigned levelStart = 0;
    for (unsigned level = 0, levelSize = 1; level < levels; ++level, levelSize *= fanOut) {
        for (unsigned p = levelStart; p < levelStart + levelSize; ++p)
            for (unsigned k = 0; k < fanOut; ++k) t->add_node(p);
        levelStart += levelSize;
    }
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> weight(1, 1000), category(0, 7);
    for (unsigned n = 0; n < t->node_count(); ++n) {
        size->set(n) = t->is_leaf(n) ? static_cast<float>(weight(rng)) : 0.0f;
        color->set(n) = static_cast<float>(category(rng));
    }
    t->aggregate_sum(0, *size);
    std::printf("Tree: %u nodes, %u leaves, total weight %.0f\n", t->node_count(),
                t->node_count() - levelStart, (*size)[0]);
    return t;
}

void buildTree() {
    tree = makeTree(leafLevel);
}

// Interior nodes {"c":[...]}, leaves {"v":weight}; written in one
// depth-first pass without recursion.
void exportJson(const std::string& path) {
    const auto& size = *tree->find_column_of<float>("size");
    std::string out;
    out.reserve(16u << 20);
    unsigned open = 0;
    tree->walk(0, [&](unsigned n, unsigned level) {
        for (; open > level; --open) out += "]}";
        if (!out.empty() && out.back() != '[') out += ',';
        if (tree->is_leaf(n)) {
            out += "{\"v\":";
            out += std::to_string(static_cast<int>(size[n]));
            out += '}';
        } else {
            out += "{\"c\":[";
            ++open;
        }
    });
    for (; open > 0; --open) out += "]}";
    std::ofstream(path) << out;
}

void openWindow(int* argc, char** argv) {
    glutInit(argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(width, height);
    glutCreateWindow("treemap bench");
    glutDisplayFunc([] {});
    for (int i = 0; i < 5; ++i) glutMainLoopEvent();
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, 0, 20);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // As the program sets it up: linear black fog.
    glFogi(GL_FOG_MODE, GL_LINEAR);
    const GLfloat black[4] = {0, 0, 0, 1};
    glFogfv(GL_FOG_COLOR, black);
    glEnable(GL_FOG);
    std::printf("OpenGL: %s, %s\n", glGetString(GL_RENDERER), glGetString(GL_VERSION));
}

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double layoutCpu = 0;  // processor time of the last layout, for information

double layoutOnce() {
    drawer->suppress = true;
    const double c0 = threadSeconds();
    auto t0 = std::chrono::steady_clock::now();
    const int count = treemap->getLayout()->draw(0);
    const double s = seconds_since(t0);
    layoutCpu = threadSeconds() - c0;
    benchmark::DoNotOptimize(count);
    return s;
}

// One node process: the first layout of the process and the median of `runs`
// further (warm) layouts, in seconds.
struct D3Times {
    double first, warm;
};
D3Times d3Once(int runs) {
    const std::string command =
        "node '" + scriptPath + "' '" + d3Module + "' '" + jsonPath + "' " + std::to_string(runs);
    FILE* p = popen(command.c_str(), "r");
    if (!p) std::abort();
    std::vector<double> times;
    double ms = 0;
    while (std::fscanf(p, "%lf", &ms) == 1) times.push_back(ms / 1000);
    if (pclose(p) != 0 || times.size() < 2) {
        std::fprintf(stderr, "node failed: %s\n", command.c_str());
        std::exit(1);
    }
    const double first = times.front();
    times.erase(times.begin());
    return {first, median(times)};
}

// Two baselines: the layout as node simply runs it on the tree (the first
// call of a fresh process, compiler warming up), and the median of later,
// warm calls (stricter).
void layoutAgainstD3(benchmark::State& state) {
    std::vector<double> first, warm;
    for (auto _ : state) {
        const D3Times base = d3Once(3);
        std::vector<double> mine;
        for (int i = 0; i < 3; ++i) mine.push_back(layoutOnce());
        const double m = median(mine);
        first.push_back(base.first / m);
        warm.push_back(base.warm / m);
        state.SetIterationTime(m);
        state.counters["d3_first_ms"] = 1000 * base.first;
        state.counters["d3_warm_ms"] = 1000 * base.warm;
        state.counters["layout_cpu_ms"] = 1000 * layoutCpu;
    }
    state.counters["ratio_d3_first_over_layout"] = median(first);
    state.counters["ratio_d3_warm_over_layout"] = median(warm);
    state.counters["accepted"] = treemap->getLayout()->draw(0);
}

// The quads of one frame, as the fast drawer writes them.
std::vector<float> frameQuads() {
    lumara::FastDrawer capture(*tree, tree->find_column_of<float>("color"), 1u << 26);
    capture.setRamp(drawer->getRamp());
    capture.setColorRange(0, 0);
    lumara::LayoutInput in;
    in.t = tree;
    in.bounds = treemap->getBounds();
    const auto& size = *tree->find_column_of<float>("size");
    in.weights.current = size.values.data();
    in.weights.currentSize = size.values.size();
    capture.begin(GL_QUADS);
    lumara::layoutSquarified<false>(in, capture, true);
    std::vector<float> quads(capture.buffer.begin(), capture.buffer.begin() + capture.count);
    capture.count = 0;
    capture.end();
    return quads;
}

double frameOnce() {
    drawer->suppress = false;
    glClear(GL_COLOR_BUFFER_BIT);
    auto t0 = std::chrono::steady_clock::now();
    treemap->getLayout()->draw(0);
    glFinish();
    return seconds_since(t0);
}

// The same drawing state and batches, from memory.
double bareOnce(const std::vector<float>& quads) {
    glClear(GL_COLOR_BUFFER_BIT);
    auto t0 = std::chrono::steady_clock::now();
    glPushAttrib(GL_FOG_BIT);
    glFogi(GL_FOG_START, 0);
    glFogi(GL_FOG_END, 15);
    glShadeModel(GL_SMOOTH);
    glPushMatrix();
    glScalef(1, 1, -1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glPushAttrib(GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_1D);
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_1D, drawer->texture);
    const size_t batch = (capacity / 16 - 1) * 16;  // 2047 quads
    for (size_t at = 0; at < quads.size(); at += batch) {
        const size_t n = std::min(batch, quads.size() - at);
        glVertexPointer(3, GL_FLOAT, 16, quads.data() + at);
        glTexCoordPointer(1, GL_FLOAT, 16, quads.data() + at + 3);
        glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(n / 4));
    }
    glPopAttrib();
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glShadeModel(GL_FLAT);
    glPopMatrix();
    glPopAttrib();
    glFinish();
    return seconds_since(t0);
}

void frameAgainstBare(benchmark::State& state) {
    const std::vector<float> quads = frameQuads();
    std::vector<double> ratios;
    for (auto _ : state) {
        const double base = bareOnce(quads);
        const double mine = frameOnce();
        ratios.push_back(mine / base);
        state.SetIterationTime(mine);
        state.counters["bare_ms"] = 1000 * base;
    }
    state.counters["ratio_frame_over_bare"] = median(ratios);
    state.counters["quads"] = static_cast<double>(quads.size() / 16);
}

// The frame of the raster drawer, whose picture must be the GL drawer's.
double rasterOnce() {
    drawer->raster = raster;
    const double s = frameOnce();
    drawer->raster = nullptr;
    if (*raster->refusal()) {
        std::fprintf(stderr, "the raster drawer refused the frame: %s\n", raster->refusal());
        std::exit(1);
    }
    return s;
}

std::vector<unsigned char> framePixels() {
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Prints a hash (32-bit FNV-1a) of the window's pixels, to tell whether a
// change left the picture as it was.
void printPictureHash(const char* what) {
    std::uint32_t h = 2166136261u;
    for (const unsigned char c : framePixels()) h = (h ^ c) * 16777619u;
    std::printf("Picture hash, %s: %08x\n", what, h);
}

void rasterAgainstBare(benchmark::State& state) {
    const std::vector<float> quads = frameQuads();
    // Nothing to compare unless both drawers draw the same picture.
    frameOnce();
    const std::vector<unsigned char> gl = framePixels();
    rasterOnce();
    const std::vector<unsigned char> filled = framePixels();
    printPictureHash("raster frame, 1,000,000 leaves");
    size_t wrong = 0;
    for (size_t i = 0; i < gl.size(); i += 4)
        for (size_t k = 0; k < 3; ++k)
            if (std::abs(gl[i + k] - filled[i + k]) > 2) {
                ++wrong;
                break;
            }
    std::vector<double> ratios, frames;
    for (auto _ : state) {
        const double base = bareOnce(quads);
        const double mine = rasterOnce();
        ratios.push_back(base / mine);
        frames.push_back(mine);
        state.SetIterationTime(mine);
        state.counters["bare_ms"] = 1000 * base;
    }
    state.counters["ratio_bare_over_raster"] = median(ratios);
    state.counters["raster_ms"] = 1000 * median(frames);
    state.counters["pixels_differing"] = static_cast<double>(wrong);
}

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The raster drawer alone on one frame's quads: filled on this thread, as
// one part of the picture, and the picture drawn (to glFinish), each timed
// apart, with their processor times (the drawing's of every thread of the
// process); the layout is left out.
void rasterFillOnly(benchmark::State& state) {
    const std::vector<float> quads = frameQuads();
    std::vector<double> fills, shows, fillCpu, showCpu;
    drawer->raster = raster;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        double filled = 0, c0 = 0, c1 = 0;
        std::chrono::steady_clock::time_point t1;
        lumara::drawBoxesThrough(*drawer, [&] {
            if (!drawer->rastering) {
                std::fprintf(stderr, "the raster drawer refused the frame: %s\n",
                             raster->refusal());
                std::exit(1);
            }
            raster->waitCleared();
            c0 = threadSeconds();
            const auto t0 = std::chrono::steady_clock::now();
            raster->fillPart(quads.data(), static_cast<unsigned>(quads.size()), 0);
            filled = seconds_since(t0);
            c1 = processSeconds();
            fillCpu.push_back(threadSeconds() - c0);
            t1 = std::chrono::steady_clock::now();
            return 0;
        });
        glFinish();
        fills.push_back(filled);
        shows.push_back(seconds_since(t1));
        showCpu.push_back(processSeconds() - c1);
        state.SetIterationTime(filled);
    }
    drawer->raster = nullptr;
    state.counters["fill_ms"] = 1000 * median(fills);
    state.counters["show_ms"] = 1000 * median(shows);
    state.counters["fill_cpu_ms"] = 1000 * median(fillCpu);
    state.counters["show_cpu_ms"] = 1000 * median(showCpu);
    state.counters["quads"] = static_cast<double>(quads.size() / 16);
}

// Tells the drawer that every leaf of `t` passes its filter, as the
// program's queries tell it while no slider leaves a leaf out; checked here
// row by row, and left untold otherwise.
void tellLeavesPass(lumara::FastDrawer& d, lumara::tree& t) {
    const auto* filter = t.find_column_of<unsigned>("$filter");
    if (!filter) return;
    for (unsigned n = 0; n < t.node_count() && n < filter->values.size(); ++n)
        if (t.child[n] == 0 && filter->values[n] != 0) return;
    d.leavesPassIn = filter;
}

// The trees of the program's frame target: the XML that scripts/bench
// generates (folders a0/.. of 100 folders b0/.. of 1000 files f0.c..,
// `leaves` files in all, sizes (7a + 13b + 31f) mod 9000 + 1), written to
// build/bench-data (or $LUMARA_BENCH_DATA) unless there already, loaded and
// prepared as the program does, sized by the weight's logarithm and coloured
// by file type, children in increasing size as the window orders them.
std::string generatedXml(unsigned leaves) {
    const char* env = std::getenv("LUMARA_BENCH_DATA");
    const std::string dir = env && *env ? env : LUMARA_BENCH_DIR "/../build/bench-data";
    const std::string path = dir + "/leaves" + std::to_string(leaves) + ".xml";
    if (std::ifstream(path).good()) return path;
    std::filesystem::create_directories(dir);
    const std::string part = path + ".part" + std::to_string(getpid());
    {
        std::ofstream out(part, std::ios::binary);
        std::string text = "<?xml version=\"1.0\"?>\n<folder name=\"generated/\">\n";
        for (unsigned a = 0; a < leaves / 100000; ++a) {
            text += "<folder name=\"a" + std::to_string(a) + "/\">\n";
            for (unsigned b = 0; b < 100; ++b) {
                text += "<folder name=\"b" + std::to_string(b) + "/\">\n";
                for (unsigned f = 0; f < 1000; ++f)
                    text += "<file name=\"f" + std::to_string(f) + ".c\" size=\"" +
                            std::to_string((a * 7 + b * 13 + f * 31) % 9000 + 1) + "\"/>\n";
                text += "</folder>\n";
            }
            text += "</folder>\n";
            out << text;
            text.clear();
        }
        out << "</folder>\n";
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", part.c_str());
            std::exit(1);
        }
    }
    std::filesystem::rename(part, path);
    return path;
}

// A treemap over the generated tree of `leaves` leaves, in its own drawer.
lumara::LiteTreemap* generatedTreemap(unsigned leaves) {
    auto* t = new lumara::ObservableTree(10);
    lumara::ensure_name_column(*t);
    lumara::program_options options;
    options.path = generatedXml(leaves);
    options.has_path = true;
    options.quiet = true;
    std::string root;
    {
        // The loader's messages on standard output.
        std::ostringstream said;
        std::streambuf* saved = std::cout.rdbuf(said.rdbuf());
        root = lumara::load_hierarchy(options, *t);
        std::cout.rdbuf(saved);
    }
    lumara::prepared_tree prepared;
    if (!lumara::prepare_tree(*t, root, prepared)) {
        std::fprintf(stderr, "%s: no weight column\n", options.path.c_str());
        std::exit(1);
    }
    const std::string sizeName = prepared.weight + "_log";
    auto* size = t->find_column_of<float>(sizeName);
    auto* colour = t->find_column_of<float>(prepared.colour);
    if (!size || !colour) {
        std::fprintf(stderr, "%s: no %s or %s column\n", options.path.c_str(), sizeName.c_str(),
                     prepared.colour.c_str());
        std::exit(1);
    }
    t->sort_all_children(*size, true);
    auto* d = new lumara::FastDrawer(*t, colour, capacity);
    d->setRamp(lumara::rampFor(1));
    d->setColorRange(colour->get_min(), colour->get_max() - colour->get_min());
    std::printf("Generated tree: %u nodes, %s of the leaves %.0f\n", t->node_count(),
                sizeName.c_str(), (*size)[0]);
    auto* m = new lumara::LiteTreemap({0, 0, width, height}, d, *t, "name", sizeName, sizeName,
                                      prepared.colour);
    tellLeavesPass(*d, *t);
    return m;
}

// The raster frame of the generated tree of 10,000,000 leaves against that
// of 1,000,000, side by side, with the processor time of each (every thread
// of the process, the GL library's included).
void tenTimesAgainstRaster(benchmark::State& state) {
    lumara::LiteTreemap* maps[2] = {generatedTreemap(1000000), generatedTreemap(10000000)};
    double cpu = 0;
    const auto once = [&](lumara::LiteTreemap* m) {
        lumara::FastDrawer* d = m->getDrawer();
        d->raster = raster;
        glClear(GL_COLOR_BUFFER_BIT);
        const double c0 = processSeconds();
        auto t0 = std::chrono::steady_clock::now();
        // The layouts are shared: each draw names its owner.
        lumara::layoutFor(lumara::LayoutKind::Squarified, m)->draw(0);
        glFinish();
        const double s = seconds_since(t0);
        cpu = processSeconds() - c0;
        d->raster = nullptr;
        if (*raster->refusal()) {
            std::fprintf(stderr, "the raster drawer refused the frame: %s\n", raster->refusal());
            std::exit(1);
        }
        return s;
    };
    // The first frames make the lists.
    once(maps[0]);
    printPictureHash("generated tree, 1,000,000 leaves");
    once(maps[1]);
    printPictureHash("generated tree, 10,000,000 leaves");
    std::vector<double> ratios, cpuRatios, small, big, smallCpu, bigCpu;
    for (auto _ : state) {
        small.push_back(once(maps[0]));
        smallCpu.push_back(cpu);
        big.push_back(once(maps[1]));
        bigCpu.push_back(cpu);
        ratios.push_back(big.back() / small.back());
        cpuRatios.push_back(bigCpu.back() / smallCpu.back());
        state.SetIterationTime(big.back());
    }
    state.counters["ratio_10M_over_1M"] = median(ratios);
    state.counters["cpu_ratio_10M_over_1M"] = median(cpuRatios);
    state.counters["raster_1M_ms"] = 1000 * median(small);
    state.counters["raster_10M_ms"] = 1000 * median(big);
    state.counters["raster_1M_cpu_ms"] = 1000 * median(smallCpu);
    state.counters["raster_10M_cpu_ms"] = 1000 * median(bigCpu);
    lumara::layoutFor(lumara::LayoutKind::Squarified, treemap);
}

// Allocations during one frame, counted at malloc (every library included)
// and on the collected heap: a frame must allocate nothing per node.
void allocationsPerFrame(benchmark::State& state) {
    for (auto _ : state) {
        drawer->suppress = true;
        long calls = malloc_calls.load();
        size_t collected = GC_get_total_bytes();
        treemap->getLayout()->draw(0);
        state.counters["layout_mallocs"] = static_cast<double>(malloc_calls.load() - calls);
        state.counters["layout_gc_bytes"] = static_cast<double>(GC_get_total_bytes() - collected);
        drawer->suppress = false;
        calls = malloc_calls.load();
        collected = GC_get_total_bytes();
        frameOnce();
        state.counters["frame_mallocs"] = static_cast<double>(malloc_calls.load() - calls);
        state.counters["frame_gc_bytes"] = static_cast<double>(GC_get_total_bytes() - collected);
    }
    state.counters["nodes"] = tree->node_count();
}

}  // namespace

int main(int argc, char** argv) {
    // Keep freed memory in the process: no trimming or unmapping between
    // runs to disturb the timings.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    GC_INIT();
    openWindow(&argc, argv);
    buildTree();
    drawer = new lumara::FastDrawer(*tree, tree->find_column_of<float>("color"), capacity);
    drawer->setRamp(lumara::rampFor(0));
    drawer->setColorRange(0, 0);
    treemap = new lumara::LiteTreemap({0, 0, width, height}, drawer, *tree, "name", "size", "size",
                                      "color");
    tellLeavesPass(*drawer, *tree);
    raster = new lumara::RasterDrawer;

    const char* module = std::getenv("LUMARA_D3_HIERARCHY");
    if (module && *module) {
        d3Module = module;
        const char* tmp = std::getenv("TMPDIR");
        jsonPath = std::string(tmp && *tmp ? tmp : "/tmp") + "/lumara-treemap-" +
                   std::to_string(getpid()) + ".json";
        exportJson(jsonPath);
    } else {
        std::printf("LUMARA_D3_HIERARCHY not set: the comparison with d3-hierarchy is skipped\n");
    }

    benchmark::Initialize(&argc, argv);
    if (!d3Module.empty())
        benchmark::RegisterBenchmark("layout/d3_squarify", layoutAgainstD3)
            ->Iterations(5)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("frame/allocations", allocationsPerFrame)->Iterations(1);
    benchmark::RegisterBenchmark("frame/bare_quads", frameAgainstBare)
        ->Iterations(9)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("frame/raster", rasterAgainstBare)
        ->Iterations(9)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);

    benchmark::RegisterBenchmark("frame/raster_fill", rasterFillOnly)
        ->Iterations(15)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("frame/raster_10M", tenTimesAgainstRaster)
        ->Iterations(5)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);

    lumara::bench::RatioReporter reporter;
    reporter.add_ratio_at_least("layout/d3_squarify:ratio_d3_first_over_layout", 30,
                                "d3 squarify (node run on the tree) / layout");
    reporter.add_ratio("layout/d3_squarify:ratio_d3_warm_over_layout", 0,
                       "d3 squarify (warm, later calls) / layout");
    reporter.add_ratio("frame/bare_quads", 1.3, "full frame / bare vertex-array loop");
    reporter.add_ratio_at_least("frame/raster", 5, "bare vertex-array loop / raster frame");
    reporter.add_ratio("frame/raster_10M", 3, "raster frame, 10M leaves / 1M leaves");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (!jsonPath.empty()) std::remove(jsonPath.c_str());
    return 0;
}
