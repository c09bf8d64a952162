/*
 * Keeps recorded view items in order with one current position, and carries the items to and from
 * a text file. Slider values, indices and steps all end up in current_, which may equal the item
 * count; currentIndex turns that case into 0 where a real item is needed. save checks the texts,
 * then writes escaped "key: value" lines between begin and end. load splits such lines with
 * readToken, fills one item from them and hands it to add at each end line, so position and order
 * follow the same rules as for items added singly.
 */
#include "lite/Recorder.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>

#include "table/number.h"

namespace lumara {

namespace {

// isspace in the "C" locale, whatever locale the process runs in.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads one token starting at pos: leading blanks skipped, a backslash takes
// the next character literally (and a trailing one is dropped). Returns false
// when the line holds no more token.
bool readToken(const std::string& line, std::size_t& pos, std::string& out) {
    // Cleared before the end-of-line test, so "name:" with nothing after it gives an empty value,
    // not the one from the previous line.
    out.clear();
    while (pos < line.size() && isBlank(line[pos])) ++pos;
    if (pos >= line.size()) return false;
    while (pos < line.size() && !isBlank(line[pos])) {
        if (line[pos] == '\\') {
            ++pos;
            if (pos >= line.size()) break;
        }
        out.push_back(line[pos]);
        ++pos;
    }
    return true;
}

std::string escape(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '\\' || isBlank(c)) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// "%f" without the locale's decimal separator.
std::string formatFixed(float v) {
    // The largest float has 39 digits before the point; with sign, point and six decimals that
    // makes 47 characters, well within the buffer.
    char buf[512];
    auto r =
        std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::fixed, 6);
    if (r.ec != std::errc()) return "0.000000";
    return std::string(buf, r.ptr);
}

// A number at the start of the text as strtod reads it in the "C" locale;
// 0 when there is none. Beyond the range of a float it is +-infinity, below
// it +-0.
float parseFloat(const std::string& s) {
    double v = 0;
    parse_double(s, v);
    // Casting a finite double beyond float's range is undefined, so 1e39 becomes infinity here
    // instead of reaching the cast.
    if (std::fabs(v) > std::numeric_limits<float>::max() && std::isfinite(v))
        return v < 0 ? -HUGE_VALF : HUGE_VALF;
    return static_cast<float>(v);
}

// Accepts "categorical" as well as the "categorical1" that recordRampName writes; unknown text
// gives 3.
int32_t ramp_from_name(const std::string& v) {
    if (v == "categorical" || v == "categorical1") return 0;
    if (v == "categorical2") return 1;
    if (v == "sequential1") return 2;
    return 3;
}

int32_t layout_from_name(const std::string& v) {
    if (v == "squarified") return 0;
    if (v == "strip") return 1;
    if (v == "slice_and_dice") return 2;
    if (v == "scatter_plot") return 3;
    return 2;
}

}  // namespace

const char* recordRampName(int32_t ramp) {
    switch (ramp) {
        case 0:
            return "categorical1";
        case 1:
            return "categorical2";
        case 2:
            return "sequential1";
        case 3:
            return "sequential2";
        default:
            return "sequential1";
    }
}

// An unknown number is written as "slice_and_dice", the same fallback layout_from_name uses for an
// unknown name.
const char* recordLayoutName(int32_t layout) {
    switch (layout) {
        case 0:
            return "squarified";
        case 1:
            return "strip";
        case 2:
            return "slice_and_dice";
        case 3:
            return "scatter_plot";
        default:
            return "slice_and_dice";
    }
}

// 2.9 selects 2, and -0.5 truncates to zero and selects 0. NaN, infinity and values outside 0 to
// count leave current_ as it was; the tests come first because casting NaN or a negative number to
// uint32_t is undefined.
void Recorder::setValue(float x) {
    if (!std::isfinite(x)) return;
    double t = std::trunc(static_cast<double>(x));
    if (t < 0 || t > static_cast<double>(items_.size())) return;
    current_ = static_cast<uint32_t>(t);
}

void Recorder::setValueAndExtent(float x, float e) {
    // The position moves first, so observers told by the base call find it updated. x is passed on
    // as given, even when setValue refused it.
    setValue(x);
    AbstractBoundedRangeObservable::setValueAndExtent(x, e);
}

uint32_t Recorder::currentIndex() const {
    if (!items_.empty() && current_ < items_.size()) return current_;
    return 0;
}

// Returns a copy, which stays valid when the list changes.
RecordItem Recorder::currentItem() const {
    if (items_.empty()) return RecordItem{};
    return items_[currentIndex()];
}

void Recorder::setIndex(uint32_t i) {
    if (i > items_.size()) i = 0;
    current_ = i;
}

void Recorder::move(int64_t delta) {
    if (items_.empty()) {
        current_ = 0;
        return;
    }
    const int64_t n = static_cast<int64_t>(items_.size());
    // current + delta taken modulo count without overflow or a long loop.
    int64_t r = static_cast<int64_t>(current_) % n + delta % n;
    r %= n;
    // A remainder takes the sign of the dividend: with 3 items, current 0 and delta -1, r is -1
    // here and becomes 2.
    if (r < 0) r += n;
    setIndex(static_cast<uint32_t>(r));
}

void Recorder::add(const RecordItem& item) {
    if (items_.empty()) {
        items_.push_back(item);
        return;
    }
    if (item == currentItem()) return;
    // Insert after the item currentIndex designates, also when current sits
    // one past the end, so the new item is the one that becomes current.
    current_ = currentIndex();
    // With three items and current 1, the new item lands at index 2 and move(+1) makes 2 current.
    // The count is already 4 by then, so this step cannot wrap.
    items_.insert(items_.begin() + current_ + 1, item);
    move(+1);
}

bool Recorder::save(const std::string& path) const {
    // Check everything first: a name the file cannot carry leaves the file
    // as it was.
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const RecordItem& it = items_[i];
        const std::pair<const char*, const std::string*> fields[] = {
            {"weight", &it.size}, {"color", &it.color}, {"name", &it.name}, {"order", &it.order}};
        for (const auto& [key, value] : fields) {
            // load splits at line feeds before it looks at backslashes, so escaping could not
            // carry one.
            if (value->find('\n') != std::string::npos) {
                std::cerr << "Cannot write record file " << path << ": the " << key << " of item "
                          << i << " contains a line feed\n";
                return false;
            }
            // The 2 stands for the colon and the blank: for "name" the escaped text may have 2047
            // - 6 = 2041 characters. The escaped length counts, so 1100 blanks grow to 2200 and
            // are refused.
            if (std::strlen(key) + 2 + escape(*value).size() > kMaxLine) {
                std::cerr << "Cannot write record file " << path << ": the " << key << " of item "
                          << i << " is too long for a record file line\n";
                return false;
            }
        }
    }

    // Opening for writing empties an existing file, hence the complete check beforehand.
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::cerr << "Cannot write record file " << path << ": " << std::strerror(errno) << "\n";
        return false;
    }
    bool ok = true;
    auto line = [&](const char* key, const std::string& value) {
        // After the first failure the remaining calls do nothing, which keeps errno at its cause.
        if (!ok) return;
        std::string text = std::string(key) + ": " + value + "\n";
        if (std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fflush(f) != 0)
            ok = false;
    };
    for (std::size_t i = 0; i < items_.size() && ok; ++i) {
        const RecordItem& it = items_[i];
        // load ignores the numbers after begin and end; the order of the lines decides.
        line("begin", std::to_string(i));
        line("weight", escape(it.size));
        line("color", escape(it.color));
        line("name", escape(it.name));
        line("ramp", recordRampName(it.ramp));
        line("color_smooth", it.colorSmooth ? "true" : "false");
        line("color_min", formatFixed(it.colorMin));
        line("color_range", formatFixed(it.colorRange));
        line("order", escape(it.order));
        line("layout", recordLayoutName(it.layout));
        line("end", std::to_string(i));
    }
    // Taken before fclose, which may change errno.
    int err = ok ? 0 : errno;
    if (std::ferror(f) && ok) {
        ok = false;
        err = errno;
    }
    // fclose stands first in the condition so that it runs even after a failure; it can also
    // report a late write error.
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        std::cerr << "Cannot write record file " << path << ": "
                  << (err ? std::strerror(err) : "write error") << "\n";
    }
    return ok;
}

bool Recorder::load(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return false;

    RecordItem item;
    bool open = false;  // a begin or a field was read since the last end
    std::size_t open_line = 0;
    std::size_t line_no = 0;
    bool ok = true;
    std::string line, key, value;

    // Resets the item so that its fields do not leak into the next one. Reading goes on, but load
    // will return false.
    auto drop_open = [&](const char* why) {
        std::cerr << "Record file " << path << ", line " << line_no << ": " << why
                  << "; the unfinished item that began on line " << open_line << " is left out\n";
        item = RecordItem{};
        open = false;
        ok = false;
    };

    for (;;) {
        // One line, line feed excluded; a last line may lack it.
        line.clear();
        int c;
        bool too_long = false;
        while ((c = std::getc(f)) != EOF && c != '\n') {
            // Tested before storing: 2047 characters and a line feed pass, a 2048th character does
            // not.
            if (line.size() == kMaxLine) {
                too_long = true;
                break;
            }
            line.push_back(static_cast<char>(c));
        }
        if (c == EOF && std::ferror(f)) {
            std::cerr << "Cannot read record file " << path << " after line " << line_no << ": "
                      << std::strerror(errno) << "\n";
            ok = false;
            break;
        }
        // A last line without a line feed also arrives with EOF, but it is not empty and is still
        // handled.
        if (c == EOF && line.empty()) break;
        ++line_no;
        if (too_long) {
            std::cerr << "Record file " << path << ", line " << line_no << ": line longer than "
                      << kMaxLine << " characters; reading stops\n";
            ok = false;
            break;
        }

        if (line.empty() || line[0] == '#' || line[0] == '!') continue;
        std::size_t pos = 0;
        // A line holding just a backslash yields true with an empty key, so both are tested.
        if (!readToken(line, pos, key) || key.empty()) continue;
        if (key.back() == ':') key.pop_back();
        readToken(line, pos, value);

        if (key == "begin") {
            if (open) drop_open("\"begin\" before the previous item's \"end\"");
            open = true;
            open_line = line_no;
        } else if (key == "end") {
            // add skips an item equal to the current one, so consecutive duplicates in the file
            // collapse into one.
            add(item);
            item = RecordItem{};
            open = false;
        } else {
            bool known = true;
            if (key == "weight") {
                item.size = value;
            } else if (key == "color") {
                item.color = value;
            } else if (key == "name") {
                item.name = value;
            } else if (key == "order") {
                item.order = value;
            } else if (key == "ramp") {
                item.ramp = ramp_from_name(value);
            } else if (key == "color_smooth") {
                item.colorSmooth = value == "true";
            } else if (key == "color_min") {
                item.colorMin = parseFloat(value);
            } else if (key == "color_range") {
                item.colorRange = parseFloat(value);
            } else if (key == "layout") {
                item.layout = layout_from_name(value);
            } else {
                known = false;
                std::cerr << "Unrecognized prop " << key << " with value " << value
                          << " in record file\n";
            }
            // A field without a begin also starts an item, so a missing end is still noticed; an
            // unknown key does not.
            if (known && !open) {
                open = true;
                open_line = line_no;
            }
        }
    }
    std::fclose(f);
    if (open) {
        // After an earlier error its message stands alone. The open item is lost either way, since
        // add runs only at an end line.
        if (ok) {
            std::cerr << "Record file " << path << " ends inside an item (no \"end\" line)"
                      << "; the unfinished item that began on line " << open_line
                      << " is left out\n";
        }
        ok = false;
    }
    return ok;
}

}  // namespace lumara
