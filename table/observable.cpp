/*
 * Implements the clamping of a bounded range and the observer lists that announce changes. An
 * observable range first stores the new state through its plain range half, then notifies through
 * its abstract half, so observers that read the range back see the result. The begin/end and
 * change observables only pass events on.
 */
#include "table/observable.h"

#include <algorithm>
#include <cmath>

namespace lumara {

namespace {
// Drops one registration and keeps the order of the rest; an absent item is ignored. An observer
// added twice needs two removals.
template <class List, class T>
void remove_first(List& list, T* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
}
}  // namespace

// The end stays put while the value moves below it: with value 20 and extent 30 in 0..100, setting
// 40 leaves extent 10, and setting 60 leaves extent 0.
void DefaultBoundedRange::setValue(float x) {
    float v = x < min_ ? min_ : (x > max_ ? max_ : x);
    float end = std::max(value_ + extent_, v);
    value_ = v;
    extent_ = end - v;
}

void DefaultBoundedRange::setExtent(float e) {
    if (!(e >= 0)) return;  // negative or NaN
    float end = value_ + e;
    if (end > max_) end = max_;
    extent_ = end - value_;
    // Not virtual on purpose: an observable range would otherwise announce a
    // value change for a change of extent (or of its bounds).
    DefaultBoundedRange::setValue(value_);
}

// Past the maximum, the value slides back and the extent is kept: in 0..100, value 90 with extent
// 30 becomes 70 with extent 30.
void DefaultBoundedRange::setValueAndExtent(float v, float e) {
    if (v < min_) v = min_;
    float end = v + e;
    if (end > max_) {
        end = max_;
        v = max_ - e;
    }
    value_ = v;
    extent_ = end - v;
}

// Sends no notification, even on an observable range; fireRangeChanged is a separate call.
void DefaultBoundedRange::setMin(float m) {
    min_ = m;
    DefaultBoundedRange::setValue(value_);
}

void DefaultBoundedRange::setMax(float m) {
    max_ = m;
    DefaultBoundedRange::setValue(value_);
}

void AbstractBoundedRangeObservable::addObserver(BoundedRangeObserver* o) {
    observers_.push_back(o);
}
void AbstractBoundedRangeObservable::removeObserver(BoundedRangeObserver* o) {
    remove_first(observers_, o);
}
void AbstractBoundedRangeObservable::setValue(float) {
    for (BoundedRangeObserver* o : observers_) o->valueChanged(this);
}
void AbstractBoundedRangeObservable::setExtent(float) {
    for (BoundedRangeObserver* o : observers_) o->extentChanged(this);
}
// Each observer gets both calls before the next observer gets either.
void AbstractBoundedRangeObservable::setValueAndExtent(float, float) {
    for (BoundedRangeObserver* o : observers_) {
        o->valueChanged(this);
        o->extentChanged(this);
    }
}
void AbstractBoundedRangeObservable::fireRangeChanged() {
    for (BoundedRangeObserver* o : observers_) o->rangeChanged(this);
}

// Storing must come before notifying. The qualified calls also keep this override from calling
// itself.
void DefaultBoundedRangeObservable::setValue(float v) {
    DefaultBoundedRange::setValue(v);
    AbstractBoundedRangeObservable::setValue(v);
}
void DefaultBoundedRangeObservable::setExtent(float e) {
    DefaultBoundedRange::setExtent(e);
    AbstractBoundedRangeObservable::setExtent(e);
}
void DefaultBoundedRangeObservable::setValueAndExtent(float v, float e) {
    DefaultBoundedRange::setValueAndExtent(v, e);
    AbstractBoundedRangeObservable::setValueAndExtent(v, e);
}

void DefaultBeginEndObservable::addObserver(BeginEndObserver* o) {
    observers_.push_back(o);
}
void DefaultBeginEndObservable::removeObserver(BeginEndObserver* o) {
    remove_first(observers_, o);
}
void DefaultBeginEndObservable::fireBegin() {
    for (BeginEndObserver* o : observers_) o->begin(this);
}
void DefaultBeginEndObservable::fireEnd() {
    for (BeginEndObserver* o : observers_) o->end(this);
}

void DefaultChangeObservable::addObserver(ChangeObserver* o) {
    observers_.push_back(o);
}
void DefaultChangeObservable::removeObserver(ChangeObserver* o) {
    remove_first(observers_, o);
}
void DefaultChangeObservable::fireChange() {
    for (ChangeObserver* o : observers_) o->changed(this);
}

}  // namespace lumara
