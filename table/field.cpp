#include "table/field.h"

#include <stdexcept>

namespace lumara {

namespace {
[[noreturn]] void fail(const char* what) { throw std::runtime_error(what); }
}  // namespace

Field* Field::null() {
    static Field* const instance = new (NoGC) Field("null");
    return instance;
}

Field* Field::clone() const { return new Field(*this); }
int Field::kind() const { return 0; }
void Field::add(Field*) { fail("Field is not composite"); }
bool Field::getBool() const { fail("Field is not a bool"); }
void Field::setBool(bool) { fail("Field is not a bool"); }
int Field::getInt() const { fail("Field is not an int"); }
void Field::setInt(int i) { setFloat(static_cast<float>(i)); }
float Field::getFloat() const { return static_cast<float>(getInt()); }
void Field::setFloat(float f) { setDouble(static_cast<double>(f)); }
double Field::getDouble() const { return static_cast<double>(getFloat()); }
void Field::setDouble(double) { fail("Field is not a double"); }
const std::string& Field::getString() const { fail("Field is not a string"); }
void Field::setString(const std::string&) { fail("Field is not a string"); }
int Field::count() const { fail("Field is not composite"); }
bool Field::isIndex(int) const { return false; }
bool Field::has(const std::string&) const { return false; }
const Field* Field::at(int) const { fail("Field is not composite"); }
Field* Field::at(int) { fail("Field is not composite"); }
Field* Field::find(const std::string&) { fail("Field is not composite"); }
Field* Field::get(const std::string&) { fail("Field is not composite"); }
void Field::clear() {}

FieldComposite::FieldComposite(const FieldComposite& o) : gc_cleanup(), Field(o) {
    for (const Field* f : o.order_) {
        Field* copy = f->clone();
        byName_.emplace(copy->getName(), copy);
        order_.push_back(copy);
    }
}

void FieldComposite::add(Field* field) {
    auto it = byName_.find(field->getName());
    if (it != byName_.end()) {
        if (it->second->kind() == field->kind()) return;
        fail("Add field already present with incompatible type");
    }
    byName_.emplace(field->getName(), field);
    order_.push_back(field);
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
    auto it = byName_.find(name);
    return it == byName_.end() ? Field::null() : it->second;
}

Field* FieldComposite::get(const std::string& name) {
    auto it = byName_.find(name);
    if (it == byName_.end()) fail("Unexisting field");
    return it->second;
}

void FieldComposite::clear() {
    byName_.clear();
    order_.clear();
}

}  // namespace lumara
