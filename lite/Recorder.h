// Recorded view states and the recorder that keeps them in order.
//
// A RecordItem is a snapshot of what the treemap shows: the size, colour and
// label columns, the colour ramp and range, the sort order, the layout and the
// scatter plot axes. The Recorder keeps an ordered list of items and a current
// position; it is a bounded range (0 .. count, value current, extent 1) so a
// slider can step through it, and it writes and reads record files (plain
// text, one "key: value" line each).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "table/observable.h"

namespace lumara {

struct RecordItem {
    std::string size;
    std::string color;
    std::string name;
    int32_t ramp = 0;
    bool colorSmooth = false;
    float colorMin = 0;
    float colorRange = 0;
    std::string order;
    int32_t layout = 0;
    std::string x;
    std::string y;

    bool operator==(const RecordItem& o) const = default;
};

class Recorder : public BoundedRange, public AbstractBoundedRangeObservable {
  public:
    Recorder() = default;

    // Range seen by a slider.
    float getMin() const override { return 0; }
    float getMax() const override { return static_cast<float>(items_.size()); }
    float getValue() const override { return static_cast<float>(current_); }
    float getExtent() const override { return 1; }
    BoundedRange* getRange() override { return this; }

    // Sets current to the whole part of x when it lies in 0 .. count; tells
    // nobody.
    void setValue(float x) override;
    // As setValue (the extent is ignored), then valueChanged and
    // extentChanged to every observer.
    void setValueAndExtent(float x, float e) override;

    std::size_t count() const { return items_.size(); }
    const RecordItem& item(std::size_t i) const { return items_[i]; }
    const std::vector<RecordItem>& items() const { return items_; }
    uint32_t current() const { return current_; }

    // current when it designates an item, else 0.
    uint32_t currentIndex() const;
    // The item at currentIndex; an empty item when the list is empty.
    RecordItem currentItem() const;
    // i past the end becomes 0; i == count is kept (currentIndex answers 0).
    void setIndex(uint32_t i);
    // Steps by delta, wrapping around at both ends.
    void move(int64_t delta);
    // Appends to an empty list; ignores an item equal to the current one;
    // otherwise inserts it after the current item and makes it current.
    void add(const RecordItem& item);

    // Writes every item to the file (names with blanks or backslashes are
    // escaped with a backslash). Returns false, with a message on standard
    // error, when the file cannot be written or an item holds a name that a
    // record file cannot carry (a line feed, or a line too long to be read
    // back); in the latter case the file is not touched.
    bool save(const std::string& path) const;
    // Reads items from the file and adds each. Returns false when the file
    // cannot be opened (quietly) or is damaged (reported on standard error);
    // the items read completely before the damage are kept.
    bool load(const std::string& path);

    // Longest line a record file may hold (line feed excluded).
    static constexpr std::size_t kMaxLine = 2047;

  private:
    std::vector<RecordItem> items_;  // plain values: no collected references
    uint32_t current_ = 0;
};

// Names used in record files.
const char* recordRampName(int32_t ramp);
const char* recordLayoutName(int32_t layout);

}  // namespace lumara
