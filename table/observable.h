// Observable models shared by widgets and views.
//
// A bounded range is a value with an extent inside [min, max]; it is the model
// of sliders, range sliders, menus and filters. Begin/end notifications
// bracket a continuous interaction such as a drag; change notifications only
// tell that something changed. Observers are notified synchronously, in
// registration order; an observable never owns its observers, and observers
// must not (un)register on the same observable while being notified.
#pragma once

#include "table/collected.h"

namespace lumara {

class BoundedRange : public virtual collected {
  public:
    ~BoundedRange() override = default;
    virtual float getMin() const = 0;
    virtual float getMax() const = 0;
    virtual float getValue() const = 0;
    virtual float getExtent() const = 0;
};

// A plain bounded range. The constructor stores its arguments unclamped; the
// setters keep min <= value <= max and never shorten the end of the range
// (value + extent) unless the value passes it.
class DefaultBoundedRange : public BoundedRange {
  public:
    DefaultBoundedRange(float min, float max, float value, float extent)
        : min_(min), max_(max), value_(value), extent_(extent) {}
    explicit DefaultBoundedRange(const BoundedRange& other)
        : min_(other.getMin()),
          max_(other.getMax()),
          value_(other.getValue()),
          extent_(other.getExtent()) {}

    float getMin() const override { return min_; }
    float getMax() const override { return max_; }
    float getValue() const override { return value_; }
    float getExtent() const override { return extent_; }

    virtual void setMin(float m);
    virtual void setMax(float m);
    virtual void setValue(float x);
    virtual void setExtent(float e);
    virtual void setValueAndExtent(float v, float e);

  private:
    float min_, max_, value_, extent_;
};

class BoundedRangeObservable;

class BoundedRangeObserver : public virtual collected {
  public:
    ~BoundedRangeObserver() override = default;
    virtual void valueChanged(BoundedRangeObservable*) {}
    virtual void extentChanged(BoundedRangeObservable*) {}
    virtual void rangeChanged(BoundedRangeObservable*) {}
};

class BoundedRangeObservable : public virtual collected {
  public:
    ~BoundedRangeObservable() override = default;
    virtual void addObserver(BoundedRangeObserver* o) = 0;
    virtual void removeObserver(BoundedRangeObserver* o) = 0;
    virtual BoundedRange* getRange() = 0;
    virtual void setValue(float v) = 0;
    virtual void setExtent(float e) = 0;
    virtual void setValueAndExtent(float v, float e) = 0;
    virtual void fireRangeChanged() = 0;
};

// The observer list and the notifications; the setters only notify.
class AbstractBoundedRangeObservable : public BoundedRangeObservable {
  public:
    void addObserver(BoundedRangeObserver* o) override;
    void removeObserver(BoundedRangeObserver* o) override;
    void setValue(float v) override;
    void setExtent(float e) override;
    void setValueAndExtent(float v, float e) override;
    void fireRangeChanged() override;

  protected:
    gc_vector<BoundedRangeObserver*> observers_;
};

// A bounded range that applies every change to itself, then notifies (even
// when clamping left the range as it was).
class DefaultBoundedRangeObservable : public AbstractBoundedRangeObservable,
                                      public DefaultBoundedRange {
  public:
    DefaultBoundedRangeObservable(float min, float max, float value, float extent)
        : DefaultBoundedRange(min, max, value, extent) {}

    BoundedRange* getRange() override { return this; }
    void setValue(float v) override;
    void setExtent(float e) override;
    void setValueAndExtent(float v, float e) override;
};

class BeginEndObservable;

class BeginEndObserver : public virtual collected {
  public:
    ~BeginEndObserver() override = default;
    virtual void begin(BeginEndObservable*) {}
    virtual void end(BeginEndObservable*) {}
};

class BeginEndObservable : public virtual collected {
  public:
    ~BeginEndObservable() override = default;
    virtual void addObserver(BeginEndObserver* o) = 0;
    virtual void removeObserver(BeginEndObserver* o) = 0;
    virtual void fireBegin() = 0;
    virtual void fireEnd() = 0;
};

class DefaultBeginEndObservable : public BeginEndObservable {
  public:
    void addObserver(BeginEndObserver* o) override;
    void removeObserver(BeginEndObserver* o) override;
    void fireBegin() override;
    void fireEnd() override;

  protected:
    gc_vector<BeginEndObserver*> observers_;
};

class ChangeObservable;

class ChangeObserver : public virtual collected {
  public:
    ~ChangeObserver() override = default;
    virtual void changed(ChangeObservable*) {}
};

class ChangeObservable : public virtual collected {
  public:
    ~ChangeObservable() override = default;
    virtual void addObserver(ChangeObserver* o) = 0;
    virtual void removeObserver(ChangeObserver* o) = 0;
    virtual void fireChange() = 0;
};

class DefaultChangeObservable : public ChangeObservable {
  public:
    void addObserver(ChangeObserver* o) override;
    void removeObserver(ChangeObserver* o) override;
    void fireChange() override;

  protected:
    gc_vector<ChangeObserver*> observers_;
};

}  // namespace lumara
