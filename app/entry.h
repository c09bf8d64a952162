// Program entry: options, loading and the preparation of the loaded tree
// (weight choice, derived columns, file types, normalisation).
#pragma once

#include <string>
#include <vector>

#include "table/observable_tree.h"

namespace lumara {

class LiteWindow;

struct Options {
    int width = 720;
    int height = 480;
    bool full_screen = true;    // -f toggles
    bool cursor_image = false;  // -c toggles
    bool suppress = false;      // -d sets
    bool has_path = false;
    std::string path;  // the last argument not beginning with "-"
};

// Parses the arguments after the program name; false on a usage error.
bool parse_options(const std::vector<std::string>& args, Options& options);

// "syntax: <program>[-f] [-w <width>] [-h height] [-d] [-c] dir-or-xml-file\n"
std::string usage_text(const std::string& program);

// What the preparation chose for the window.
struct Prepared {
    std::string weight;  // the weight column W
    std::string colour;  // the initial colour column
};

// Makes sure the tree has its "name" column (before loading).
void ensure_name_column(tree& t);

// Loads the hierarchy named by the options (an XML file, else a directory,
// else the current directory) with the progress messages on standard output.
// Returns the path the root is named after.
std::string load_hierarchy(const Options& options, tree& t);

// Names the root, chooses the weight column, derives W_log, degree, W_sqrt,
// depth and $filter, applies the file type table, sorts the columns and marks
// interior rows undefined. False (after "Cannot find a weight column" on
// standard error) when the tree has no float column.
bool prepare_tree(tree& t, const std::string& root_name, Prepared& prepared);

// The drawing state of the program's window (current GL context): linear fog
// over the node depths, the stencil cleared with every frame but its test
// off, the "background.color" setting as clear colour, depths -1 to 3000.
void set_up_drawing(LiteWindow& window);

// The whole start-up up to the window; returns the process exit status.
int run_entry(const std::vector<std::string>& argv);

}  // namespace lumara
