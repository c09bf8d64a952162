/*
 * Gives the base field its default answers and builds the composite on top. Base number accessors
 * call one another virtually until they reach the one a typed field overrides, or end in a throw.
 * A composite keeps its members in two lists, sorted by name for lookup and in order of adding for
 * index access, which must change together.
 */
#include "table/field.h"

#include <algorithm>
#include <stdexcept>

namespace lumara {

namespace {
[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(what);
}
}  // namespace

// One shared instance, created on the first call, so a result of find can be compared with this
// pointer.
Field* Field::null() {
    static Field* const instance = new (NoGC) Field("null");
    return instance;
}

Field* Field::clone() const {
    return new Field(*this);
}
int Field::kind() const {
    return 0;
}
void Field::add(Field*) {
    fail("Field is not composite");
}
bool Field::getBool() const {
    fail("Field is not a bool");
}
void Field::setBool(bool) {
    fail("Field is not a bool");
}
int Field::getInt() const {
    fail("Field is not an int");
}
// On a double field this passes through setFloat to the overridden setDouble; on a string field
// the same chain ends in the base setDouble and throws.
void Field::setInt(int i) {
    setFloat(static_cast<float>(i));
}
float Field::getFloat() const {
    return static_cast<float>(getInt());
}
void Field::setFloat(float f) {
    setDouble(static_cast<double>(f));
}
double Field::getDouble() const {
    return static_cast<double>(getFloat());
}
void Field::setDouble(double) {
    fail("Field is not a double");
}
const std::string& Field::getString() const {
    fail("Field is not a string");
}
void Field::setString(const std::string&) {
    fail("Field is not a string");
}
int Field::count() const {
    fail("Field is not composite");
}
bool Field::isIndex(int) const {
    return false;
}
bool Field::has(const std::string&) const {
    return false;
}
// at reports every failure, this one included, as std::out_of_range.
const Field* Field::at(int) const {
    throw std::out_of_range("Field is not composite");
}
Field* Field::at(int) {
    throw std::out_of_range("Field is not composite");
}
Field* Field::find(const std::string&) {
    fail("Field is not composite");
}
Field* Field::get(const std::string&) {
    fail("Field is not composite");
}
void Field::clear() {}

namespace {
bool name_less(const Field* f, const std::string& name) {
    return f->getName() < name;
}
}  // namespace

// Source names are already distinct, so insert can skip the check made in add. A nested composite
// comes back here through clone.
FieldComposite::FieldComposite(const FieldComposite& o) : collected(), Field(o) {
    order_.reserve(o.order_.size());
    byName_.reserve(o.byName_.size());
    for (const Field* f : o.order_) insert(f->clone());
}

Field* FieldComposite::lookup(const std::string& name) const {
    auto it = std::lower_bound(byName_.begin(), byName_.end(), name, name_less);
    // The search may stop at a larger name: among mod, x and y, looking for n lands on x.
    return it != byName_.end() && (*it)->getName() == name ? *it : nullptr;
}

// The name must not be present yet. Adding x, y, mod leaves byName_ as mod, x, y.
void FieldComposite::insert(Field* field) {
    auto it = std::lower_bound(byName_.begin(), byName_.end(), field->getName(), name_less);
    byName_.insert(it, field);
    order_.push_back(field);
}

void FieldComposite::add(Field* field) {
    if (Field* existing = lookup(field->getName())) {
        if (existing->kind() == field->kind()) return;
        fail("Add field already present with incompatible type");
    }
    insert(field);
}

const Field* FieldComposite::at(int i) const {
    if (!isIndex(i)) throw std::out_of_range("Field in FieldComposite");
    return order_[static_cast<size_t>(i)];
}

Field* FieldComposite::at(int i) {
    if (!isIndex(i)) throw std::out_of_range("Field in FieldComposite");
    return order_[static_cast<size_t>(i)];
}

Field* FieldComposite::find(const std::string& name) {
    Field* f = lookup(name);
    return f ? f : Field::null();
}

Field* FieldComposite::get(const std::string& name) {
    Field* f = lookup(name);
    if (!f) fail("Unexisting field");
    return f;
}

void FieldComposite::clear() {
    byName_.clear();
    order_.clear();
}

}  // namespace lumara
