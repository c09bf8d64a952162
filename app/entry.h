// Program entry: options, loading and the preparation of the loaded tree
// (weight choice, derived columns, file types, normalisation).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/file_types.h"
#include "table/observable_tree.h"

namespace lumara {

class LiteWindow;
class Properties;

struct program_options {
    int width = 720;
    int height = 480;
    bool full_screen = true;    // -f toggles
    bool cursor_image = false;  // -c toggles
    bool suppress = false;      // -d sets
    bool quiet = false;         // -q sets: no loading progress
    bool has_path = false;
    // The last argument not beginning with "-", or "-" (standard input)
    // when it is the only one.
    std::string path;
    // "--size NAME", "--color NAME" (or "--size=NAME"): the columns that
    // size and colour the boxes at start; empty when not given.
    std::string size_column;
    std::string color_column;
    // "--export FILE": write the loaded table to FILE as XML and exit,
    // without a window; empty when not given.
    std::string export_path;
    // "--format NAME": the reader to use (see tree_reader::name), no other
    // tried; empty when not given.
    std::string format;
    // "--depth N": levels below the root that get nodes, deeper entries
    // summed into their ancestor there; 0 when not given.
    unsigned depth = 0;
    // Why parse_options refused the arguments, when it has more to say
    // than the usage (an unknown format, a depth that is no number).
    std::string problem;
};

// Parses the arguments after the program name; false on a usage error
// (among them "--size" or "--color" without a name, and a "--format" or
// "--depth" that cannot be used, with options.problem saying why).
bool parse_options(const std::vector<std::string>& args, program_options& options);

// "syntax: <program>[-f] [-w <width>] [-h height] [-d] [-c] dir-or-xml-file\n"
std::string usage_text(const std::string& program);

// What the preparation chose for the window.
struct prepared_tree {
    std::string weight;  // the weight column W
    std::string colour;  // the initial colour column
};

// "lumara — PATH": the program's name (the last part of argv[0]) and the
// path given, "." for the current directory.
std::string window_title(const std::string& argv0, const program_options& options);

// The size and colour columns at start: the command line's choice, else the
// setting ("treemap.size", "treemap.color"), else the default. A choice that
// is not a numeric column of t is reported on standard error, with the
// numeric columns there are, and the default is used.
struct chosen_columns {
    std::string size;
    std::string color;
};
chosen_columns start_columns(const tree& t, const program_options& options,
                             const Properties& settings, const std::string& default_size,
                             const std::string& default_color);

// Makes the size column `name` hold at every interior node the sum of its
// leaves, as the layouts need, when its "aggregate" property does not say
// so already: summed like the weight, its interior rows undefined again.
// Nothing for a name that is no numeric column.
void sum_size_column(tree& t, const std::string& name);

// Makes sure the tree has its "name" column (before loading).
void ensure_name_column(tree& t);

// Loads the hierarchy named by the options (an XML file, else a directory,
// else the current directory) with the progress messages on standard output
// and the readers' progress on standard error (none with -q). The last line
// is "Loaded", or "Loaded nothing: REASON" when the root alone stands for a
// path that could not be read (REASON is then noted on the root: see
// tree::read_error). Returns the path the root is named after. A reader
// that fills the tree on a thread of its own tells `rows_read` there how
// many rows it has read whole, as it goes (see read_options::rows_read).
std::string load_hierarchy(const program_options& options, tree& t,
                           const std::function<void(size_t)>& rows_read = {});

// The file types of the names, worked out while the tree loads: the
// reader's filling thread classifies the names read so far (rows_read()
// given to load_hierarchy) into a column of its own, which prepare_tree
// takes instead of classifying those names again, when the loaded tree has
// no "type" column of its own and its names are the ones classified.
class types_while_loading {
  public:
    // With the categories of file_categories::find, whose complaint (if any)
    // prepare_tree writes where it would have looked for them.
    explicit types_while_loading(tree& t);
    types_while_loading(tree& t, file_categories categories);
    types_while_loading(const types_while_loading&) = delete;
    types_while_loading& operator=(const types_while_loading&) = delete;

    // The hook for load_hierarchy; empty when t has no "name" column.
    std::function<void(size_t)> rows_read();
    // Rows classified so far.
    size_t rows() const { return done_; }
    const file_categories& categories() const { return categories_; }
    const std::string& complaint() const { return complaint_; }

    // The classified column, added to t as its "type" column, when t has
    // none and its names are those classified; else null.
    column_of<float>* take(tree& t);

  private:
    void classify(size_t rows);

    column_of<std::string>* names_;
    column_of<float>* type_ = nullptr;
    file_categories categories_;
    std::string complaint_;
    name_scratch scratch_;
    size_t done_ = 0;
    bool failed_ = false;
};

// The columns of one number a row that prepare_tree makes (the file types,
// W_log, degree, W_sqrt, depth and $filter), whose memory a reader may warm
// while it reads (see read_options::later_columns): load_hierarchy asks for
// it unless the tree is exported as read.
constexpr unsigned prepared_columns = 6;

// Names the root, chooses the weight column, derives W_log, degree, W_sqrt,
// depth and $filter, applies the file type table, sorts the columns and marks
// interior rows undefined. False (after "Cannot find a weight column" on
// standard error) when the tree has no float column.
bool prepare_tree(tree& t, const std::string& root_name, prepared_tree& prepared);
// The same with the file categories given rather than looked for (see
// file_categories::find). With categories from the MIME database the "type"
// column names them ("category_names") and stays defined on interior rows
// too, so that folders keep their own colour inside the colour range; the
// root is a folder when the directory reader marked it as one.
bool prepare_tree(tree& t, const std::string& root_name, prepared_tree& prepared,
                  const file_categories& categories);
// The same with the names classified while loading, as far as they went
// (and the categories found then).
bool prepare_tree(tree& t, const std::string& root_name, prepared_tree& prepared,
                  types_while_loading& loaded);

// The drawing state of the program's window (current GL context): linear fog
// over the node depths, the stencil cleared with every frame but its test
// off, the "background.color" setting as clear colour, depths -1 to 3000.
void set_up_drawing(LiteWindow& window);

// "--export FILE": loads as usual and writes every data column and the tree
// to FILE (see io/tree_export.h), the columns as loaded; the columns that
// preparation derives (the weight's logarithm and square root, degree,
// depth, the filter, the file categories when the directory reader did not
// give them) are made again when the file is loaded. Returns the exit status:
// 0, or 1 after "Cannot write FILE: REASON" on standard error.
int export_hierarchy(const program_options& options, tree& t);

// The arguments without those the windowing library would have taken
// ("-display NAME", "-geometry WxH", "-iconic", "-sync", ...), for a run
// that does not start it.
std::vector<std::string> without_window_options(const std::vector<std::string>& args);

// Whether the arguments ask for "--export": nothing then needs a display.
bool asks_for_export(const std::vector<std::string>& args);

// The whole start-up up to the window; returns the process exit status.
int run_entry(const std::vector<std::string>& argv);

}  // namespace lumara
