/*
 * Exercises a list of recorded view states with a current position that can be stepped, driven by
 * a slider and saved to a text file. Adding inserts after the current item and moves the position
 * there; the range calls map a float onto the same position. The file tests send items through
 * save and load and compare bytes, items and stderr text, including for damaged input and failed
 * writes. Most tests give items distinct size strings, so the order of the list can be read from
 * those.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lite/Recorder.h"
#include "tests/support/capture.h"
#include "tests/support/fixtures.h"

namespace lumara {
namespace {

using testing_support::capture_stderr;
using testing_support::TempDir;

// Sets one field and leaves the defaults in the others, so two such items are equal exactly when
// their sizes are.
RecordItem named(const std::string& size) {
    RecordItem it;
    it.size = size;
    return it;
}

std::vector<std::string> sizes(const Recorder& r) {
    std::vector<std::string> out;
    for (const RecordItem& it : r.items()) out.push_back(it.size);
    return out;
}

// Binary mode keeps the bytes as they are on disk, so comparisons also catch line-ending
// differences. A file that cannot be opened reads as an empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The index is set last because each add moves the current position. Passing 3 puts it one past
// the end, a state that several tests rely on.
Recorder* three(uint32_t current) {
    auto* r = new Recorder;
    r->add(named("x"));
    r->add(named("y"));
    r->add(named("z"));
    r->setIndex(current);
    return r;
}

TEST(Recorder, AddKeepsOneOfEqualStatesAndInsertsAfterCurrent) {
    Recorder* r = three(1);
    EXPECT_EQ(sizes(*r), (std::vector<std::string>{"x", "y", "z"}));
    // Only the current item is compared: "y" sits at index 1, which is current. The "w" that
    // follows goes in at index 2, ahead of "z", and becomes current.
    r->add(named("y"));  // same as current: nothing
    EXPECT_EQ(r->count(), 3u);
    r->add(named("w"));
    EXPECT_EQ(sizes(*r), (std::vector<std::string>{"x", "y", "w", "z"}));
    EXPECT_EQ(r->currentItem().size, "w");

    // Any field makes a difference, floats compared as values.
    RecordItem a = named("w");
    a.colorRange = 0.5f;
    r->add(a);
    EXPECT_EQ(r->count(), 5u);
    RecordItem b = a;
    b.colorRange = 0.5f;
    r->add(b);
    EXPECT_EQ(r->count(), 5u);
    // The x axis counts for equality even though it is not written to the file, so changing it
    // alone is enough to make a new item.
    b.x = "date";
    r->add(b);
    EXPECT_EQ(r->count(), 6u);
    EXPECT_EQ(r->currentItem(), b);
}

// With the position at 3, past the last item, currentIndex() falls back to 0. The insertion
// follows that fallback, so "w" lands after "x" and not at the end.
TEST(Recorder, AddWhenCurrentSitsPastTheEndMakesTheNewItemCurrent) {
    Recorder* r = three(3);
    EXPECT_EQ(r->current(), 3u);
    EXPECT_EQ(r->currentIndex(), 0u);
    r->add(named("w"));
    EXPECT_EQ(sizes(*r), (std::vector<std::string>{"x", "w", "y", "z"}));
    EXPECT_EQ(r->currentItem().size, "w");
}

TEST(Recorder, MoveWrapsAroundBothEnds) {
    struct Case {
        uint32_t from;
        int64_t delta;
        uint32_t to;
    };
    // The step is taken modulo the item count: 1 + 7 = 8 gives 2, and 0 - 7 gives 2. The extreme
    // steps check that the sum does not overflow and that the full 64 bits count: INT64_MAX leaves
    // 1 when divided by 3, so 0 moves to 1.
    const Case cases[] = {{0, -1, 2},        {2, 1, 0},          {1, 0, 1},  {1, 7, 2},
                          {0, -7, 2},        {3, 0, 0},          {3, -1, 2}, {0, INT64_MAX, 1},
                          {2, INT64_MIN, 0}, {1, -3000000001, 0}};
    for (const Case& c : cases) {
        Recorder* r = three(c.from);
        r->move(c.delta);
        EXPECT_EQ(r->current(), c.to) << c.from << " by " << c.delta;
    }
    Recorder empty;
    empty.setValue(0);
    // With no items there is no count to wrap by, so the position must stay 0, and reading the
    // current item gives a default one.
    empty.move(5);
    EXPECT_EQ(empty.current(), 0u);
    EXPECT_EQ(empty.currentItem(), RecordItem{});
}

// Counts each kind of notification and keeps the sender of each, so a test can check both how
// often and from whom observers were called.
class Counter : public BoundedRangeObserver {
  public:
    void valueChanged(BoundedRangeObservable* o) override { log.push_back(o), values++; }
    void extentChanged(BoundedRangeObservable* o) override { log.push_back(o), extents++; }
    void rangeChanged(BoundedRangeObservable* o) override { log.push_back(o), ranges++; }
    std::vector<BoundedRangeObservable*> log;
    int values = 0, extents = 0, ranges = 0;
};

// The range runs from 0 to the item count with an extent of 1, so three items give a maximum of 3
// and the thumb covers one item.
TEST(Recorder, RangeForASlider) {
    Recorder* r = three(2);
    BoundedRange* range = r->getRange();
    EXPECT_EQ(range->getMin(), 0);
    EXPECT_EQ(range->getMax(), 3);
    EXPECT_EQ(range->getValue(), 2);
    EXPECT_EQ(range->getExtent(), 1);

    struct Case {
        uint32_t items;
        float x;
        uint32_t current;  // starting from 1
    };
    // The value is cut towards zero, then accepted from 0 up to and including the count: 3.7
    // becomes 3 with three items, and -0.5 becomes 0. Anything outside, such as 3.5 with two
    // items, -1, NaN or infinity, leaves the position alone. Starting from 1 makes a rejected
    // value visible.
    const Case cases[] = {{3, 3.7f, 3},  {2, 3.5f, 1}, {3, 0.9f, 0},     {3, -0.5f, 0},
                          {3, -1.0f, 1}, {3, NAN, 1},  {3, INFINITY, 1}, {3, 2.999f, 2}};
    for (const Case& c : cases) {
        auto* s = new Recorder;
        for (uint32_t i = 0; i < c.items; ++i) s->add(named(std::string(1, char('a' + i))));
        s->setIndex(1);
        s->setValue(c.x);
        EXPECT_EQ(s->current(), c.current) << c.items << " items, x " << c.x;
    }
    Recorder* s = three(0);
    s->setValue(3.7f);
    // Position 3 is past the end of three items, so the usable index falls back to 0.
    EXPECT_EQ(s->currentIndex(), 0u);
}

TEST(Recorder, NotifiesOnlyThroughTheObservableCalls) {
    Recorder* r = three(0);
    auto* c = new Counter;
    r->addObserver(c);
    // These three calls leave the position at 1: 2 is set, the move wraps to 0, and "w" is
    // inserted at 1. None of them notifies.
    r->setValue(2);
    r->move(1);
    r->add(named("w"));
    EXPECT_TRUE(c->log.empty());
    // The value 1.2 is cut to 1, where the position already is, yet the value event is still sent.
    // The requested extent of 9 also sends its event, although the extent itself stays 1.
    r->setValueAndExtent(1.2f, 9);
    EXPECT_EQ(r->current(), 1u);
    EXPECT_EQ(c->values, 1);
    EXPECT_EQ(c->extents, 1);
    r->setExtent(4);
    EXPECT_EQ(c->extents, 2);
    EXPECT_EQ(r->getExtent(), 1);
    r->fireRangeChanged();
    EXPECT_EQ(c->ranges, 1);
    // Observers must be handed the recorder itself, not the object returned by getRange().
    for (BoundedRangeObservable* o : c->log) EXPECT_EQ(o, r);
}

const char* const kTwoItems =
    "begin: 0\n"
    "weight: size\n"
    "color: mtime\n"
    "name: name\n"
    "ramp: sequential2\n"
    "color_smooth: true\n"
    "color_min: -1.500000\n"
    "color_range: 1234.125000\n"
    "order: >size\n"
    "layout: strip\n"
    "end: 0\n"
    "begin: 1\n"
    "weight: count\n"
    "color: \n"
    "name: \n"
    "ramp: categorical1\n"
    "color_smooth: false\n"
    "color_min: 0.000000\n"
    "color_range: 0.000000\n"
    "order: original\n"
    "layout: slice_and_dice\n"
    "end: 1\n";

// The item that the first block of kTwoItems stands for: ramp 3 is written as sequential2 and
// layout 1 as strip.
RecordItem first_of_two() {
    RecordItem a;
    a.size = "size";
    a.color = "mtime";
    a.name = "name";
    a.ramp = 3;
    a.colorSmooth = true;
    a.colorMin = -1.5f;
    a.colorRange = 1234.125f;
    a.order = ">size";
    a.layout = 1;
    return a;
}

TEST(RecorderFile, PlainNamesKeepTheirFormatBothWays) {
    TempDir dir;
    Recorder* r = new Recorder;
    RecordItem a = first_of_two();
    a.x = "not";  // the axes are not written
    r->add(a);
    RecordItem b = named("count");
    b.order = "original";
    b.layout = 7;  // unknown layouts are written as slice_and_dice
    b.ramp = 9;    // and unknown ramps as sequential1 (read back as 2)
    r->add(b);
    // The position is not stored: saving with the first item current writes both items just the
    // same, and a freshly loaded recorder ends up on the last item, as checked below.
    r->setIndex(0);
    ASSERT_TRUE(r->save(dir / "rec"));
    std::string expected = kTwoItems;
    // Only the second ramp name differs from the shared text, because the unknown ramp 9 is
    // written under another name.
    expected.replace(expected.find("categorical1"), 12, "sequential1");
    EXPECT_EQ(read_file(dir / "rec"), expected);

    // A file in the earlier format reads exactly as it always has.
    Recorder* back = new Recorder;
    std::string err = capture_stderr([&] { EXPECT_TRUE(back->load(dir.write("old", kTwoItems))); });
    EXPECT_EQ(err, "");
    ASSERT_EQ(back->count(), 2u);
    // The axis set before saving does not appear here; the comparison is with an item whose x is
    // still the default.
    EXPECT_EQ(back->item(0), first_of_two());
    RecordItem b2 = named("count");
    b2.order = "original";
    b2.layout = 2;
    EXPECT_EQ(back->item(1), b2);
    EXPECT_EQ(back->currentItem(), b2);
}

TEST(RecorderFile, LoadReadsHandWrittenLines) {
    TempDir dir;
    const std::string text =
        "# a comment\n"
        "! another\n"
        "\n"
        "   \t \n"
        "   weight:    files and more words\n"
        "ramp:    sequential1 trailing words\n"
        "layout bogus\n"
        "color_min: 2.5e1xyz\n"
        "color_range: many\n"
        "color_smooth: TRUE\n"
        "order\n"
        "colour: red\n"
        "end\n"
        "ramp: Sequential1\n"
        "ramp: categorical\n"
        "weight: a\\ b\\\\c\\\n"
        "layout: scatter_plot\n"
        "end: 1\n";
    Recorder* r = new Recorder;
    std::string err = capture_stderr([&] { EXPECT_TRUE(r->load(dir.write("rec", text))); });
    // An exact match, so the unknown property is the only thing reported. The bogus layout, the
    // non-numeric range and the upper-case TRUE are all accepted silently, and load still returns
    // true.
    EXPECT_EQ(err, "Unrecognized prop colour with value red in record file\n");
    ASSERT_EQ(r->count(), 2u);
    // This item has no begin line and its end has no number, so neither is required. Plain values
    // stop at the first blank, a property without a value reads as empty, and only lower-case
    // "true" counts as true.
    const RecordItem& a = r->item(0);
    EXPECT_EQ(a.size, "files");
    EXPECT_EQ(a.ramp, 2);
    EXPECT_EQ(a.layout, 2);
    EXPECT_EQ(a.colorMin, 25.0f);
    EXPECT_EQ(a.colorRange, 0.0f);
    EXPECT_FALSE(a.colorSmooth);
    EXPECT_EQ(a.order, "");
    const RecordItem& b = r->item(1);
    // The later of two ramp lines wins, and "categorical" without a digit reads as 0.
    EXPECT_EQ(b.ramp, 0);
    EXPECT_EQ(b.size, "a b\\c");

    // Numbers read as strtod reads them: a long zero decimal is 0, not
    // infinity; beyond a float's range is infinity.
    const std::string numbers = "color_min: 0." + std::string(400, '0') +
                                "1\ncolor_range: -1e39\nend\n"
                                "color_min: 0x1p+-3\ncolor_range: 1e-50\nend\n";
    Recorder* n = new Recorder;
    EXPECT_TRUE(n->load(dir.write("numbers", numbers)));
    ASSERT_EQ(n->count(), 2u);
    EXPECT_EQ(n->item(0).colorMin, 0.0f);
    // A float reaches only about 3.4e38, so -1e39 turns into negative infinity.
    EXPECT_EQ(n->item(0).colorRange, -HUGE_VALF);
    // After "0x1" the text "p+-3" is not a valid exponent, so the number ends there and is 1.
    EXPECT_EQ(n->item(1).colorMin, 1.0f);
    EXPECT_EQ(n->item(1).colorRange, 0.0f);
    EXPECT_EQ(b.layout, 3);

    // Capital S is another ramp.
    Recorder* s = new Recorder;
    s->load(dir.write("cap", "ramp: Sequential1\nend: 0\n"));
    ASSERT_EQ(s->count(), 1u);
    EXPECT_EQ(s->item(0).ramp, 3);
}

TEST(RecorderFile, NamesWithBlanksAndBackslashesComeBackWhole) {
    TempDir dir;
    const std::vector<std::string> names = {
        "file size", "  lead and trail  ", "back\\slash",    "\\", "tab\there",
        "cr\rhere",  "ends with \\",       "#not a comment", "",   "utf-8 \xc3\xa9t\xc3\xa9"};
    Recorder* r = new Recorder;
    for (std::size_t i = 0; i < names.size(); ++i) {
        RecordItem it;
        it.size = names[i];
        // Taking the list backwards sends each awkward name through a second field, paired with a
        // different size.
        it.color = names[names.size() - 1 - i];
        it.name = names[i] + "!";
        it.order = "<" + names[i];
        it.colorMin = static_cast<float>(i);
        r->add(it);
    }
    ASSERT_TRUE(r->save(dir / "rec"));
    EXPECT_NE(read_file(dir / "rec").find("weight: file\\ size\n"), std::string::npos);
    EXPECT_NE(read_file(dir / "rec").find("weight: back\\\\slash\n"), std::string::npos);

    Recorder* back = new Recorder;
    std::string err = capture_stderr([&] { EXPECT_TRUE(back->load(dir / "rec")); });
    EXPECT_EQ(err, "");
    // Must be an ASSERT, since the loop indexes both recorders up to this count.
    ASSERT_EQ(back->count(), r->count());
    for (std::size_t i = 0; i < r->count(); ++i) EXPECT_EQ(back->item(i), r->item(i)) << i;

    // Saving what was loaded gives the same file.
    ASSERT_TRUE(back->save(dir / "again"));
    EXPECT_EQ(read_file(dir / "again"), read_file(dir / "rec"));
}

TEST(RecorderFile, DamagedFilesKeepWhatWasRead) {
    TempDir dir;
    const std::string whole = kTwoItems;
    struct Case {
        std::string name;
        std::string text;
        std::vector<std::string> sizes;
        std::string message;  // part of what standard error shows
    };
    const std::string first = whole.substr(0, whole.find("begin: 1"));
    // Stops right after the word "order" with no line feed, inside the second item. An item is
    // kept only once its end line is read, so "count" must not appear.
    const std::string cut = whole.substr(0, whole.find("order: original") + 5);
    const std::string long_line = "weight: " + std::string(3000, 'w') + "\n";
    const std::vector<Case> cases = {
        {"truncated mid-line", cut, {"size"}, "ends inside an item (no \"end\" line)"},
        {"truncated after begin", first + "begin: 1\n", {"size"}, "began on line 12"},
        {"begin without end",
         first + "begin: 1\nweight: lost\n" + first,
         {"size"},
         "line 14: \"begin\" before the previous item's \"end\""},
        {"overlong line",
         first + long_line + first + first,
         {"size"},
         "line 12: line longer than 2047 characters; reading stops"},
        {"binary junk", first + std::string("\0\x01\xff\n\n", 5), {"size"}, "Unrecognized prop"},
    };
    for (const Case& c : cases) {
        Recorder* r = new Recorder;
        std::string path = dir.write(c.name, c.text);
        // Starts as true so that a false seen below can only have come from load.
        bool ok = true;
        std::string err = capture_stderr([&] { ok = r->load(path); });
        EXPECT_EQ(sizes(*r), c.sizes) << c.name;
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
        // An unknown property is reported but does not make load fail, and its message does not
        // name the file, so these two checks do not apply to the junk case.
        if (c.name != "binary junk") {
            EXPECT_FALSE(ok) << c.name;
            EXPECT_NE(err.find(path), std::string::npos) << c.name;
        }
    }

    // A line of exactly the longest length is still read.
    Recorder* r = new Recorder;
    // "weight: " takes 8 characters, so the whole line, without its line feed, is exactly kMaxLine
    // long.
    std::string value(Recorder::kMaxLine - 8, 'v');
    EXPECT_TRUE(r->load(dir.write("edge", "weight: " + value + "\nend: 0\n")));
    ASSERT_EQ(r->count(), 1u);
    EXPECT_EQ(r->item(0).size, value);

    // A file that cannot be opened gives nothing, quietly.
    Recorder* none = new Recorder;
    std::string err = capture_stderr([&] { EXPECT_FALSE(none->load(dir / "missing")); });
    EXPECT_EQ(err, "");
    EXPECT_EQ(none->count(), 0u);
}

TEST(RecorderFile, SaveReportsWhatItCannotWrite) {
    TempDir dir;
    Recorder* r = three(0);
    std::string path = dir.write("rec", "kept\n");

    RecordItem lf = named("two\nlines");
    // One unwritable item among good ones must stop the whole save. The format holds one property
    // per line, so a line feed inside a value could not be read back.
    r->add(lf);
    std::string err = capture_stderr([&] { EXPECT_FALSE(r->save(path)); });
    EXPECT_NE(err.find("contains a line feed"), std::string::npos) << err;
    // The old content survives, which means the items are checked before the existing file is
    // replaced.
    EXPECT_EQ(read_file(path), "kept\n");

    Recorder* big = new Recorder;
    // The value alone fills the limit, so the property name in front pushes the line over what
    // load would accept.
    big->add(named(std::string(Recorder::kMaxLine, 'b')));
    err = capture_stderr([&] { EXPECT_FALSE(big->save(path)); });
    EXPECT_NE(err.find("too long"), std::string::npos) << err;
    EXPECT_EQ(read_file(path), "kept\n");

    // On Linux this device opens normally but fails each write for lack of space, so the error
    // shows up only when data is written out. The missing directory below covers failure before
    // any writing.
    err = capture_stderr([&] { EXPECT_FALSE(three(0)->save("/dev/full")); });
    EXPECT_NE(err.find("Cannot write record file /dev/full"), std::string::npos) << err;
    err = capture_stderr([&] { EXPECT_FALSE(three(0)->save(dir / "no/such/dir/rec")); });
    EXPECT_NE(err.find("Cannot write record file"), std::string::npos) << err;
}

}  // namespace
}  // namespace lumara
