#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/entry.h"
#include "app/file_types.h"
#include "io/memory_guard.h"
#include "io/report.h"
#include "io/xml_reader.h"
#include "lite/Properties.h"
#include "table/units.h"
#include "tests/support/capture.h"
#include "tests/support/fixtures.h"

namespace lumara {
namespace {

using testing_support::capture_stderr;
using testing_support::TempDir;

TEST(program_options, ParseLikeTheCommandLine) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        int width, height;
        bool full_screen, cursor, suppress;
        std::string path;
        std::string size = "", color = "";
        bool quiet = false;
    };
    const Case cases[] = {
        {{}, true, 720, 480, true, false, false, ""},
        {{"-w"}, true, 720, 480, true, false, false, ""},
        {{"-w", "800", "-h", "600"}, true, 800, 600, true, false, false, ""},
        {{"-width", "800"}, true, 800, 480, true, false, false, ""},
        {{"-h", "12px"}, true, 720, 12, true, false, false, ""},
        {{"-h", "abc"}, true, 720, 0, true, false, false, ""},
        {{"-f"}, true, 720, 480, false, false, false, ""},
        {{"-f", "-f"}, true, 720, 480, true, false, false, ""},
        {{"-c", "-d", "-d"}, true, 720, 480, true, true, true, ""},
        {{"a", "b"}, true, 720, 480, true, false, false, "b"},
        {{"-"}, true, 720, 480, true, false, false, "-"},  // standard input
        {{"-", "d"}, false, 0, 0, false, false, false, ""},
        {{"d", "-q", "-"}, false, 0, 0, false, false, false, ""},
        {{"-x"}, false, 0, 0, false, false, false, ""},
        {{"dir", "--"}, false, 0, 0, false, false, false, ""},
        // The start-up columns, before the one-letter options.
        {{"--size", "size", "--color", "mtime", "d"},
         true,
         720,
         480,
         true,
         false,
         false,
         "d",
         "size",
         "mtime"},
        {{"--size=size", "-f", "--color=a b"},
         true,
         720,
         480,
         false,
         false,
         false,
         "",
         "size",
         "a b"},
        {{"--color", "-w", "d"}, true, 720, 480, true, false, false, "d", "", "-w"},
        {{"--size", "a", "--size", "b"}, true, 720, 480, true, false, false, "", "b"},
        {{"d", "--size"}, false, 0, 0, false, false, false, ""},
        {{"--color", ""}, false, 0, 0, false, false, false, ""},
        {{"--size="}, false, 0, 0, false, false, false, ""},
        {{"--sizes", "x"}, false, 0, 0, false, false, false, ""},
        {{"--colour", "x"}, false, 0, 0, false, false, false, ""},
        {{"-q", "d"}, true, 720, 480, true, false, false, "d", "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        program_options o;
        ASSERT_EQ(parse_options(c.args, o), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(o.width, c.width);
        EXPECT_EQ(o.height, c.height);
        EXPECT_EQ(o.full_screen, c.full_screen);
        EXPECT_EQ(o.cursor_image, c.cursor);
        EXPECT_EQ(o.suppress, c.suppress);
        EXPECT_EQ(o.path, c.path);
        EXPECT_EQ(o.has_path, !c.path.empty());
        EXPECT_EQ(o.size_column, c.size);
        EXPECT_EQ(o.color_column, c.color);
        EXPECT_EQ(o.quiet, c.quiet);
    }
    EXPECT_EQ(usage_text("prog"),
              "syntax: prog[-f] [-w <width>] [-h height] [-d] [-c] dir-or-xml-file\n");
}

TEST(program_options, WindowTitleNamesTheData) {
    program_options o;
    EXPECT_EQ(window_title("/opt/bin/lumara", o), "lumara \u2014 .");
    ASSERT_TRUE(parse_options({"-f", "/usr/share"}, o));
    EXPECT_EQ(window_title("/opt/bin/lumara", o), "lumara \u2014 /usr/share");
    EXPECT_EQ(window_title("lumara", o), "lumara \u2014 /usr/share");
    EXPECT_EQ(window_title("", o), "lumara \u2014 /usr/share");
}

// "--export FILE" is an option with a value like "--size"; its presence
// alone decides that no window (and no display) is wanted.
TEST(program_options, Export) {
    program_options o;
    ASSERT_TRUE(parse_options({"--export", "out.xml", "-q", "d"}, o));
    EXPECT_EQ(o.export_path, "out.xml");
    EXPECT_EQ(o.path, "d");
    ASSERT_TRUE(parse_options({"--export=a b.xml.gz"}, o));
    EXPECT_EQ(o.export_path, "a b.xml.gz");
    EXPECT_FALSE(parse_options({"d", "--export"}, o));
    EXPECT_FALSE(parse_options({"--export="}, o));
    EXPECT_TRUE(asks_for_export({"lumara", "d", "--export=x"}));
    EXPECT_TRUE(asks_for_export({"lumara", "--export"}));
    EXPECT_FALSE(asks_for_export({"lumara", "--exports", "x", "--size", "--export.xml"}));
    // Without the windowing library, its options are dropped all the same.
    EXPECT_EQ(without_window_options({"lumara", "-display", ":1", "-sync", "-geometry", "9x9",
                                      "--export", "o", "-iconic", "d", "-direct"}),
              (std::vector<std::string>{"lumara", "--export", "o", "d"}));
}

// The export loads as usual, writes the table and says why it could not.
TEST(Load, ExportWritesWhatWasLoaded) {
    TempDir d;
    d.mkdir("data");
    d.write("data/a.txt", "12345");
    d.write("data/b.txt", "12");
    program_options o;
    ASSERT_TRUE(parse_options({"-q", "--export", d / "out.xml", d / "data"}, o));
    tree t(10);
    ensure_name_column(t);
    std::string out,
        err = capture_stderr([&] {
            out = testing_support::capture_stdout([&] { EXPECT_EQ(export_hierarchy(o, t), 0); });
        });
    EXPECT_EQ(out, "Trying to load " + d / "data" +
                       " as an xml file\nNot XML, trying as a directory\nLoaded\n");
    EXPECT_EQ(err, "");
    tree back(10);
    ensure_name_column(back);
    program_options reload;
    ASSERT_TRUE(parse_options({"-q", d / "out.xml"}, reload));
    out = testing_support::capture_stdout([&] { load_hierarchy(reload, back); });
    EXPECT_EQ(out, "Trying to load " + d / "out.xml" + " as an xml file\nLoaded\n");
    EXPECT_EQ(back.node_count(), 3u);
    EXPECT_EQ((*back.find_column_of<float>("size"))[0], 7.0f);

    ASSERT_TRUE(parse_options({"-q", "--export", "/nonexistent/x.xml", d / "data"}, o));
    tree again(10);
    err = capture_stderr([&] {
        testing_support::capture_stdout([&] { EXPECT_EQ(export_hierarchy(o, again), 1); });
    });
    EXPECT_EQ(err, "Cannot write /nonexistent/x.xml: No such file or directory\n");
    set_progress_style(default_progress_style());
}

// The size and colour at start: command line, then settings, then the
// defaults; a name that is no numeric column is said and replaced.
// What the loading says on standard output: its last line tells whether
// anything was read, and why not.
TEST(Load, SummaryLineSaysWhenNothingWasRead) {
    TempDir d;
    d.write("words.txt", "root:x:0:0:root:/root:/bin/bash\n");
    d.write("doc.xml", "<r><a size='1'/></r>");
    d.mkdir("empty");
    ASSERT_EQ(::mkfifo((d / "pipe").c_str(), 0600), 0);
    const std::string tried = "Trying to load ", as_xml = " as an xml file\n",
                      fallback = "Not XML, trying as a directory\n";
    struct Case {
        std::string path, out;
    } cases[] = {
        {d / "missing", tried + d / "missing" + as_xml + fallback + "Loaded nothing: cannot read " +
                            d / "missing" + ": No such file or directory\n"},
        {d / "words.txt", tried + d / "words.txt" + as_xml + fallback +
                              "Loaded nothing: cannot read " + d / "words.txt" +
                              ": not XML and not a directory\n"},
        {d / "pipe", tried + d / "pipe" + as_xml + fallback + "Loaded nothing: cannot read " +
                         d / "pipe" + ": a named pipe, not a file or a directory\n"},
        // Read, though there is nothing inside.
        {d / "empty", tried + d / "empty" + as_xml + fallback + "Loaded\n"},
        {d / "doc.xml", tried + d / "doc.xml" + as_xml + "Loaded\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        tree t(10);
        ensure_name_column(t);
        program_options o;
        ASSERT_TRUE(parse_options({"-q", c.path}, o));
        std::string out;
        capture_stderr(
            [&] { out = testing_support::capture_stdout([&] { load_hierarchy(o, t); }); });
        EXPECT_EQ(out, c.out);
        // The reason stays on the root for the window to show.
        if (c.out.find("Loaded nothing: ") != std::string::npos) {
            ASSERT_NE(t.read_error(0), nullptr);
            EXPECT_EQ("Loaded nothing: " + *t.read_error(0) + "\n",
                      c.out.substr(c.out.find("Loaded nothing: ")));
        }
    }
    set_progress_style(default_progress_style());
}

// The loading as the program runs it: on a terminal a status line with the
// share of the document read and a summary at the end (none with -q);
// through a pipe, the lines it has always written and nothing else.
TEST(Load, ProgressOnATerminalAndThroughAPipe) {
    TempDir d;
    std::string doc = "<r>\n";
    // Large enough to take well over the 0.1 s before the status line shows.
    for (int i = 0; i < 600000; ++i) doc += "<a s='1'/><b s='2'/><c s='3'/><d s='4'/>\n";
    doc += "</r>\n";
    const std::string path = d.write("big.xml", doc);
    const std::string probe = LOAD_PROBE;
    auto on_terminal = [&](const std::string& options) {
        return testing_support::run(
            {"script", "-qec", probe + " " + options + " big.xml", "/dev/null"}, d.path(),
            {"TERM=xterm"}, 120);
    };
    const auto shown = on_terminal("");
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("% read  big.xml"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("\r\033[KRead 2,400,001 items, "), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("Loaded\r\n"), std::string::npos) << shown.out;

    const auto quiet = on_terminal("-q");
    EXPECT_EQ(quiet.out, "Trying to load big.xml as an xml file\r\nLoaded\r\n");

    // A listing through standard input, and standard input with none.
    const auto listed = testing_support::run(
        {"sh", "-c", "printf '5\\t./a\\n7\\t./b/c\\n' | " + probe + " -"}, d.path(), {}, 60);
    EXPECT_EQ(listed.out, "Trying to load - as a size listing\nLoaded\n");
    EXPECT_EQ(listed.err, "");
    const auto empty =
        testing_support::run({"sh", "-c", probe + " - </dev/null"}, d.path(), {}, 60);
    EXPECT_EQ(empty.out,
              "Trying to load - as a size listing\n"
              "Loaded nothing: cannot read standard input: no record of a size and a path\n");

    const auto piped = testing_support::run({probe, "big.xml"}, d.path(), {}, 120);
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, "Trying to load big.xml as an xml file\nLoaded\n");
    EXPECT_EQ(piped.err, "");
}

TEST(program_options, chosen_columns) {
    tree t;
    for (const char* name : {"size", "size_log", "type", "$mark"})
        t.add_column(new column_of<float>(name, 10, 0.0f));
    t.add_column(new column_of<std::string>("name", 10, ""));
    struct Case {
        std::string size_option, color_option, size_setting, color_setting;
        std::string size, color;
        std::string message;  // in the error output; "" for none
    };
    const Case cases[] = {
        {"", "", "", "", "size_log", "type", ""},
        {"size", "size_log", "", "", "size", "size_log", ""},
        {"", "", "size", "size", "size", "size", ""},
        {"type", "", "size", "size", "type", "size", ""},
        {"nope", "", "size", "", "size_log", "type",
         "--size: no column \"nope\"; the numeric columns are size, size_log, type; using "
         "\"size_log\"\n"},
        {"", "name", "", "", "size_log", "type",
         "--color: the column \"name\" is not numeric; the numeric columns are size, size_log, "
         "type; using \"type\"\n"},
        {"", "", "", "mtime", "size_log", "type", "the setting treemap.color: no column"},
        {"", "", "#child", "", "size_log", "type", "the setting treemap.size: the column"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size_option + "|" + c.color_option + "|" + c.size_setting + "|" +
                     c.color_setting);
        program_options o;
        o.size_column = c.size_option;
        o.color_column = c.color_option;
        Properties settings;
        if (!c.size_setting.empty()) settings.set("treemap.size", c.size_setting);
        if (!c.color_setting.empty()) settings.set("treemap.color", c.color_setting);
        chosen_columns chosen;
        const std::string err =
            capture_stderr([&] { chosen = start_columns(t, o, settings, "size_log", "type"); });
        EXPECT_EQ(chosen.size, c.size);
        EXPECT_EQ(chosen.color, c.color);
        if (c.message.empty())
            EXPECT_EQ(err, "");
        else if (c.message.back() == '\n')
            EXPECT_EQ(err, c.message);
        else
            EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
    }
}

// root(0) -> a(1) [leaf 2, leaf 3], leaf 4; weights in "w".
struct Small {
    tree t;
    column_of<float>* w = new column_of<float>("w", 10, 0.0f);
    column_of<std::string>* name = new column_of<std::string>("name", 10, "");
    Small(float root, float a, float l2, float l3, float l4) {
        t.add_column(name);
        t.add_column(w);
        unsigned na = t.add_node(0);
        t.add_node(na);
        t.add_node(na);
        t.add_node(0);
        const float v[] = {root, a, l2, l3, l4};
        const char* names[] = {"", "a/", "x.txt", "y.gz", "z"};
        for (unsigned i = 0; i < 5; ++i) {
            w->set(i) = v[i];
            name->set(i) = names[i];
        }
    }
    column_of<float>& col(const std::string& n) { return *t.find_column_of<float>(n); }
};

TEST(Prepare, DerivesColumnsAndNormalises) {
    Small s(100, 100, 2, 3, 4);
    auto* mark = new column_of<float>("$mark", 10, 0.0f);
    s.t.add_column(mark);
    mark->set(1) = 1.0f;
    prepared_tree p;
    ASSERT_TRUE(prepare_tree(s.t, "input", p, file_categories::of_table({}, "file_types.txt")));
    EXPECT_EQ(s.col("type").get_property(meta::category_names), "");
    EXPECT_EQ(p.weight, "w");
    EXPECT_EQ(p.colour, "type");
    // Interior nodes get the sums of their children.
    EXPECT_EQ(s.col("w")[1], 5.0f);
    EXPECT_EQ(s.col("w")[0], 9.0f);
    EXPECT_EQ(s.col("w").get_property("aggregate"), "sum");
    EXPECT_FLOAT_EQ(s.col("w_log")[2], std::log(3.0f));
    EXPECT_FLOAT_EQ(s.col("w_log")[0], std::log(3.0f) + std::log(4.0f) + std::log(5.0f));
    EXPECT_FLOAT_EQ(s.col("w_sqrt")[1], std::sqrt(2.0f) + std::sqrt(3.0f));
    EXPECT_EQ(s.col("degree")[0], 3.0f);
    EXPECT_EQ(s.col("degree")[1], 2.0f);
    EXPECT_EQ(s.col("degree")[4], 1.0f);
    EXPECT_EQ(s.col("depth")[0], 0.0f);
    EXPECT_EQ(s.col("depth")[3], 2.0f);
    EXPECT_EQ(s.col("depth")[4], 1.0f);
    for (const char* c : {"w_log", "degree", "w_sqrt"})
        EXPECT_EQ(s.col(c).get_property("aggregate"), "sum") << c;
    EXPECT_EQ(s.col("depth").get_property("aggregate"), "");
    EXPECT_EQ((*s.name)[0], "input");
    EXPECT_EQ(s.col("type")[1], 1.0f);  // "a/" is a folder
    EXPECT_NE(s.t.find_column_of<unsigned>("$filter"), nullptr);

    // Columns sorted by name; interior rows undefined except in "$" columns.
    for (size_t i = 1; i < s.t.column_count(); ++i)
        EXPECT_LT(s.t.get_column(i - 1)->name, s.t.get_column(i)->name);
    for (size_t i = 0; i < s.t.column_count(); ++i) {
        column* c = s.t.get_column(i);
        if (c->name[0] == '$') continue;
        EXPECT_FALSE(c->is_defined(0)) << c->name;
        EXPECT_FALSE(c->is_defined(1)) << c->name;
    }
    EXPECT_TRUE(s.t.find_column("$mark")->is_defined(1));
    EXPECT_TRUE(s.col("w").is_defined(2));
    // Ranges now describe the leaves only.
    EXPECT_EQ(s.col("w").get_max(), 4.0f);
    EXPECT_EQ(s.col("depth").get_min(), 1.0f);
    EXPECT_EQ(s.t.child.get_max(), 0u);
}

TEST(Prepare, ChoosesTheWeightColumn) {
    // A column already marked as a sum wins, keeps its interior values, and
    // may stand after other float columns.
    Small s(100, 50, 2, 3, 4);
    auto* marked = new column_of<float>("marked", 10, 0.0f);
    s.t.add_column(marked);
    for (unsigned i = 0; i < 5; ++i) marked->set(i) = 7.0f + i;
    marked->add_property("aggregate", "sum");
    prepared_tree p;
    ASSERT_TRUE(prepare_tree(s.t, "x", p));
    EXPECT_EQ(p.weight, "marked");
    EXPECT_EQ(s.col("marked")[0], 7.0f);
    EXPECT_EQ(s.col("marked")[1], 8.0f);
    EXPECT_EQ(s.col("w")[1], 50.0f);  // not the weight: not summed

    // Without any float column there is nothing to draw.
    tree empty;
    empty.add_column(new column_of<std::string>("name", 10, ""));
    std::string err = capture_stderr([&] { EXPECT_FALSE(prepare_tree(empty, "x", p)); });
    EXPECT_EQ(err, "Cannot find a weight column\n");
}

const char* const some_globs =
    "50:image/png:*.png\n50:text/x-csrc:*.c\n50:application/gzip:*.gz\n"
    "50:application/x-compressed-tar:*.tar.gz\n";

file_categories some_categories() {
    mime_globs globs;
    globs.load_text(some_globs);
    return file_categories::of_globs(globs, {"globs2"});
}

// Categories from the MIME database: named, and the folders keep their
// value (the root too when the directory reader marked it) so that their
// colour lies inside the range.
TEST(Prepare, NamedCategoriesKeepTheirFolders) {
    for (bool read_from_directory : {false, true}) {
        SCOPED_TRACE(read_from_directory);
        Small s(0, 0, 1, 1, 1);
        s.name->set(3) = "y.tar.gz";
        if (read_from_directory) {
            auto* marks = new column_of<float>("type", 10, 0.0f);
            s.t.add_column(marks);
            marks->set(0) = 1.0f;
            marks->set(1) = 1.0f;
        }
        prepared_tree p;
        ASSERT_TRUE(prepare_tree(s.t, "input", p, some_categories()));
        EXPECT_EQ(p.colour, "type");
        column_of<float>& type = s.col("type");
        EXPECT_EQ(type.get_property(meta::category_names), file_category::names());
        EXPECT_EQ(category_name(type, 1), "folder");
        const float root = read_from_directory ? 1.0f : 0.0f;
        const std::vector<float> expected = {root, 1, 0, file_category::archive, 0};
        for (unsigned i = 0; i < 5; ++i) {
            EXPECT_EQ(type[i], expected[i]) << i;
            EXPECT_TRUE(type.is_defined(i)) << i;
        }
        EXPECT_EQ(type.get_min(), 0.0f);
        EXPECT_EQ(type.get_max(), static_cast<float>(file_category::archive));
        EXPECT_FALSE(s.col("w").is_defined(1));  // the other columns as before
    }
}

// A document's own "type" survives the preparation under "type_attr", and
// the file categories fill "type".
TEST(Prepare, DocumentTypeAttributeSurvives) {
    TempDir d;
    tree t;
    ensure_name_column(t);
    const std::string doc =
        "<dir name='top/' type='folder'><f name='a.png' type='picture' size='10'/>"
        "<f name='b.c' type='code' size='20'/><f name='c' size='5'/></dir>";
    ASSERT_EQ(read_xml_tree(d.write("doc.xml", doc), t), 5);
    prepared_tree p;
    ASSERT_TRUE(prepare_tree(t, "doc.xml", p, some_categories()));
    EXPECT_EQ(p.weight, "size");
    auto* kept = t.find_column_of<std::string>("type_attr");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ((*kept)[2], "picture");
    EXPECT_EQ((*kept)[3], "code");
    EXPECT_FALSE(kept->is_defined(4));
    auto* type = t.find_column_of<float>("type");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ((*type)[1], 1.0f);
    EXPECT_EQ((*type)[2], static_cast<float>(file_category::image));
    EXPECT_EQ((*type)[3], static_cast<float>(file_category::source));
    EXPECT_EQ((*type)[4], 0.0f);
}

// A size chosen at start that is not summed yet gets its sums, as the
// weight does; one already summed keeps its values.
TEST(Prepare, SizeColumnChosenAtStartIsSummed) {
    Small s(100, 50, 2, 3, 4);
    auto* summed = new column_of<float>("summed", 10, 0.0f);
    s.t.add_column(summed);
    summed->set(1) = 99.0f;
    summed->add_property(meta::aggregate, meta::sum);
    s.w->undefine(2);  // values count whatever their flags say

    sum_size_column(s.t, "w");
    sum_size_column(s.t, "summed");
    sum_size_column(s.t, "name");
    sum_size_column(s.t, "absent");
    EXPECT_EQ(s.col("w")[1], 5.0f);
    EXPECT_EQ(s.col("w")[0], 9.0f);
    EXPECT_EQ(s.col("w").get_property(meta::aggregate), meta::sum);
    EXPECT_FALSE(s.col("w").is_defined(0));
    EXPECT_FALSE(s.col("w").is_defined(1));
    EXPECT_TRUE(s.col("w").is_defined(3));
    EXPECT_EQ(s.col("w").get_max(), 4.0f);
    EXPECT_EQ((*summed)[1], 99.0f);
}

// A tree big enough for the derived columns to take memory made ready by a
// second thread: every value is what a plain computation gives.
TEST(Prepare, BigTreeDerivedColumnsAreExact) {
    tree t;
    auto* w = new column_of<float>("w", 10, 0.0f);
    t.add_column(w);
    const unsigned nodes = (1u << 20) + 5000;
    unsigned seed = 7;
    auto random = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (unsigned i = 1; i < nodes; ++i) {
        // Mostly wide, now and then a long chain.
        const unsigned parent = random() % 50 == 0 ? i - 1 : (i - 1) / 8;
        // Whole numbers and fractions, now and then one about 2^16, a zero
        // of either sign, a huge or an infinite size.
        const float special[] = {0, -0.0f, 0.5f, 1e9f, INFINITY};
        const unsigned kind = random() % 64;
        w->set(t.add_node(parent)) = kind == 0   ? special[random() % 5]
                                     : kind == 1 ? static_cast<float>(65530 + random() % 12)
                                                 : static_cast<float>(random() % 1000) / 8;
    }
    prepared_tree p;
    ASSERT_TRUE(prepare_tree(t, "big", p));
    const auto& log = *t.find_column_of<float>("w_log");
    const auto& sqrt = *t.find_column_of<float>("w_sqrt");
    const auto& degree = *t.find_column_of<float>("degree");
    const auto& depth = *t.find_column_of<float>("depth");
    // Parents come before their children here, so a reverse pass in row
    // order sums bottom-up; each sum in double over the children in order,
    // rounded once.
    std::vector<unsigned> level(nodes, 0);
    for (unsigned i = 1; i < nodes; ++i) level[i] = level[t.parent[i]] + 1;
    std::vector<float> flog(nodes), fsqrt(nodes), fdegree(nodes);
    for (unsigned i = nodes; i-- > 0;) {
        if (t.is_leaf(i)) {
            flog[i] = static_cast<float>(std::log1p(static_cast<double>((*w)[i])));
            fsqrt[i] = static_cast<float>(std::sqrt(static_cast<double>((*w)[i])));
            fdegree[i] = 1;
            continue;
        }
        double slog = 0, ssqrt = 0, sdegree = 0;
        for (unsigned c : t.children(i)) {
            slog += flog[c];
            ssqrt += fsqrt[c];
            sdegree += fdegree[c];
        }
        flog[i] = static_cast<float>(slog);
        fsqrt[i] = static_cast<float>(ssqrt);
        fdegree[i] = static_cast<float>(sdegree);
    }
    for (unsigned i = 0; i < nodes; ++i) {
        ASSERT_EQ(log[i], flog[i]) << i;
        ASSERT_EQ(std::signbit(log[i]), std::signbit(flog[i])) << i;
        ASSERT_EQ(sqrt[i], fsqrt[i]) << i;
        ASSERT_EQ(degree[i], fdegree[i]) << i;
        ASSERT_EQ(depth[i], static_cast<float>(level[i])) << i;
        ASSERT_EQ(log.is_defined(i), t.is_leaf(i)) << i;
    }
    const auto& filter = *t.find_column_of<unsigned>("$filter");
    ASSERT_EQ(filter.size(), nodes);
    for (unsigned i = 0; i < nodes; i += 997) ASSERT_EQ(filter[i], 0u) << i;
    // The ranges found while preparing are those of the prepared columns.
    for (const char* name : {"w", "w_log", "w_sqrt", "degree", "depth"}) {
        auto& c = *t.find_column_of<float>(name);
        ASSERT_TRUE(c.range_valid()) << name;
        const float lo = c.get_min(), hi = c.get_max();
        c.invalidate_range();
        EXPECT_EQ(c.get_min(), lo) << name;
        EXPECT_EQ(c.get_max(), hi) << name;
        EXPECT_EQ(std::signbit(c.get_min()), std::signbit(lo)) << name;
    }
}

// A weight that is itself one of the columns made from it: each derived
// column reads the weight column as it stands at its turn (the degrees are
// made before the square roots), and the column ends holding what its name
// says.
TEST(Prepare, WeightNamedLikeADerivedColumn) {
    for (const char* name : {"depth", "degree", "type"}) {
        Small s(0, 0, 3, 4, 5);
        s.t.remove_column(static_cast<size_t>(s.t.index_of_column("w")));
        auto* weight = new column_of<float>(name, 10, 0.0f);
        s.t.add_column(weight);
        for (unsigned i = 2; i < 5; ++i) weight->set(i) = 1.0f + i;
        prepared_tree p;
        ASSERT_TRUE(prepare_tree(s.t, "x", p)) << name;
        EXPECT_EQ(p.weight, name);
        const std::string n = name;
        EXPECT_FLOAT_EQ(s.col(n + "_log")[2], std::log1p(3.0f)) << name;
        EXPECT_FLOAT_EQ(s.col(n + "_sqrt")[4], n == "degree" ? 1.0f : std::sqrt(5.0f)) << name;
    }
}

// Rows out of tree order (a node's parent on a later row): the levels and
// sums still follow the links.
TEST(Prepare, RowsOutOfTreeOrder) {
    tree t;
    auto* w = new column_of<float>("w", 10, 0.0f);
    t.add_column(w);
    t.add_node(0);  // 1, moved under 2 below
    t.add_node(0);  // 2
    t.add_node(0);  // 3
    t.child.set(0) = 2;
    t.next.set(2) = 3;
    t.child.set(2) = 1;
    t.last.set(2) = 1;
    t.next.set(1) = 0;
    t.parent.set(1) = 2;
    ASSERT_FALSE(t.rows_in_tree_order());
    w->set(1) = 3;
    w->set(3) = 5;
    prepared_tree p;
    ASSERT_TRUE(prepare_tree(t, "x", p));
    const auto& depth = *t.find_column_of<float>("depth");
    EXPECT_EQ(depth[1], 2.0f);
    EXPECT_EQ(depth[2], 1.0f);
    EXPECT_EQ(depth[3], 1.0f);
    EXPECT_EQ((*w)[2], 3.0f);
    EXPECT_EQ((*w)[0], 8.0f);
    EXPECT_EQ((*t.find_column_of<float>("degree"))[0], 2.0f);
    EXPECT_FLOAT_EQ((*t.find_column_of<float>("w_sqrt"))[2], std::sqrt(3.0f));
}

TEST(Prepare, RootAloneAndNegativeWeights) {
    tree t;
    auto* w = new column_of<float>("w", 10, 0.0f);
    t.add_column(w);
    w->set(0) = -3.0f;
    prepared_tree p;
    std::string err = capture_stderr([&] { ASSERT_TRUE(prepare_tree(t, "x", p)); });
    EXPECT_EQ(err, "got a nan for wm[0] = -3\ngot a nan for wm[0] = -3\n");
    EXPECT_EQ((*t.find_column_of<float>("w_log"))[0], 0.0f);
    EXPECT_EQ((*t.find_column_of<float>("w_sqrt"))[0], 0.0f);
    EXPECT_EQ((*t.find_column_of<float>("degree"))[0], 1.0f);
    EXPECT_EQ((*t.find_column_of<float>("depth"))[0], 0.0f);
    EXPECT_EQ((*t.find_column_of<float>("w"))[0], -3.0f);
    // No "name" column: the weight colours the nodes.
    EXPECT_EQ(p.colour, "w");

    tree u;
    auto* v = new column_of<float>("v", 10, 0.0f);
    u.add_column(v);
    v->set(0) = -1.0f;
    capture_stderr([&] { prepare_tree(u, "x", p); });
    EXPECT_EQ((*u.find_column_of<float>("v_log"))[0], -INFINITY);
}

// Interior rows whose sums cannot be taken the logarithm or square root of
// are told as the leaves are: by row, the logarithms' first.
TEST(Prepare, NanMessagesOfInteriorRowsInRowOrder) {
    Small s(0, 0, -5, 1, -0.5f);
    prepared_tree p;
    const std::string err = capture_stderr([&] { ASSERT_TRUE(prepare_tree(s.t, "x", p)); });
    EXPECT_EQ(err,
              "got a nan for wm[0] = -4.5\ngot a nan for wm[1] = -4\ngot a nan for wm[2] = -5\n"
              "got a nan for wm[0] = -4.5\ngot a nan for wm[1] = -4\ngot a nan for wm[2] = -5\n"
              "got a nan for wm[4] = -0.5\n");
    EXPECT_EQ(s.col("w")[1], -4.0f);
    EXPECT_FLOAT_EQ(s.col("w_log")[1], std::log1p(1.0f));  // the NaN leaf counts 0
    EXPECT_FLOAT_EQ(s.col("w_log")[0], std::log1p(1.0f) + std::log1p(-0.5f));
    EXPECT_FLOAT_EQ(s.col("w_sqrt")[0], 1.0f);
}

// Enough names for the file types to be shared out in blocks of rows: each
// row gets the category of its own name.
TEST(Prepare, ManyNamesEachGetTheirCategory) {
    tree t;
    ensure_name_column(t);
    auto* w = new column_of<float>("w", 10, 0.0f);
    t.add_column(w);
    auto* names = t.find_column_of<std::string>("name");
    const char* const kinds[] = {"a.png", "b.c", "c", "d.tar.gz", "e.gz"};
    const float expected[] = {file_category::image, file_category::source, file_category::other,
                              file_category::archive, file_category::archive};
    const unsigned nodes = 300007;
    for (unsigned i = 1; i < nodes; ++i) {
        const unsigned n = t.add_node(i < 100 ? 0 : i / 100);
        names->set(n) = kinds[n % 5];
        w->set(n) = 1;
    }
    prepared_tree p;
    ASSERT_TRUE(prepare_tree(t, "many", p, some_categories()));
    const auto& type = *t.find_column_of<float>("type");
    ASSERT_EQ(type.size(), nodes);
    for (unsigned i = 1; i < nodes; ++i) {
        ASSERT_EQ(type[i], expected[i % 5]) << i;
        ASSERT_TRUE(type.is_defined(i)) << i;
        ASSERT_EQ(names->is_defined(i), t.is_leaf(i)) << i;
    }
}

TEST(Prepare, ExistingDerivedColumnsAreReused) {
    Small s(0, 0, 1, 1, 1);
    auto* depth = new column_of<float>("depth", 10, 0.0f);
    s.t.add_column(depth);
    for (unsigned i = 0; i < 5; ++i) depth->set(i) = 99.0f;
    // A text column taking a derived name gives way to the derived column.
    auto* degree = new column_of<std::string>("degree", 10, "");
    s.t.add_column(degree);
    prepared_tree p;
    ASSERT_TRUE(prepare_tree(s.t, "x", p));
    int depths = 0, degrees = 0;
    for (size_t i = 0; i < s.t.column_count(); ++i) {
        depths += s.t.get_column(i)->name == "depth";
        degrees += s.t.get_column(i)->name == "degree";
    }
    EXPECT_EQ(depths, 1);
    EXPECT_EQ(degrees, 1);
    EXPECT_EQ(s.col("depth")[3], 2.0f);
    EXPECT_EQ(s.col("degree")[2], 1.0f);
}

// A document large enough for the reader to warm its columns ahead: the
// reader warms the preparation's columns too, for a few rows more than it
// expects, and the preparation takes them when the tree fits (else it
// warms its own). Either way the prepared tree is the one prepared without
// any warming ahead, column for column and bit for bit. The second document
// is far denser after its first piece (a long first value), so that the
// rows expected fall short. So is the tree whose file types were classified
// while reading, most of them on the filling thread (the root's name, the
// path given, is named after reading, and of a type of its own).
TEST(Prepare, ColumnsWarmedOrClassifiedWhileReadingGiveTheSameTree) {
    TempDir d;
    auto document = [](const std::string& first_value) {
        std::string xml =
            "<?xml version=\"1.0\"?>\n<folder name=\"top/\" note=\"" + first_value + "\">\n";
        const char* kinds[] = {".c", ".png", ".txt", "", ".tar.gz", "/"};
        for (unsigned a = 0; a < 150; ++a) {
            xml += "<folder name=\"d" + std::to_string(a) + "/\">\n";
            for (unsigned f = 0; f < 1000; ++f)
                xml += "<file name=\"f" + std::to_string(f) + kinds[(a + f) % 6] + "\" size=\"" +
                       std::to_string(static_cast<int>((a * 7 + f * 31) % 9000) - 5) + "\"/>\n";
            xml += "</folder>\n";
        }
        return xml + "</folder>\n";
    };
    struct {
        std::string name, first_value;
        bool warmed_ahead;
    } cases[] = {{"even.xml", "x", true}, {"denser.xml", std::string(20000, 'x'), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = d.write(c.name, document(c.first_value));
        auto load = [&](tree& t, unsigned later_columns, bool classify_while_reading = false) {
            ensure_name_column(t);
            types_while_loading types(t);
            const int nodes = read_xml_tree(
                path, t, later_columns,
                classify_while_reading ? types.rows_read() : std::function<void(size_t)>());
            ASSERT_EQ(nodes, 2 + 150 * 1001);  // the file, the document element, the rest
            const size_t ahead = take_rows_warmed_ahead();
            if (later_columns) {
                EXPECT_EQ(ahead >= t.row_count(), c.warmed_ahead) << ahead;
                note_rows_warmed_ahead(ahead);
            }
            if (classify_while_reading) {
                EXPECT_GT(types.rows(), t.row_count() / 2);
                EXPECT_LE(types.rows(), t.row_count());
            }
            prepared_tree p;
            std::string err = capture_stderr([&] {
                ASSERT_TRUE(classify_while_reading ? prepare_tree(t, "top.png", p, types)
                                                   : prepare_tree(t, "top.png", p));
            });
            EXPECT_NE(err.find("got a nan for wm["), std::string::npos);
        };
        tree plain(10), ahead(10), classified(10);
        load(plain, 0);
        load(ahead, prepared_columns);
        load(classified, prepared_columns - 1, true);
        for (const tree* other : {&ahead, &classified}) {
            SCOPED_TRACE(other == &classified ? "classified while reading" : "warmed ahead");
            ASSERT_EQ(other->column_count(), plain.column_count());
            for (size_t k = 0; k < plain.column_count(); ++k) {
                const column* a = other->get_column(k);
                const column* b = plain.get_column(k);
                ASSERT_EQ(a->name, b->name);
                ASSERT_EQ(a->size(), b->size()) << a->name;
                const auto* fa = dynamic_cast<const column_of<float>*>(a);
                const auto* fb = dynamic_cast<const column_of<float>*>(b);
                for (size_t i = 0; i < b->size(); ++i) {
                    ASSERT_EQ(a->is_defined(i), b->is_defined(i)) << a->name << " " << i;
                    if (fa && fb)
                        ASSERT_EQ(std::memcmp(&fa->values[i], &fb->values[i], sizeof(float)), 0)
                            << a->name << " " << i;
                    else
                        ASSERT_EQ(a->get_value_string(i), b->get_value_string(i))
                            << a->name << " " << i;
                }
            }
        }
    }
}

TEST(Prepare, MillionDeepDocument) {
    TempDir d;
    const int depth = 1000000;
    std::string doc;
    for (int i = 0; i < depth; ++i) doc += "<a s='1'>";
    for (int i = 0; i < depth; ++i) doc += "</a>";
    tree t;
    ensure_name_column(t);
    ASSERT_EQ(read_xml_tree(d.write("deep.xml", doc), t), depth + 1);
    prepared_tree p;
    ASSERT_TRUE(prepare_tree(t, "deep", p));
    EXPECT_EQ(p.weight, "s");
    EXPECT_EQ((*t.find_column_of<float>("s"))[0], 1.0f);  // one leaf at the bottom
    EXPECT_EQ((*t.find_column_of<float>("depth"))[depth], static_cast<float>(depth));
    EXPECT_EQ((*t.find_column_of<float>("degree"))[1], 1.0f);
}

// The program itself, run as a user runs it, is tested in tests/e2e.

}  // namespace
}  // namespace lumara
