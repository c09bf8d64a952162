// Loading speed and memory: the XML reader against a bare expat parse of the
// same bytes, read the same way (64 KiB pieces through gzread) with empty
// handlers, plain and compressed; whole processes side by side (the
// program's load and preparation against bench/bare_expat, and of the
// compressed document against the plain one); and the peak memory of the
// whole program after loading and preparing a million elements.
#include <expat.h>
#include <gc/gc.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/entry.h"
#include "bench/generate.h"
#include "bench/process_timing.h"
#include "bench/ratio_reporter.h"
#include "io/xml_reader.h"

namespace {

constexpr unsigned elements = 1000000;
std::string plain_path, gzip_path;

void XMLCALL no_start(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL no_end(void*, const XML_Char*) {}

void bare_expat_once(const std::string& path) {
    gzFile f = gzopen(path.c_str(), "rb");
    XML_Parser p = XML_ParserCreate(nullptr);
    XML_SetElementHandler(p, no_start, no_end);
    std::vector<char> buffer(64 << 10);
    for (;;) {
        int n = gzread(f, buffer.data(), static_cast<unsigned>(buffer.size()));
        bool last = n < static_cast<int>(buffer.size());
        if (XML_Parse(p, buffer.data(), n < 0 ? 0 : n, last) == XML_STATUS_ERROR) std::abort();
        if (last) break;
    }
    XML_ParserFree(p);
    gzclose(f);
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Loads the document (and prepares it when asked, warming the prepared
// columns and classifying the names while reading as the program does) into
// a fresh tree, which is dropped afterwards outside the measured time.
double load_once(const std::string& path, bool prepare) {
    auto t0 = std::chrono::steady_clock::now();
    auto* t = new lumara::ObservableTree(10);
    lumara::ensure_name_column(*t);
    {
        lumara::types_while_loading types(*t);
        if (lumara::read_xml_tree(path, *t, prepare ? lumara::prepared_columns - 1 : 0,
                                  prepare ? types.rows_read() : std::function<void(size_t)>()) !=
            static_cast<int>(elements) + 1)
            std::abort();
        if (prepare) {
            lumara::prepared_tree prepared;
            lumara::prepare_tree(*t, "bench", prepared, types);
        }
    }
    double s = seconds_since(t0);
    delete t;
    GC_gcollect();
    GC_invoke_finalizers();
    return s;
}

// The machine is shared: the baseline and the candidate run alternately,
// and the figure is the median of the ratios of neighbouring runs.
void side_by_side(benchmark::State& state, const std::string* path, bool prepare) {
    std::vector<double> ratios;
    double candidate = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        bare_expat_once(*path);
        const double base = seconds_since(t0);
        const double mine = load_once(*path, prepare);
        candidate += mine;
        ratios.push_back(mine / base);
        state.SetIterationTime(mine);
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio_to_bare_expat"] = ratios[ratios.size() / 2];
    state.counters["candidate_ms"] = 1000 * candidate / static_cast<double>(ratios.size());
}

// Loads and prepares the document as the program does, in a process of its
// own, and reports that process's peak resident memory.
void report_peak_memory() {
    const double bytes =
        lumara::bench::run_process({LOAD_TREE_PATH, plain_path}).peak_mb * 1048576.0;
    std::printf(
        "\nPeak memory of the program after loading and preparing %u elements: %.0f MB, "
        "%.1f bytes per node (limit 200: %s)\n\n",
        elements, bytes / 1048576.0, bytes / (elements + 1),
        bytes / (elements + 1) <= 200 ? "within" : "OVER");
}

// Whole processes, start to exit: the program's load and preparation of the
// plain and the compressed document, and a bare expat parse of the plain one.
void compare_processes() {
    std::vector<lumara::bench::timed_command> commands = {
        {"load_tree (plain)", {LOAD_TREE_PATH, plain_path}, {}, {}},
        {"bare_expat, 64 KiB reads (plain)", {BARE_EXPAT_PATH, plain_path}, {}, {}},
        {"load_tree (gzip)", {LOAD_TREE_PATH, gzip_path}, {}, {}},
    };
    lumara::bench::run_side_by_side(commands, 7, 1);
    std::printf("\nWhole processes, median of 7 runs each:\n");
    lumara::bench::print_runs(commands);
    lumara::bench::print_ratio("load and preparation / bare expat parse (plain)",
                               lumara::bench::median_ratio(commands[0], commands[1]), 1.3, false);
    lumara::bench::print_ratio("load and preparation, gzip / plain",
                               lumara::bench::median_ratio(commands[2], commands[0]), 1.05, false);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    GC_INIT();
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = tmp && *tmp ? tmp : "/tmp";
    plain_path = dir + "/lumara-bench-" + std::to_string(getpid()) + ".xml";
    gzip_path = plain_path + ".gz";
    {
        const std::string doc = lumara::bench::generate_xml(elements);
        lumara::bench::write_file(plain_path, doc, false);
        lumara::bench::write_file(gzip_path, doc, true);
        std::printf("Document: %u elements, %.1f MB\n", elements, doc.size() / 1048576.0);
    }
    // Processes first, while this one is small: a child's peak memory counts
    // what it shared with its parent before it started its program.
    compare_processes();
    report_peak_memory();

    benchmark::Initialize(&argc, argv);
    auto pairs = [](benchmark::internal::Benchmark* b) {
        b->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
    };
    pairs(benchmark::RegisterBenchmark("read_xml/plain", side_by_side, &plain_path, false));
    pairs(benchmark::RegisterBenchmark("read_xml/gzip", side_by_side, &gzip_path, false));
    pairs(benchmark::RegisterBenchmark("read_and_prepare/plain", side_by_side, &plain_path, true));

    lumara::bench::RatioReporter reporter;
    reporter.add_ratio("read_xml/plain", 1.5, "XML load / bare expat parse (plain)");
    reporter.add_ratio("read_xml/gzip", 1.5, "XML load / bare gzread + expat parse (gzip)");
    reporter.add_ratio("read_and_prepare/plain", 0,
                       "XML load + preparation / bare expat (for information)");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::remove(plain_path.c_str());
    std::remove(gzip_path.c_str());
    return 0;
}
