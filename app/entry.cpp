#include "app/entry.h"

#include <GL/gl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <optional>
#include <utility>

#include "app/TreemapWindow.h"
#include "app/file_types.h"
#include "app/window_name.h"
#include "images/Image.h"
#include "io/directory_reader.h"
#include "io/json_reader.h"
#include "io/memory_guard.h"
#include "io/report.h"
#include "io/tree_export.h"
#include "io/tree_reader.h"
#include "lite/LiteWindow.h"
#include "lite/Properties.h"
#include "table/number.h"
#include "table/parallel.h"
#include "table/units.h"

namespace lumara {

namespace {

// atoi: leading decimal digits, 0 when there are none.
int leading_int(const std::string& s) {
    return std::atoi(s.c_str());
}

void say(const std::string& text) {
    std::cout << text << std::flush;
}

// The column of that name and type, created (default 0) when absent. A
// column of the name that holds another type is replaced: the derived columns
// own their names. A column made here reserves `rows` rows first, when
// given, to take memory warmed for that many.
template <class T>
column_of<T>* derived(tree& t, const std::string& name, size_t rows = 0) {
    if (auto* c = t.find_column_of<T>(name)) return c;
    auto* c = new column_of<T>(name, 10, T());
    if (rows) c->reserve(rows);
    int existing = t.index_of_column(name);
    if (existing >= 0) {
        c->resize(t.row_count());
        t.set_column(static_cast<size_t>(existing), c);
    } else {
        t.add_column(c);
    }
    return c;
}

void invalidate_range(column* c) {
    if (auto* f = dynamic_cast<column_of<float>*>(c))
        f->invalidate_range();
    else if (auto* u = dynamic_cast<column_of<unsigned>*>(c))
        u->invalidate_range();
    else if (auto* s = dynamic_cast<column_of<std::string>*>(c))
        s->invalidate_range();
}

// value = f(weight) for every row of the weight column; a NaN is stored as 0
// and its row noted for a message.
template <class F>
void derive_from_weight(const column_of<float>& w, column_of<float>& out, F f,
                        std::vector<size_t>& nan_rows) {
    const size_t n = w.size();
    for (size_t i = 0; i < n; ++i) {
        float v = static_cast<float>(f(static_cast<double>(w[i])));
        if (std::isnan(v)) {
            nan_rows.push_back(i);
            v = 0;
        }
        out.set(i) = v;
    }
}

// "--size NAME" or "--size=NAME" at args[i] for flag "--size": true when
// args[i] is that option (i then moves past its name); `ok` false when the
// name is missing.
bool named_option(const std::vector<std::string>& args, size_t& i, const std::string& flag,
                  std::string& value, bool& ok) {
    const std::string& a = args[i];
    if (a == flag) {
        ok = i + 1 < args.size() && !args[i + 1].empty();
        if (ok) value = args[++i];
        return true;
    }
    if (a.size() > flag.size() && a.compare(0, flag.size(), flag) == 0 && a[flag.size()] == '=') {
        value = a.substr(flag.size() + 1);
        ok = !value.empty();
        return true;
    }
    return false;
}

// The numeric columns a user may name, for a message: at most `shown`, in
// table order, then how many more there are.
std::string numeric_columns(const tree& t) {
    constexpr size_t shown = 30;
    std::string list;
    size_t count = 0;
    for (size_t i = 0; i < t.column_count(); ++i) {
        const column* c = t.get_column(i);
        if (!dynamic_cast<const column_of<float>*>(c) || c->name.empty() || c->name[0] == '$')
            continue;
        if (count++ < shown) list += (list.empty() ? "" : ", ") + printable(c->name);
    }
    if (count > shown) list += " and " + std::to_string(count - shown) + " more";
    return list.empty() ? "none" : list;
}

// `wanted` when it names a numeric column of t, otherwise `fallback`, said
// on standard error. `source` names where the choice came from.
std::string checked_column(const tree& t, const std::string& wanted, const std::string& source,
                           const std::string& fallback) {
    if (wanted.empty()) return fallback;
    if (t.find_column_of<float>(wanted)) return wanted;
    std::cerr << source << ": " << (t.find_column(wanted) ? "the column \"" : "no column \"")
              << printable(wanted) << (t.find_column(wanted) ? "\" is not numeric" : "\"")
              << "; the numeric columns are " << numeric_columns(t) << "; using \""
              << printable(fallback) << "\"\n"
              << std::flush;
    return fallback;
}

// A path that is neither XML nor a directory: the directory reader's
// "Not a directory" on the root becomes what the path is instead.
void note_unread_file(const std::string& path, tree& t) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return;
    const char* what = S_ISREG(st.st_mode)    ? "not XML and not a directory"
                       : S_ISFIFO(st.st_mode) ? "a named pipe, not a file or a directory"
                       : S_ISSOCK(st.st_mode) ? "a socket, not a file or a directory"
                                              : "a device, not a file or a directory";
    t.note_read_error(0, "cannot read " + printable(path) + ": " + what);
}

}  // namespace

bool parse_options(const std::vector<std::string>& args, program_options& o) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool ok = true;
        std::string depth;
        if (named_option(args, i, "--size", o.size_column, ok) ||
            named_option(args, i, "--color", o.color_column, ok) ||
            named_option(args, i, "--export", o.export_path, ok)) {
            if (!ok) return false;
            continue;
        }
        if (named_option(args, i, "--format", o.format, ok)) {
            if (ok && tree_reader_named(o.format)) continue;
            o.problem = (ok ? "Unknown format \"" + printable(o.format) + "\" for --format"
                            : std::string("--format needs a name")) +
                        "; the formats are " + tree_reader_names();
            return false;
        }
        if (named_option(args, i, "--depth", depth, ok)) {
            double levels = 0;
            if (ok && depth.find_first_not_of("0123456789") == std::string::npos &&
                parse_double(depth, levels) == depth.size() && levels >= 1 && levels <= 1e6) {
                o.depth = static_cast<unsigned>(levels);
                continue;
            }
            o.problem = "--depth needs a whole number of levels from 1 up, not \"" +
                        printable(depth) + "\"";
            return false;
        }
        if (a.empty() || a[0] != '-' || a == "-") {
            // "-" (standard input) stands alone: beside another path it is
            // a usage error, as it always was.
            if (o.has_path && (a == "-" || o.path == "-")) return false;
            o.path = a;
            o.has_path = true;
            continue;
        }
        switch (a.size() > 1 ? a[1] : '\0') {
            case 'c':
                o.cursor_image = !o.cursor_image;
                break;
            case 'd':
                o.suppress = true;
                break;
            case 'f':
                o.full_screen = !o.full_screen;
                break;
            case 'q':
                o.quiet = true;
                break;
            case 'h':
                if (i + 1 < args.size()) o.height = leading_int(args[++i]);
                break;
            case 'w':
                if (i + 1 < args.size()) o.width = leading_int(args[++i]);
                break;
            default:
                return false;
        }
    }
    return true;
}

std::string usage_text(const std::string& program) {
    return "syntax: " + program + "[-f] [-w <width>] [-h height] [-d] [-c] dir-or-xml-file\n";
}

std::string window_title(const std::string& argv0, const program_options& options) {
    const size_t slash = argv0.rfind('/');
    std::string program = slash == std::string::npos ? argv0 : argv0.substr(slash + 1);
    if (program.empty()) program = "lumara";
    return program + " \u2014 " + (options.has_path ? options.path : std::string("."));
}

chosen_columns start_columns(const tree& t, const program_options& options,
                             const Properties& settings, const std::string& default_size,
                             const std::string& default_color) {
    auto choose = [&](const std::string& given, const char* flag, const char* key,
                      const std::string& fallback) {
        if (!given.empty()) return checked_column(t, given, flag, fallback);
        return checked_column(t, settings.getString(key), std::string("the setting ") + key,
                              fallback);
    };
    return {choose(options.size_column, "--size", "treemap.size", default_size),
            choose(options.color_column, "--color", "treemap.color", default_color)};
}

void sum_size_column(tree& t, const std::string& name) {
    column_of<float>* c = t.find_column_of<float>(name);
    if (!c || c->get_property(meta::aggregate) == meta::sum) return;
    t.aggregate_sum(0, *c);
    c->add_property(meta::aggregate, meta::sum);
    for (unsigned r = 0, nodes = t.node_count(); r < nodes; ++r)
        if (!t.is_leaf(r)) c->undefine(r);
    c->invalidate_range();
}

void ensure_name_column(tree& t) {
    if (!t.find_column("name")) t.add_column(new column_of<std::string>("name", 10, std::string()));
}

std::string load_hierarchy(const program_options& options, tree& t,
                           const std::function<void(size_t)>& rows_read) {
    if (options.quiet) set_progress_style(progress_style::quiet);
    ncdu_settings().hardlinks_once =
        Properties::instance().getString("ncdu.hardlinks.once", "true") != "false";
    std::string path = ".";
    const tree_reader* used = nullptr;
    // Unless the tree is exported as read, a reader may warm the memory of
    // the columns the preparation makes (the file types classified while
    // reading move into theirs).
    const unsigned later = options.export_path.empty() ? prepared_columns : 0;
    const read_options reading{options.depth, later, rows_read};
    if (!options.format.empty()) {
        if (options.has_path) path = options.path;
        const tree_reader* reader = tree_reader_named(options.format);
        say("Trying to load " + path + " as " + reader->tried_as() + "\n");
        reader->read(path, t, reading);
        used = reader;
        if (t.node_count() == 1 && !t.read_error(0))
            t.note_read_error(0, "cannot read " + printable(path) + " as " + reader->tried_as());
    } else if (!options.has_path) {
        say("Loading current directory\n");
        read_directory_tree(path, t);
    } else {
        path = options.path;
        // Every reader that takes the path in turn, until one reads
        // something: "Trying to load PATH as an xml file", then "Not XML,
        // trying as a directory".
        const tree_reader* previous = nullptr;
        for (const tree_reader* reader : readers_for(path)) {
            say(previous ? "Not " + previous->format() + ", trying as " + reader->tried_as() + "\n"
                         : "Trying to load " + path + " as " + reader->tried_as() + "\n");
            used = reader;
            if (reader->read(path, t, reading) > 1) break;
            previous = reader;
        }
        if (t.node_count() == 1) note_unread_file(path, t);
    }
    const std::string name = used ? used->name() : std::string("directory");
    if (options.depth > 0 && name != "listing" && name != "csv" && name != "ncdu")
        report_line("--depth is not applied to " + (used ? used->format() : name) +
                    " input: it is read whole");
#ifndef NDEBUG
    if (const std::string problem = t.validate(); !problem.empty())
        std::cerr << "The tree read from " << printable(path) << " is inconsistent: " << problem
                  << std::endl;
#endif
    const std::string* reason = t.node_count() == 1 ? t.read_error(0) : nullptr;
    say(reason ? "Loaded nothing: " + *reason + "\n" : "Loaded\n");
    return path;
}

bool prepare_tree(tree& t, const std::string& root_name, prepared_tree& prepared) {
    return prepare_tree(
        t, root_name, prepared,
        t.find_column_of<std::string>("name") ? file_categories::find() : file_categories());
}

types_while_loading::types_while_loading(tree& t) : names_(t.find_column_of<std::string>("name")) {
    categories_ = file_categories::find(&complaint_);
    if (names_) type_ = new column_of<float>(meta::type, 10, 0.0f);
}

types_while_loading::types_while_loading(tree& t, file_categories categories)
    : names_(t.find_column_of<std::string>("name")), categories_(std::move(categories)) {
    if (names_) type_ = new column_of<float>(meta::type, 10, 0.0f);
}

std::function<void(size_t)> types_while_loading::rows_read() {
    if (!type_) return {};
    return [this](size_t rows) { classify(rows); };
}

void types_while_loading::classify(size_t rows) {
    if (failed_) return;
    rows = std::min(rows, names_->size());
    try {
        for (; done_ < rows; ++done_) {
            names_->define(done_);
            type_->set(done_) = categories_.value(names_->values[done_], scratch_);
        }
    } catch (const std::bad_alloc&) {
        failed_ = true;
    }
}

column_of<float>* types_while_loading::take(tree& t) {
    if (!type_ || failed_ || t.find_column(meta::type) ||
        t.find_column_of<std::string>("name") != names_ || done_ > names_->size())
        return nullptr;
    column_of<float>* type = std::exchange(type_, nullptr);
    t.add_column(type);
    type->add_property(meta::type, meta::categorical);
    return type;
}

namespace {

// The columns the preparation derives from the weight W, and the rows whose
// W_log or W_sqrt came out NaN (stored as 0), in row order.
struct derived_columns {
    column_of<float>* log = nullptr;
    column_of<float>* degree = nullptr;
    column_of<float>* sqrt = nullptr;
    column_of<float>* depth = nullptr;
    std::vector<size_t> log_nan, sqrt_nan;
};

// Levels from the root down, for a tree whose rows_in_tree_order() holds
// (levels counted in floats stay exact up to 2^24 nodes).
void depths_by_rows(const tree& t, column_of<float>& depth) {
    depth.set(0) = 0;
    for (unsigned n = 0, nodes = t.node_count(); n < nodes; ++n)
        for (unsigned k : t.children(n)) depth.set(k) = depth[n] + 1;
}

// The derived columns step by step, as the weight column stands at each
// step: for any tree. Two threads share the work: the logarithms on the
// second while this one makes the degrees, square roots and depths; then the
// file types (`classify`) on the second while this one sums the derived
// columns bottom-up. The second thread only fills columns made beforehand.
// When the weight is itself one of the columns written (`apart` false),
// everything runs here in the same order.
template <class Classify>
void derive_in_steps(tree& t, const column_of<float>& weight, bool apart, bool by_rows,
                     derived_columns& d, Classify classify) {
    auto both = [apart](auto&& other, auto&& here) {
        if (apart) {
            run_in_parallel(other, here);
        } else {
            other();
            here();
        }
    };
    std::vector<unsigned> order;
    both(
        [&] {
            derive_from_weight(
                weight, *d.log, [](double x) { return std::log1p(x); }, d.log_nan);
        },
        [&] {
            for (unsigned i = 0, n = t.node_count(); i < n; ++i)
                d.degree->set(i) = t.is_leaf(i) ? 1.0f : 0.0f;
            derive_from_weight(
                weight, *d.sqrt, [](double x) { return std::sqrt(x); }, d.sqrt_nan);
            if (by_rows) {
                depths_by_rows(t, *d.depth);
            } else {
                order.reserve(t.node_count());
                t.walk(0, [&](unsigned node, unsigned level) {
                    order.push_back(node);
                    d.depth->set(node) = static_cast<float>(level);
                });
            }
        });
    both(classify, [&] {
        if (by_rows)
            t.aggregate_sums_by_rows({d.log, d.degree, d.sqrt});
        else
            t.aggregate_sums(order, {d.log, d.degree, d.sqrt});
    });
}

// log1p(x) rounded to float, as static_cast<float>(std::log1p(x)) gives it:
// sizes are mostly whole numbers, and those below the table's end take their
// logarithm from it.
class log1p_table {
  public:
    static constexpr unsigned end = 1u << 16;

    log1p_table() : values_(end) {
        for (unsigned i = 0; i < end; ++i)
            values_[i] = static_cast<float>(std::log1p(static_cast<double>(i)));
    }

    float operator()(float x) const {
        // From 1 up: log1p keeps the sign of a zero.
        if (x >= 1 && x < static_cast<float>(end)) {
            const auto i = static_cast<unsigned>(x);
            if (static_cast<float>(i) == x) return values_[i];
        }
        return static_cast<float>(std::log1p(static_cast<double>(x)));
    }

  private:
    std::vector<float> values_;
};

// The same but the levels, in one pass from the leaves up, for a tree whose
// rows are in tree order and a weight apart from the derived columns: each
// interior node gets the sums of its children's weights (unless `summed`
// already), logarithms, square roots and degrees together. A NaN of an
// interior row is told by its weight: log1p is NaN only below -1, sqrt only
// below 0.
void derive_in_one_pass(const tree& t, column_of<float>& weight, bool summed, derived_columns& d) {
    // Every row of the three columns is written and defined: sized and
    // defined at once, written in place.
    const unsigned nodes = t.node_count();
    for (column_of<float>* c : {d.log, d.sqrt, d.degree}) {
        if (c->size() < nodes || c->defined.size() < nodes)
            c->resize(std::max<size_t>(nodes, c->size()));
        c->defined.fill(0, nodes, true);
    }
    float* const log = d.log->values.data();
    float* const sqrt = d.sqrt->values.data();
    float* const degree = d.degree->values.data();
    static const log1p_table log1p;
    for (unsigned n = nodes; n-- > 0;) {
        if (t.is_leaf(n)) {
            const double x = weight[n];
            float l = log1p(weight[n]);
            float s = static_cast<float>(std::sqrt(x));
            if (std::isnan(l)) {
                d.log_nan.push_back(n);
                l = 0;
            }
            if (std::isnan(s)) {
                d.sqrt_nan.push_back(n);
                s = 0;
            }
            log[n] = l;
            sqrt[n] = s;
            degree[n] = 1;
            continue;
        }
        double w = 0, l = 0, s = 0, k = 0;
        for (unsigned c : t.children(n)) {
            w += weight[c];
            l += log[c];
            s += sqrt[c];
            k += degree[c];
        }
        if (!summed) weight.set(n) = static_cast<float>(w);
        const float x = weight[n];
        if (std::isnan(x) || x < -1) d.log_nan.push_back(n);
        if (std::isnan(x) || x < 0) d.sqrt_nan.push_back(n);
        log[n] = static_cast<float>(l);
        sqrt[n] = static_cast<float>(s);
        degree[n] = static_cast<float>(k);
    }
    std::reverse(d.log_nan.begin(), d.log_nan.end());
    std::reverse(d.sqrt_nan.begin(), d.sqrt_nan.end());
}

// The file categories of the names, a block of rows at a time: every thread
// that calls it takes the next block not taken, until none is left. Blocks
// are whole bytes (and words) of defined flags, so that two threads never
// write the same one.
class name_classifier {
  public:
    static constexpr size_t block = size_t{1} << 16;

    // Rows before `first` (a multiple of 64) are classified already.
    name_classifier(column_of<std::string>& names, column_of<float>& type,
                    const file_categories& categories, size_t first = 0)
        : names_(names), type_(type), categories_(categories), next_(first) {
        // Sized here, so that no row is added while two threads write.
        const size_t n = names.size();
        if (type.size() < n) type.resize(n);
        if (n > 0) {
            names.define(n - 1);
            type.define(n - 1);
        }
    }

    // Classifies blocks until none is left, or until `enough` is set.
    void operator()(const std::atomic<bool>* enough = nullptr) {
        name_scratch scratch;
        const size_t n = names_.size();
        while (!enough || !enough->load(std::memory_order_relaxed)) {
            const size_t first = next_.fetch_add(block);
            if (first >= n) return;
            for (size_t i = first, end = std::min(n, first + block); i < end; ++i) {
                names_.define(i);
                type_.set(i) = categories_.value(names_[i], scratch);
            }
        }
    }

  private:
    column_of<std::string>& names_;
    column_of<float>& type_;
    const file_categories& categories_;
    std::atomic<size_t> next_;
};

}  // namespace

namespace {

bool prepare(tree& t, const std::string& root_name, prepared_tree& prepared,
             const file_categories& categories, types_while_loading* loaded) {
    // Name the root.
    if (auto* name = t.find_column_of<std::string>("name")) {
        if (name->size() == 0) name->resize(1);
        name->set(0) = root_name;
        name->invalidate_range();
    }

    // The weight: the first float column already summed, else the first
    // float column, summed here.
    column_of<float>* weight = nullptr;
    for (size_t i = 0; i < t.column_count() && !weight; ++i) {
        auto* c = dynamic_cast<column_of<float>*>(t.get_column(i));
        if (c && c->get_property(meta::aggregate) == meta::sum) weight = c;
    }
    const bool summed = weight != nullptr;
    for (size_t i = 0; i < t.column_count() && !weight; ++i)
        weight = dynamic_cast<column_of<float>*>(t.get_column(i));
    if (!weight) {
        std::cerr << "Cannot find a weight column\n" << std::flush;
        return false;
    }
    const std::string w = weight->name;
    prepared.weight = w;

    const unsigned nodes = t.node_count();
    const bool apart = w != "degree" && w != "depth" && w != meta::type;
    const bool rows_match = t.row_count() == nodes && weight->size() == nodes;
    // A weight among the columns written is summed before anything reads it.
    if (!summed && !apart) t.aggregate_sum(0, *weight);

    // The columns made below take memory whose pages a second thread
    // faults in meanwhile: on a big tree that is most of their cost.
    std::vector<size_t> sizes;
    const size_t rows = t.row_count();
    auto will_make = [&](bool made) {
        if (!made) return;
        sizes.push_back(rows * sizeof(float));        // values (float or unsigned)
        sizes.push_back(bit_array::bytes_for(rows));  // defined flags
    };
    // Names classified while loading come in a column of their own, which
    // moves into memory warmed like the others'.
    column_of<float>* early = loaded ? loaded->take(t) : nullptr;
    will_make(early || !t.find_column_of<float>(meta::type));  // made first
    for (const std::string& name :
         {w + "_log", std::string("degree"), w + "_sqrt", std::string("depth")})
        will_make(!t.find_column_of<float>(name));
    will_make(!t.find_column_of<unsigned>("$filter"));
    // The reader may have warmed them already, for a few more rows: the
    // columns then reserve that many. Else (or for far more rows than the
    // tree has) they are warmed now, which gives back any batch left.
    size_t ahead = take_rows_warmed_ahead();
    if (ahead < rows || ahead - rows > rows / 4) {
        ahead = 0;
        warm_blocks(sizes);
    }
    struct release_at_end {
        ~release_at_end() { release_warm_blocks(); }
    } release;
    if (early) {
        early->values.move_to_fresh_block(ahead ? ahead : rows);
        early->defined.move_to_fresh_block(ahead ? ahead : rows);
    }

    // The file types first: with a weight apart from the columns written,
    // a second thread classifies the names while this one makes the other
    // columns (their order does not matter: the columns are sorted by name
    // below). The directory reader marks folders with 1 in "type"; the
    // root's name (the path as given) has no slash to tell.
    column_of<std::string>* names = t.find_column_of<std::string>("name");
    column_of<float>* type = early ? early : type_column(t, ahead);
    // The root's name is the path now: classified again, with the rows
    // after those classified while loading (from a whole word of flags).
    size_t first = 0;
    if (early && names->size() > 0) {
        name_scratch scratch;
        names->define(0);
        type->set(0) = categories.value(names->values[0], scratch);
        first = std::min(loaded->rows(), names->size()) / 64 * 64;
    }
    const bool named = type && categories.named();
    const bool root_folder = named && type->size() > 0 && type->is_defined(0) &&
                             (*type)[0] == static_cast<float>(file_category::folder);
    if (named) type->add_property(meta::category_names, file_category::names());
    prepared.colour = type ? "type" : w;
    std::optional<name_classifier> classify;
    if (type && apart) classify.emplace(*names, *type, categories, first);

    // A tree read from a file has its rows in tree order: the levels and
    // sums then follow the rows, with no list of the nodes in pre-order;
    // when the weight is none of the columns written, in one pass. Whether
    // they are is found out on the second thread too.
    derived_columns d;
    bool by_rows = false;
    std::atomic<bool> columns_made{false};
    run_in_parallel(
        [&] {
            by_rows = t.rows_in_tree_order() && nodes <= (1u << 24);
            if (classify) (*classify)(&columns_made);
        },
        [&] {
            d.log = derived<float>(t, w + "_log", ahead);
            if (d.log->size() < weight->size()) d.log->resize(weight->size());
            d.degree = derived<float>(t, "degree", ahead);
            d.sqrt = derived<float>(t, w + "_sqrt", ahead);
            d.depth = derived<float>(t, "depth", ahead);
            derived<unsigned>(t, "$filter", ahead);
            columns_made = true;
        });
    const bool one_pass = by_rows && apart && rows_match;
    if (!summed && apart && !one_pass) t.aggregate_sum(0, *weight);
    if (!summed) weight->add_property(meta::aggregate, meta::sum);

    // The rest of the file types on both threads once each is done with
    // its part, or (for a weight among the columns written) after the
    // derived columns, as they read it.
    auto classify_rest = [&] {
        if (classify)
            (*classify)();
        else if (type)
            classify_names(*names, *type, categories);
    };
    if (one_pass) {
        // The levels on the second thread, the rest here.
        run_in_parallel(
            [&] {
                depths_by_rows(t, *d.depth);
                classify_rest();
            },
            [&] {
                derive_in_one_pass(t, *weight, summed, d);
                classify_rest();
            });
    } else {
        derive_in_steps(t, *weight, apart, by_rows, d, classify_rest);
    }
    if (type) type->invalidate_range();
    for (column_of<float>* c : {d.log, d.degree, d.sqrt})
        c->add_property(meta::aggregate, meta::sum);
    for (const std::vector<size_t>* nan_rows : {&d.log_nan, &d.sqrt_nan})
        for (size_t i : *nan_rows)
            std::cerr << "got a nan for wm[" << i << "] = " << format_float((*weight)[i])
                      << std::endl;

    if (root_folder) type->set(0) = static_cast<float>(file_category::folder);
    // The rows reserved beyond the tree give their warm pages back.
    if (ahead) {
        for (column_of<float>* c : {d.log, d.degree, d.sqrt, d.depth, type})
            if (c) c->values.release_unused();
        if (auto* filter = t.find_column_of<unsigned>("$filter")) filter->values.release_unused();
    }
    t.sort_columns();

    // Interior nodes are undefined in every column but the "$" ones, so that
    // ranges and texts describe the leaves. Named categories keep their
    // folders: their colour then lies inside the colour range, apart from
    // every file's.
    std::vector<unsigned> interior;
    for (unsigned r = 0; r < nodes; ++r)
        if (!t.is_leaf(r)) interior.push_back(r);
    for (size_t i = 0; i < t.column_count(); ++i) {
        column* c = t.get_column(i);
        if (!c->name.empty() && c->name[0] == '$') continue;
        if (named && c == type) continue;
        for (unsigned r : interior) c->undefine(r);
        invalidate_range(c);
    }

    // The window reads the range of every numeric column first thing: on a
    // big tree they are found here, a column at a time on each thread.
    if (nodes >= (1u << 16)) {
        std::vector<const column_of<float>*> numeric;
        for (size_t i = 0; i < t.column_count(); ++i) {
            const auto* c = dynamic_cast<const column_of<float>*>(t.get_column(i));
            if (c && (c->name.empty() || c->name[0] != '$')) numeric.push_back(c);
        }
        std::atomic<size_t> next{0};
        auto find_ranges = [&] {
            for (size_t i; (i = next.fetch_add(1)) < numeric.size();) numeric[i]->get_min();
        };
        run_in_parallel(find_ranges, find_ranges);
    }
    return true;
}

}  // namespace

bool prepare_tree(tree& t, const std::string& root_name, prepared_tree& prepared,
                  const file_categories& categories) {
    return prepare(t, root_name, prepared, categories, nullptr);
}

bool prepare_tree(tree& t, const std::string& root_name, prepared_tree& prepared,
                  types_while_loading& loaded) {
    // The categories are looked for (and any complaint told) where the
    // tree has names, as when they are found at this point.
    if (!t.find_column_of<std::string>("name"))
        return prepare(t, root_name, prepared, file_categories(), nullptr);
    std::cerr << loaded.complaint() << std::flush;
    return prepare(t, root_name, prepared, loaded.categories(), &loaded);
}

void set_up_drawing(LiteWindow& window) {
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 0);
    glFogf(GL_FOG_END, 15);
    const GLfloat fog[4] = {0, 0, 0, 1};
    glFogfv(GL_FOG_COLOR, fog);
    glHint(GL_FOG_HINT, GL_DONT_CARE);
    window.setClearFlag(LiteWindow::ClearStencil, true);
    glDisable(GL_STENCIL_TEST);
    window.setClearColor(Properties::instance().getColor("background.color", Color{0, 0, 0, 255}));
    window.setDepthRange(-1.0, 3000.0);
}

int export_hierarchy(const program_options& options, tree& t) {
    try {
        load_hierarchy(options, t);
        std::string error;
        if (!export_tree(t, options.export_path, error)) {
            error[0] = 'C';  // "cannot write PATH: reason"
            std::cerr << error << std::endl;
            return 1;
        }
    } catch (const std::bad_alloc&) {
        std::cerr << "Cannot export: out of memory" << std::endl;
        return 1;
    }
    return 0;
}

std::vector<std::string> without_window_options(const std::vector<std::string>& args) {
    std::vector<std::string> kept;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-display" || a == "-geometry") {
            ++i;  // and its value
            continue;
        }
        if (a == "-iconic" || a == "-indirect" || a == "-direct" || a == "-gldebug" || a == "-sync")
            continue;
        kept.push_back(a);
    }
    return kept;
}

bool asks_for_export(const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (a == "--export" || a.starts_with("--export=")) return true;
    return false;
}

int run_entry(const std::vector<std::string>& args) {
    // An export opens no window: the windowing library is not started, and
    // no display is needed.
    if (asks_for_export(args)) {
        static ObservableTree export_tree_data(10);
        ensure_name_column(export_tree_data);
        program_options options;
        const std::vector<std::string> kept = without_window_options(args);
        if (!parse_options(
                std::vector<std::string>(kept.begin() + (kept.empty() ? 0 : 1), kept.end()),
                options)) {
            if (!options.problem.empty()) std::cerr << options.problem << "\n";
            std::cerr << usage_text(args.empty() ? "lumara" : args[0]) << std::flush;
            return 1;
        }
        const int status = export_hierarchy(options, export_tree_data);
        std::cout.flush();
        return status;
    }
    // The windowing library takes its own options out of the vector first.
    std::vector<std::string> kept = args;
    std::vector<char*> pointers;
    for (std::string& a : kept) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    int argc = static_cast<int>(kept.size());
    LiteWindow::init(&argc, pointers.data());
    std::vector<std::string> argv(pointers.begin(), pointers.begin() + argc);

    Properties::instance().load();
    static ObservableTree program_tree(10);
    ObservableTree& t = program_tree;
    ensure_name_column(t);

    program_options options;
    const std::string program = argv.empty() ? "lumara" : argv[0];
    if (!parse_options(std::vector<std::string>(argv.begin() + (argv.empty() ? 0 : 1), argv.end()),
                       options)) {
        if (!options.problem.empty()) std::cerr << options.problem << "\n";
        std::cerr << usage_text(program) << std::flush;
        return 1;
    }
    prepared_tree prepared;
    chosen_columns start;
    try {
        types_while_loading types(t);
        const std::string path = load_hierarchy(options, t, types.rows_read());
        if (!prepare_tree(t, path, prepared, types)) return 1;
        start = start_columns(t, options, Properties::instance(), prepared.weight + "_log",
                              prepared.colour);
        sum_size_column(t, start.size);
    } catch (const std::bad_alloc&) {
        std::cerr << "Out of memory while preparing the data" << std::endl;
        return 1;
    }
    std::cout.flush();

    TreemapWindow* window = nullptr;
    try {
        window = new TreemapWindow(
            window_title(program, options),
            box{0, 0, static_cast<float>(options.width), static_cast<float>(options.height)}, t,
            start.size, prepared.weight, start.color);
        name_window_in_utf8(window->getTitle());
        set_up_drawing(*window);
        if (options.cursor_image) window->setCursorImage(Image::load("cursor_l.png"));
        window->getDrawer()->suppress = options.suppress;
        if (options.full_screen) window->fullScreen();
        window->run();
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    return 0;
}

}  // namespace lumara
