// Reading other tools' hierarchies, each against a bare loop over the same
// file in the same run: a flat listing of 10,000,000 lines against reading
// it in pieces and splitting every line into its size and path parts, and a
// disk-usage export of 1,000,000 entries against the JSON library's parse
// with empty handlers. Then the peak memory per node of the program loading
// and preparing a listing and an XML document of the same tree.
#include <gc/gc.h>
#include <rapidjson/filereadstream.h>
#include <rapidjson/reader.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/generate.h"
#include "bench/process_timing.h"
#include "bench/ratio_reporter.h"
#include "io/json_reader.h"
#include "io/listing_reader.h"
#include "table/tree.h"

namespace {

constexpr unsigned listing_lines = 10000000;
constexpr unsigned export_entries = 1000000;
constexpr unsigned memory_nodes = 1000000;

std::string listing_path, export_path, memory_listing_path, memory_xml_path;

// The nodes of a tree of fan-out 10 numbered breadth-first (node i has
// children 10i+1 .. 10i+10), visited depth-first, parents first: `visit`
// gets the node, its level and whether it is a leaf; `leave` follows a
// folder's contents.
template <class Visit, class Leave>
void depth_first(unsigned nodes, Visit visit, Leave leave) {
    struct entry {
        unsigned node, level;
        bool open;
    };
    std::vector<entry> stack{{0, 0, false}};
    while (!stack.empty()) {
        const unsigned n = stack.back().node, level = stack.back().level;
        if (stack.back().open) {
            leave(n);
            stack.pop_back();
            continue;
        }
        stack.back().open = true;
        const bool leaf = 10ull * n + 1 >= nodes;
        visit(n, level, leaf);
        if (leaf) {
            stack.pop_back();
            continue;
        }
        const unsigned first = 10 * n + 1;
        for (unsigned k = 10; k >= 1; --k)
            if (first + k - 1 < nodes) stack.push_back({first + k - 1, level + 1, false});
    }
}

// A listing as find writes it: "SIZE\t./f1/f12/f123.txt", folders first.
void write_listing(const std::string& path, unsigned nodes) {
    std::ofstream out(path, std::ios::binary);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> size(1, 1000000);
    std::vector<std::string> prefix{"."};
    std::string line;
    depth_first(
        nodes,
        [&](unsigned n, unsigned level, bool leaf) {
            prefix.resize(level + 1);
            std::string name = n == 0 ? std::string(".") : std::to_string(n).insert(0, 1, 'f');
            if (leaf) name += ".txt";
            line = std::to_string(leaf ? size(rng) : 4096) + "\t" +
                   (n == 0 ? name : prefix[level - 1] + "/" + name) + "\n";
            if (n != 0) prefix[level] = prefix[level - 1] + "/" + name;
            out << line;
        },
        [](unsigned) {});
}

// A disk-usage export of the same shape, every entry with the fields a scan
// writes.
void write_export(const std::string& path, unsigned nodes) {
    std::ofstream out(path, std::ios::binary);
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> size(1, 1000000);
    out << "[1,2,{\"progname\":\"scan\",\"progver\":\"1.0\",\"timestamp\":1700000000},\n";
    bool first = true;
    depth_first(
        nodes,
        [&](unsigned n, unsigned, bool leaf) {
            if (!first) out << ",\n";
            first = false;
            const int bytes = leaf ? size(rng) : 4096;
            if (!leaf) out << "[";
            out << "{\"name\":\"f" << n << (leaf ? ".txt" : "") << "\",\"asize\":" << bytes
                << ",\"dsize\":" << (bytes + 4095) / 4096 * 4096 << ",\"ino\":" << n + 100
                << ",\"mtime\":" << 1600000000 + n << "}";
        },
        [&](unsigned) { out << "]"; });
    out << "]\n";
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Reads the file in the reader's pieces and splits every line into its
// size (parsed) and its path's parts; returns a checksum so that nothing is
// left out.
size_t bare_split(const std::string& path) {
    gzFile f = gzopen(path.c_str(), "rb");
    std::vector<char> buffer(size_t{64} << 10);
    std::string pending;
    size_t check = 0;
    for (;;) {
        const int n = gzread(f, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n <= 0) break;
        pending.append(buffer.data(), static_cast<size_t>(n));
        size_t from = 0;
        for (size_t end; (end = pending.find('\n', from)) != std::string::npos; from = end + 1) {
            const char* line = pending.data() + from;
            const char* stop = pending.data() + end;
            const char* tab = static_cast<const char*>(std::memchr(line, '\t', end - from));
            if (!tab) std::abort();
            unsigned long size = 0;
            std::from_chars(line, tab, size);
            check += size;
            for (const char* part = tab + 1; part < stop;) {
                const char* slash = static_cast<const char*>(std::memchr(part, '/', stop - part));
                if (!slash) slash = stop;
                check += static_cast<size_t>(slash - part);
                part = slash + 1;
            }
        }
        pending.erase(0, from);
    }
    gzclose(f);
    return check;
}

struct null_handler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, null_handler> {};

void bare_parse(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::vector<char> buffer(size_t{64} << 10);
    rapidjson::FileReadStream stream(f, buffer.data(), buffer.size());
    rapidjson::Reader reader;
    null_handler h;
    if (reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag>(stream, h)
            .IsError())
        std::abort();
    std::fclose(f);
}

// One read of the file by the reader into a fresh tree, dropped outside the
// time measured.
template <class Read>
double read_once(Read read, unsigned expected) {
    auto t0 = std::chrono::steady_clock::now();
    auto* t = new lumara::tree(10);
    t->add_column(new lumara::column_of<std::string>("name", 10, std::string()));
    if (read(*t) != static_cast<int>(expected)) std::abort();
    const double s = seconds_since(t0);
    delete t;
    GC_gcollect();
    return s;
}

// The baseline and the reader alternate; the figure is the median of the
// ratios of neighbouring runs (the machine is shared).
template <class Base, class Read>
void side_by_side(benchmark::State& state, Base base, Read read, unsigned expected,
                  const char* counter) {
    std::vector<double> ratios;
    double total = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        base();
        const double bare = seconds_since(t0);
        const double mine = read_once(read, expected);
        total += mine;
        ratios.push_back(mine / bare);
        state.SetIterationTime(mine);
        state.counters["bare_ms"] = 1000 * bare;
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters[counter] = ratios[ratios.size() / 2];
    state.counters["reader_ms"] = 1000 * total / static_cast<double>(ratios.size());
}

void listing(benchmark::State& state) {
    side_by_side(
        state, [] { benchmark::DoNotOptimize(bare_split(listing_path)); },
        [](lumara::tree& t) { return lumara::read_listing_tree(listing_path, t); }, listing_lines,
        "ratio_to_bare_split");
}

void ncdu_export(benchmark::State& state) {
    side_by_side(
        state, [] { bare_parse(export_path); },
        [](lumara::tree& t) { return lumara::read_ncdu_tree(export_path, t); }, export_entries,
        "ratio_to_bare_parse");
}

// The peak resident memory of the program loading and preparing path, in a
// process of its own, per node.
double peak_bytes_per_node(const std::string& path, unsigned nodes) {
    const lumara::bench::process_run run = lumara::bench::run_process({LOAD_TREE_PATH, path});
    if (run.status != 0) std::abort();
    return run.peak_mb * 1048576.0 / nodes;
}

}  // namespace

int main(int argc, char** argv) {
    GC_INIT();
    const char* tmp = std::getenv("TMPDIR");
    const std::string dir = (tmp && *tmp ? tmp : "/tmp") + std::string("/lumara-input-bench-") +
                            std::to_string(getpid());
    listing_path = dir + ".du";
    export_path = dir + ".ncdu.json";
    memory_listing_path = dir + "-memory.du";
    memory_xml_path = dir + "-memory.xml";
    write_listing(listing_path, listing_lines);
    write_export(export_path, export_entries);
    write_listing(memory_listing_path, memory_nodes);
    lumara::bench::write_file(memory_xml_path, lumara::bench::generate_xml(memory_nodes), false);
    std::printf("Listing: %u lines; export: %u entries\n", listing_lines, export_entries);

    // Measured first: a child's peak counts the pages it shares with this
    // process when forked, and the benchmarks leave this process large.
    const double listing_bytes = peak_bytes_per_node(memory_listing_path, memory_nodes);
    const double xml_bytes = peak_bytes_per_node(memory_xml_path, memory_nodes);

    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("read_listing/10M", listing)
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("read_ncdu/1M", ncdu_export)
        ->Iterations(5)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    lumara::bench::RatioReporter reporter;
    reporter.add_ratio("read_listing/10M", 2.0, "listing load / bare read-and-split loop");
    reporter.add_ratio("read_ncdu/1M", 1.5, "disk-usage export load / bare JSON parse");
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf(
        "\nPeak memory of the program loading and preparing %u nodes: listing %.1f bytes per "
        "node, XML %.1f bytes per node (listing / XML %.2f: %s)\n",
        memory_nodes, listing_bytes, xml_bytes, listing_bytes / xml_bytes,
        listing_bytes <= xml_bytes ? "within" : "OVER");
    for (const std::string& p : {listing_path, export_path, memory_listing_path, memory_xml_path})
        std::remove(p.c_str());
    return 0;
}
