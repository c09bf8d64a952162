// A whole layout of a committed sample tree against its committed result:
// a change anywhere in reading, summing or laying out shows here. After a
// change that is meant to move boxes, LUMARA_UPDATE_GOLDEN=1 rewrites the
// expected file; review its diff before committing it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "drawing/LayoutAlgorithms.h"
#include "io/report.h"
#include "io/xml_reader.h"
#include "tests/drawing/drawing_fixtures.h"
#include "tests/support/capture.h"
#include "tests/support/fixtures.h"

namespace lumara {
namespace {

using testing_support::RecordingDrawer;

std::string layoutText(tree& t, column_of<float>& size, const char* name, bool slice, bool strip) {
    LayoutInput in;
    in.t = &t;
    in.bounds = {0, 0, 720, 480};
    in.strip = strip;
    in.weights.current = size.values.data();
    in.weights.currentSize = size.values.size();
    in.weights.previous = size.values.data();
    in.weights.previousSize = size.values.size();
    RecordingDrawer d(*static_cast<ObservableTree*>(&t));
    if (slice)
        layoutSliceAndDice<false>(in, d, true);
    else
        layoutSquarified<false>(in, d, true);
    std::string out;
    char line[160];
    for (const auto& [node, b] : d.boxes) {
        std::snprintf(line, sizeof line, "%s %u %.3f %.3f %.3f %.3f\n", name, node, b.xmin, b.ymin,
                      b.xmax, b.ymax);
        out += line;
    }
    return out;
}

TEST(Golden, SampleTreeLaysOutAsCommitted) {
    const std::string dir = LUMARA_TEST_DATA "/golden/";
    auto* t = new ObservableTree(10);
    set_progress_style(progress_style::lines);
    testing_support::capture_stderr([&] { read_xml_tree(dir + "sample.xml", *t); });
    ASSERT_EQ(t->validate(), "");
    ASSERT_EQ(t->node_count(), 60u);
    column_of<float>* size = t->find_column_of<float>("size");
    ASSERT_NE(size, nullptr);
    t->aggregate_sum(0, *size);
    const std::string result = layoutText(*t, *size, "squarified", false, false) +
                               layoutText(*t, *size, "strip", false, true) +
                               layoutText(*t, *size, "slice", true, false);
    const std::string expected_file = dir + "sample_boxes.txt";
    if (std::getenv("LUMARA_UPDATE_GOLDEN")) {
        std::ofstream(expected_file) << result;
        GTEST_SKIP() << "rewrote " << expected_file;
    }
    const std::string expected = testing_support::read_file(expected_file);
    ASSERT_FALSE(expected.empty()) << expected_file;
    // Line by line, so that a failure names the first box that moved.
    std::istringstream got(result), want(expected);
    std::string a, b;
    int line = 0;
    while (std::getline(want, b)) {
        ++line;
        ASSERT_TRUE(std::getline(got, a)) << "missing line " << line << ": " << b;
        ASSERT_EQ(a, b) << "line " << line;
    }
    EXPECT_FALSE(std::getline(got, a)) << "extra line: " << a;
}

}  // namespace
}  // namespace lumara
