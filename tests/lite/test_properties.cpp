/*
 * Checks the settings store, from text in a file to typed values. Most parsing cases go through a
 * temporary file and Properties::load, then read the result back as strings, numbers, colours or
 * fonts. The load tests swap the process's working directory and environment, because load()
 * without a path finds its files through them, so those tests must restore that shared state
 * before another runs. Stderr is captured around loads where a message, or silence, is part of the
 * contract.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

#include "lite/Properties.h"
#include "tests/support/fixtures.h"

namespace lumara {
namespace {

using testing_support::TempDir;

// Runs a test inside another working directory and with another HOME (or
// none), and puts both back afterwards.
class ScopedPlace {
  public:
    // Both old values are saved before anything changes. HOME is copied into a string because
    // setenv and unsetenv may invalidate the pointer getenv returned. If getcwd fails, old_cwd_
    // stays empty and the destructor's chdir reports a test failure.
    ScopedPlace(const std::string& cwd, const char* home) {
        char buf[PATH_MAX];
        if (getcwd(buf, sizeof buf)) old_cwd_ = buf;
        if (const char* h = std::getenv("HOME")) old_home_ = h;
        if (chdir(cwd.c_str()) != 0) ADD_FAILURE() << "cannot enter " << cwd;
        if (home)
            setenv("HOME", home, 1);
        else
            unsetenv("HOME");
    }
    // Locals are destroyed in reverse order, so a ScopedPlace declared after its TempDir objects
    // leaves the directory before they are destroyed. Keep that order when adding tests.
    ~ScopedPlace() {
        if (chdir(old_cwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << old_cwd_;
        if (old_home_)
            setenv("HOME", old_home_->c_str(), 1);
        else
            unsetenv("HOME");
    }

  private:
    std::string old_cwd_;
    // Empty optional means HOME was unset, which differs from HOME set to an empty string; the
    // destructor unsets it in the first case only.
    std::optional<std::string> old_home_;
};

// Writes the content to a temporary file and loads it. The directory object dies on return, so the
// returned store must hold its own values. A false result from load is recorded as a failure here,
// but the store is still handed back.
Properties load_file(const std::string& content) {
    TempDir dir;
    Properties p;
    EXPECT_TRUE(p.load(dir.write("settings", content)));
    return p;
}

TEST(PropertiesParsing, LinesGiveKeysAndValues) {
    Properties p = load_file(
        "# a comment\n"
        "! another comment\n"
        "\n"
        "   \t \n"
        " #hash 1\n"
        "my\\ key value\n"
        "a.b one two\n"
        "c.d one\\ two\n"
        "  x 1\n"
        "a=b\n"
        "tabbed\tv\n"
        "slash\\\\ back\\\\slash\n"
        "\\#lit \\!\n"
        "crlf value\r\n"
        "endkey\\\n"
        "endvalue abc\\\n"
        "label.font.size 18");
    struct Case {
        const char* key;
        const char* value;
    };
    // The pairs show the splitting rules. A backslash keeps a blank inside a key or value, and an
    // unescaped blank ends the value, so "a.b one two" gives "one". An equals sign does not
    // separate, so "a=b" is a key with an empty value. A # after leading blanks starts a key, not
    // a comment. A backslash at the end of a line is dropped and does not join the next line.
    const Case cases[] = {
        {"#hash", "1"},
        {"my key", "value"},
        {"a.b", "one"},
        {"c.d", "one two"},
        {"x", "1"},
        {"a=b", ""},
        {"tabbed", "v"},
        {"slash\\", "back\\slash"},
        {"#lit", "!"},
        {"crlf", "value"},
        {"endkey", ""},
        {"endvalue", "abc"},
        {"label.font.size", "18"},
    };
    for (const Case& c : cases) {
        // Must be an ASSERT: the next line dereferences the pointer, which is null for a missing
        // key.
        ASSERT_NE(p.find(c.key), nullptr) << c.key;
        EXPECT_EQ(*p.find(c.key), c.value) << c.key;
    }
    // Nothing else: comments, blank lines and leading blanks make no keys.
    EXPECT_EQ(p.size(), std::size(cases));
    EXPECT_EQ(p.getDouble("label.font.size", 12.0), 18.0);
}

TEST(PropertiesParsing, OverlongLineEndsTheFileWithAMessage) {
    TempDir dir;
    // "fits " + 2042 characters is exactly the longest line; "big " + 2044 is one more.
    const std::string fits(Properties::max_line_length - 5, 'v');
    const std::string too_long(Properties::max_line_length - 3, 'w');
    std::string path = dir.write("settings", "a 1\nfits " + fits + "\nbig " + too_long + "\nb 2\n");
    Properties p;
    testing::internal::CaptureStderr();
    p.load(path);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(p.getString("a"), "1");
    EXPECT_EQ(p.getString("fits"), fits);  // exactly the longest line allowed
    EXPECT_EQ(p.find("big"), nullptr);
    EXPECT_EQ(p.find("b"), nullptr);
    EXPECT_NE(err.find(path + ":3:"), std::string::npos) << err;
    // The first line feed is also the last character, so the message is exactly one line.
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
}

TEST(PropertiesParsing, BinaryGarbageDoesNotStopTheProgram) {
    std::string garbage;
    // 7919 is odd, so each run of 256 steps yields every byte value once. A line feed therefore
    // comes every 256 bytes and no line gets near the length limit, which lets load_file still
    // expect success.
    for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) % 256);
    // The explicit length keeps the NUL byte, which would otherwise end the literal. The file then
    // finishes on a lone backslash with nothing left to escape.
    garbage += std::string("\0\\", 2);
    testing::internal::CaptureStderr();
    Properties p = load_file(garbage);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(p.getString("no such key", "default"), "default");
}

// The key "both" appears in each file and shows which one overrides; the "only" keys show that
// loading the second file merges into the store instead of replacing it.
TEST(PropertiesLoad, HomeFileWinsAndCurrentDirectoryFileIsKept) {
    TempDir work, home;
    work.write(".properties", "both here\nonly.here 1\n");
    home.write(".properties", "both home\nonly.home 2\n");
    Properties p;
    testing::internal::CaptureStderr();
    {
        ScopedPlace place(work.path(), home.path().c_str());
        p.load();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(p.getString("both"), "home");
    EXPECT_EQ(p.getInt("only.here", 0), 1);
    EXPECT_EQ(p.getInt("only.home", 0), 2);
}

TEST(PropertiesLoad, OverlongLineInOneFileLeavesTheOtherAlone) {
    TempDir work, home;
    work.write(".properties", "early 1\n" + std::string(5000, 'x') + "\nlate 2\n");
    home.write(".properties", "from.home 3\n");
    Properties p;
    testing::internal::CaptureStderr();
    {
        ScopedPlace place(work.path(), home.path().c_str());
        p.load();
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(".properties:2:"), std::string::npos) << err;
    EXPECT_EQ(p.getString("early"), "1");
    EXPECT_EQ(p.find("late"), nullptr);
    EXPECT_EQ(p.getString("from.home"), "3");
}

TEST(PropertiesLoad, NoFilesAndNoHomeGiveDefaultsSilently) {
    TempDir work;
    work.write(".properties", "here 1\n");
    Properties p;
    testing::internal::CaptureStderr();
    {
        // With HOME unset, only the working directory's file can supply the key.
        ScopedPlace place(work.path(), nullptr);
        p.load();
    }
    {
        // Loading again where neither directory holds a file adds nothing and removes nothing:
        // "here" from the first load must still be the single entry below.
        TempDir empty, empty_home;
        ScopedPlace place(empty.path(), empty_home.path().c_str());
        p.load();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(p.size(), 1u);
    EXPECT_EQ(p.getString("here"), "1");
    EXPECT_FALSE(p.load(work / "missing"));
}

// The first set of a key returns an empty string, so the return value alone cannot tell a new key
// from one that held an empty value.
TEST(PropertiesValues, SetReturnsThePreviousValue) {
    Properties p;
    EXPECT_EQ(p.set("k", "one"), "");
    EXPECT_EQ(p.set("k", "two"), "one");
    EXPECT_EQ(p.getString("k"), "two");
    EXPECT_EQ(p.getString("K", "absent"), "absent");  // keys are case-sensitive
}

TEST(PropertiesValues, OnlyStringsComeFromTheParentChain) {
    // Each store points at its parent, so parents are declared first and, being destroyed in
    // reverse order, outlive their children.
    Properties grand, parent(&grand), child(&parent);
    grand.set("s", "grand");
    grand.set("n", "5");
    grand.set("c", "rgba:1/2/3/4");
    parent.set("t", "parent");
    child.set("t", "child");
    EXPECT_EQ(child.getString("s"), "grand");
    EXPECT_EQ(child.getString("t"), "child");
    EXPECT_EQ(child.getString("u", "dflt"), "dflt");
    // The inherited "5" is ignored because typed reads look in the child alone, although getString
    // would find a value two levels up.
    EXPECT_EQ(child.getInt("n", 9), 9);
    EXPECT_EQ(child.getDouble("n", 9.5), 9.5);
    EXPECT_EQ(child.getColor("c", Color::cyan), Color::cyan);
}

// Leading blanks and trailing text are skipped, and integers beyond the int range are clamped
// instead of wrapping. An entry that is present but holds no number gives 0; the caller's default
// is used for a missing key alone.
TEST(PropertiesValues, NumbersReadTheLeadingNumberOfTheText) {
    Properties p;
    p.set("int", " -42xyz");
    p.set("word", "abc");
    p.set("huge", "99999999999");
    p.set("tiny", "-99999999999");
    p.set("real", "2.75e1 pts");
    p.set("empty", "");
    EXPECT_EQ(p.getInt("int", 7), -42);
    EXPECT_EQ(p.getInt("word", 7), 0);  // present but not a number: 0, not the default
    EXPECT_EQ(p.getInt("huge", 7), INT_MAX);
    EXPECT_EQ(p.getInt("tiny", 7), INT_MIN);
    EXPECT_EQ(p.getInt("absent", 7), 7);
    EXPECT_EQ(p.getDouble("real", 1.0), 27.5);
    EXPECT_EQ(p.getDouble("word", 1.0), 0.0);
    EXPECT_EQ(p.getDouble("empty", 1.0), 0.0);
    EXPECT_EQ(p.getDouble("absent", 1.5), 1.5);
}

TEST(PropertiesColors, ColourText) {
    struct Case {
        const char* text;
        Color expected;
    };
    // Components are cut towards zero and then wrapped to a byte: 300 gives 300 - 256 = 44, -1.5
    // becomes -1 and then 255, and 511 gives 255. Infinite or NaN components become 0, as do
    // missing ones. The prefix must be lower case and followed by a colon, otherwise the result is
    // opaque white.
    const Case cases[] = {
        {"rgba:255/128/0/255", {255, 128, 0, 255}},
        {"rgba:300/0/0/255", {44, 0, 0, 255}},
        {"rgba:1.9/2/3/4", {1, 2, 3, 4}},
        {"rgba: 10/ 20/\t30/ 40", {10, 20, 30, 40}},
        {"rgba:-1/-1.5/256/511", {255, 255, 0, 255}},
        {"rgba:1;/2;/3;/4", {1, 2, 3, 4}},  // at most two characters between numbers
        {"rgba:1;;2;;3;;4", {1, 2, 3, 4}},
        {"rgba:x/2/3/4", {0, 2, 3, 4}},  // a component that cannot be read is 0
        {"rgba:1/2", {1, 2, 0, 0}},
        {"rgba:1e400/nan/2/3", {0, 0, 2, 3}},
        {"rgba:", {0, 0, 0, 0}},
        {"rgba 1/2/3/4", {255, 255, 255, 255}},  // no colon: opaque white
        {"RGBA:1/2/3/4", {255, 255, 255, 255}},
        {"", {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        Color got = Properties::parseColor(c.text);
        EXPECT_EQ(got, c.expected) << c.text << " gave " << int(got.r) << "/" << int(got.g) << "/"
                                   << int(got.b) << "/" << int(got.a);
    }
}

TEST(PropertiesColors, DirectTextOrOneLevelOfNaming) {
    Properties p;
    p.set("direct", "rgba:1/2/3/4");
    p.set("orange", "rgba:255/128/0/255");
    p.set("background.color", "orange");
    p.set("twice", "background.color");  // names a key that itself names a key
    p.set("dangling", "nowhere");
    p.set("bad.text", "rgba;1/2/3/4");
    const Color dflt = Color::black;
    EXPECT_EQ(p.getColor("direct", dflt), (Color{1, 2, 3, 4}));
    EXPECT_EQ(p.getColor("background.color", dflt), (Color{255, 128, 0, 255}));
    // "twice" leads to the text "background.color", whose own value is "orange". That word is not
    // looked up again but parsed as a colour, and without the prefix it becomes white.
    EXPECT_EQ(p.getColor("twice", dflt), Color::white);  // one level only
    EXPECT_EQ(p.getColor("dangling", dflt), dflt);
    // Unlike "dangling", whose name leads to no entry and so gives the default, malformed text
    // that starts with rgba is treated as a colour and comes out white.
    EXPECT_EQ(p.getColor("bad.text", dflt), Color::white);
    EXPECT_EQ(p.getColor("absent", Color::magenta), Color::magenta);
}

}  // namespace
}  // namespace lumara

namespace lumara {
namespace {

TEST(PropertiesFonts, FontFromTheThreeEntries) {
    // Sizes in the entries are unscaled, while a Font's size field includes this factor, so each
    // expectation multiplies by it.
    const float scale = Font::getScale();
    Font* window_default = Font::getFont("Arial", FONT_PLAIN, 12);
    ASSERT_NE(window_default, nullptr);

    Properties p;
    TempDir dir;
    ASSERT_TRUE(p.load(dir.write(".properties",
                                 "label.font.size 18\n"
                                 "menu.font.name Liberation\\ Sans\n"
                                 "menu.font.style bold\n"
                                 "huge.font.size 5000\n")));
    // Only the size given: Arial, plain.
    Font* label = p.getFont("label.font", window_default);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->name, "Arial");
    EXPECT_EQ(label->style, FONT_PLAIN);
    EXPECT_FLOAT_EQ(label->size, 18 * scale);
    EXPECT_GT(label->height(), window_default->height());

    // Name and style given: the default size 12.
    Font* menu = p.getFont("menu.font", nullptr);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->name, "Liberation Sans");
    EXPECT_EQ(menu->style, FONT_BOLD);
    EXPECT_FLOAT_EQ(menu->size, 12 * scale);

    // No entry at all: the caller's default font, or the defaults' font.
    EXPECT_EQ(p.getFont("monitor.label.font", window_default), window_default);
    Font* plain = p.getFont("monitor.label.font", nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->name, "Arial");
    EXPECT_EQ(plain->style, FONT_PLAIN);
    EXPECT_FLOAT_EQ(plain->size, 12 * scale);

    // A font nothing can make: the caller gets its default, never a crash.
    EXPECT_EQ(p.getFont("huge.font", window_default), window_default);
    // A null result is possible here: the entry exists but its font cannot be made, so the null
    // default is passed through. With no entry at all, a null default yields Arial 12 instead.
    EXPECT_EQ(p.getFont("huge.font", nullptr), nullptr);
}

// The name is inherited through the string lookup, but the size is a numeric read, so the parent's
// 30 is not seen and 12 applies.
TEST(PropertiesFonts, EntriesComeFromTheParentChainExceptTheSize) {
    Properties parent, child(&parent);
    parent.set("label.font.name", "Liberation Serif");
    parent.set("label.font.size", "30");
    Font* f = child.getFont("label.font", nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->name, "Liberation Serif");
    EXPECT_FLOAT_EQ(f->size, 12 * Font::getScale());  // sizes are read from this store only
}

}  // namespace
}  // namespace lumara

namespace lumara {
namespace {

// The user's configuration folder is read between the working directory and
// the home file: $XDG_CONFIG_HOME when set, else ~/.config.
TEST(PropertiesLoad, UserConfigFileIsReadBetweenWorkingAndHomeFiles) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied before the variable is changed, since the getenv pointer may not survive setenv.
    // ScopedPlace covers only the directory and HOME, so this one is put back by hand below.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    TempDir work, home, config;
    // Each key stops one file earlier than the next: "a" is only here, "b" is overridden by the
    // configuration file and "c" by the home file as well, so the three values spell out the
    // reading order.
    work.write(".properties", "a work\nb work\nc work\n");
    config.write("lumara/lumara.properties", "b config\nc config\n");
    home.write(".properties", "c home\n");
    home.write(".config/lumara/lumara.properties", "d default.place\n");
    Properties p, q;
    {
        ScopedPlace place(work.path(), home.path().c_str());
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        EXPECT_EQ(Properties::userConfigFile("x"), config.path() + "/lumara/x");
        p.load();
        unsetenv("XDG_CONFIG_HOME");
        EXPECT_EQ(Properties::userConfigFile("x"), home.path() + "/.config/lumara/x");
        // With the variable gone, the folder under HOME takes over and supplies "d". The store p
        // lacks that key because a set variable replaces the default folder instead of adding to
        // it.
        q.load();
    }
    if (saved)
        setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(p.getString("a"), "work");
    EXPECT_EQ(p.getString("b"), "config");
    EXPECT_EQ(p.getString("c"), "home");
    EXPECT_EQ(p.find("d"), nullptr);
    EXPECT_EQ(q.getString("d"), "default.place");
}

}  // namespace
}  // namespace lumara
