// User settings: a string-to-string store read from plain-text properties
// files, asked for strings, numbers and colours by key, always with a default.
//
// File format, one entry per line:
//   - an empty line is skipped; a line whose very first character is '#' or
//     '!' is a comment;
//   - leading white space is skipped, then the key runs up to the first
//     unescaped white space character, then white space, then the value runs
//     up to the next unescaped white space character or the end of the line;
//     the rest of the line is ignored;
//   - a backslash makes the next character literal ("my\ key" is "my key");
//     a backslash at the end of the line is dropped;
//   - there is no '=' or ':' separator: "a=b" is the key "a=b" with an empty
//     value.
// A line of more than max_line_length characters ends the reading of its
// file, with a message on standard error.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "fonts/Font.h"
#include "table/color.h"

namespace lumara {

class Properties {
  public:
    // Longest line a properties file may hold, not counting the line break.
    static constexpr size_t max_line_length = 2047;

    Properties() = default;
    // A store whose getString falls back on `parent` (which must outlive it).
    explicit Properties(const Properties* parent) : parent_(parent) {}

    // The program-wide store, created on first use; it has no parent.
    static Properties& instance();

    // Reads ".properties" from the current directory, then the user's
    // configuration file "lumara.properties" (see userConfigFile), then
    // "$HOME/.properties" when HOME is set and not empty. Later entries
    // replace earlier ones, so the home file wins. A file that cannot be
    // opened is skipped silently.
    void load();
    // Where the user's configuration file NAME lives:
    // "$XDG_CONFIG_HOME/lumara/NAME", or "$HOME/.config/lumara/NAME" when
    // that variable is unset or not an absolute path; empty without either.
    static std::string userConfigFile(const std::string& name);
    // Reads one file; false when it cannot be opened.
    bool load(const std::string& path);
    // Reads the entries of `text`; `source` names it in messages.
    void loadText(std::string_view text, const std::string& source);

    // Stores the pair and returns the value it replaces (empty when new).
    std::string set(const std::string& key, const std::string& value);

    // The value of key here, else in the parent chain, else the default.
    std::string getString(const std::string& key, const std::string& default_value) const;
    std::string getString(const std::string& key) const;
    // The value of key in this store (the parent is not consulted), read as
    // the leading integer or number of the text (0 when there is none), or
    // the default when the key is absent. Integers beyond the range of int
    // are clamped to it; numbers are read the same in every locale.
    int getInt(const std::string& key, int default_value) const;
    double getDouble(const std::string& key, double default_value) const;
    // The colour of key in this store, or the default when it is absent. A
    // value that begins with "rgba" is colour text (see parseColor); any other
    // value names another key of this store, whose value is then read as
    // colour text (one level only; an absent named key gives the default).
    Color getColor(const std::string& key, Color default_value) const;
    // The font of key: Font::getFont of the entries key + ".name" (default
    // "Arial"), key + ".style" (default "plain") and key + ".size" (points,
    // default 12), read as getString, getString and getDouble read them.
    // When none of the three entries exists the default font is returned,
    // and also when no font can be made from them; a null default then gives
    // the font of the defaults, or null when even that cannot be made.
    Font* getFont(const std::string& key, Font* default_font) const;

    // Colour text "rgba:r/g/b/a", for instance "rgba:255/128/0/255". Starts
    // from opaque white; text that does not begin with "rgba:" gives it
    // unchanged. Each component is a decimal number, possibly with a fraction
    // and leading blanks, truncated towards zero and reduced to its low 8
    // bits; a component that cannot be read is 0. Between components at most
    // two characters are skipped, stopping after a '/'.
    static Color parseColor(std::string_view text);

    const Properties* parent() const { return parent_; }
    void setParent(const Properties* parent) { parent_ = parent; }
    // The value of key in this store only, or null.
    const std::string* find(const std::string& key) const;
    size_t size() const { return entries_.size(); }

  private:
    std::map<std::string, std::string> entries_;
    const Properties* parent_ = nullptr;
};

}  // namespace lumara
