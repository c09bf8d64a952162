// Typed value tree: named values of a fixed kind and named composites of
// them. Input events travel as a composite "event" holding "x", "y" and
// "mod". Reading or writing a field as the wrong kind throws.
//
// Reads widen and writes widen: an int reads as int, float or double and is
// written only as int; a float reads as float or double and is written as int
// or float; a double reads only as double and is written as any of the three.
#pragma once

#include <string>

#include "table/collected.h"

namespace lumara {

// Process-wide counter of pointer events, advanced by the input managers;
// every value change records it as the field's stamp.
inline int eventCount = 0;

class Field : public virtual collected {
  public:
    explicit Field(std::string name = std::string()) : name_(std::move(name)) {}
    Field(const Field& other) : collected(), name_(other.name_), stamp_(other.stamp_) {}
    Field& operator=(const Field&) = delete;

    const std::string& getName() const { return name_; }
    int getStamp() const { return stamp_; }

    virtual Field* clone() const;
    virtual int kind() const;
    virtual void add(Field* field);
    virtual bool getBool() const;
    virtual void setBool(bool b);
    virtual int getInt() const;
    virtual void setInt(int i);
    virtual float getFloat() const;
    virtual void setFloat(float f);
    virtual double getDouble() const;
    virtual void setDouble(double d);
    virtual const std::string& getString() const;
    virtual void setString(const std::string& s);
    virtual int count() const;
    virtual bool isIndex(int i) const;
    virtual bool has(const std::string& name) const;
    virtual const Field* at(int i) const;
    virtual Field* at(int i);
    virtual Field* find(const std::string& name);
    virtual Field* get(const std::string& name);
    virtual void clear();

    // The field named "null" that find answers for an absent name.
    static Field* null();

  protected:
    void touch() { stamp_ = eventCount; }

  private:
    std::string name_;
    int stamp_ = 0;
};

class FieldBool : public Field {
  public:
    explicit FieldBool(std::string name, bool value = false)
        : Field(std::move(name)), value_(value) {}
    FieldBool(const FieldBool& o) : collected(), Field(o), value_(o.value_) {}
    Field* clone() const override { return new FieldBool(*this); }
    int kind() const override { return 1; }
    bool getBool() const override { return value_; }
    void setBool(bool b) override {
        value_ = b;
        touch();
    }

  private:
    bool value_;
};

class FieldInt : public Field {
  public:
    explicit FieldInt(std::string name, int value = 0) : Field(std::move(name)), value_(value) {}
    FieldInt(const FieldInt& o) : collected(), Field(o), value_(o.value_) {}
    Field* clone() const override { return new FieldInt(*this); }
    int kind() const override { return 2; }
    int getInt() const override { return value_; }
    void setInt(int i) override {
        value_ = i;
        touch();
    }

  private:
    int value_;
};

class FieldFloat : public Field {
  public:
    explicit FieldFloat(std::string name, float value = 0.0f)
        : Field(std::move(name)), value_(value) {}
    FieldFloat(const FieldFloat& o) : collected(), Field(o), value_(o.value_) {}
    Field* clone() const override { return new FieldFloat(*this); }
    int kind() const override { return 3; }
    float getFloat() const override { return value_; }
    void setFloat(float f) override {
        value_ = f;
        touch();
    }

  private:
    float value_;
};

class FieldDouble : public Field {
  public:
    explicit FieldDouble(std::string name, double value = 0.0)
        : Field(std::move(name)), value_(value) {}
    FieldDouble(const FieldDouble& o) : collected(), Field(o), value_(o.value_) {}
    Field* clone() const override { return new FieldDouble(*this); }
    int kind() const override { return 4; }
    double getDouble() const override { return value_; }
    void setDouble(double d) override {
        value_ = d;
        touch();
    }

  private:
    double value_;
};

class FieldString : public Field {
  public:
    explicit FieldString(std::string name, std::string value = std::string())
        : Field(std::move(name)), value_(std::move(value)) {}
    FieldString(const FieldString& o) : collected(), Field(o), value_(o.value_) {}
    Field* clone() const override { return new FieldString(*this); }
    int kind() const override { return 5; }
    const std::string& getString() const override { return value_; }
    void setString(const std::string& s) override {
        value_ = s;
        touch();
    }

  private:
    std::string value_;
};

class FieldComposite : public Field {
  public:
    explicit FieldComposite(std::string name) : Field(std::move(name)) {}
    // Copies every member with clone, in order.
    FieldComposite(const FieldComposite& o);
    Field* clone() const override { return new FieldComposite(*this); }
    int kind() const override { return 6; }
    // Appends a field of a new name; a member of the same name and kind stays
    // and the new field is dropped; another kind throws.
    void add(Field* field) override;
    int count() const override { return static_cast<int>(order_.size()); }
    bool isIndex(int i) const override { return i >= 0 && i < count(); }
    bool has(const std::string& name) const override { return lookup(name) != nullptr; }
    const Field* at(int i) const override;
    Field* at(int i) override;
    Field* find(const std::string& name) override;
    Field* get(const std::string& name) override;
    void clear() override;

  private:
    // The members sorted by name. A sorted vector rather than a map: the
    // nodes of a map point back at the map header inside this object, and
    // that cycle keeps the collector from ever finalising the composite.
    gc_vector<Field*> byName_;
    gc_vector<Field*> order_;

    Field* lookup(const std::string& name) const;
    void insert(Field* field);
};

}  // namespace lumara
