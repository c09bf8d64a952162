/*
 * Tests the two ways a file name becomes a number in a tree's "type" column: a file_types.txt
 * table of name and number pairs, and the glob patterns of a MIME database. The first half covers
 * parsing the table, classifying names with it and writing the results into a tree; the second
 * covers pattern matching, the mapping from media types to categories, and which source is used
 * when several exist. Most tests build small files in a TempDir, load them and compare the results
 * with hand-worked values. The environment, the working directory and captured stderr belong to
 * the whole process, so tests that change them put them back before the next test runs.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/entry.h"
#include "app/file_types.h"
#include "drawing/ColorRamp.h"
#include "tests/support/fixtures.h"

namespace lumara {
namespace {

using testing_support::TempDir;

// Goes through a real file because load takes a path. Passing null for err is itself a check: the
// load must then print nothing. Damaged content still has to make load return true, so tests of
// bad input look at the captured message and the pairs kept, not at the return value.
file_type_table table_from(const std::string& content, std::string* err = nullptr) {
    TempDir dir;
    file_type_table types;
    testing::internal::CaptureStderr();
    bool opened = types.load(dir.write("file_types.txt", content));
    std::string captured = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(opened);
    if (err)
        *err = captured;
    else
        EXPECT_EQ(captured, "");
    return types;
}

TEST(FileTypeTable, Classify) {
    file_type_table types = table_from(
        "gz 1 tar 7\n"
        "Makefile 4\n"
        "txt 3 tgz 1\n"
        "d 2 dir 2 wrap 1\n"
        "zero 0 neg -3");
    struct Case {
        const char* name;
        int expected;
    };
    // The last suffix decides, and the value 1 acts as a wrapper that lets the suffix before it
    // decide instead. For "x.tar.gz", gz gives 1, so tar is looked up and gives 7; for "x.zip.gz",
    // zip is unknown and the 1 stands. Only one wrapper is opened: "x.tar.gz.gz" stays 1, since
    // the inner gz is also 1 and tar is not reached. An inner entry of 0 counts as found, so
    // "x.zero.gz" gives 0. A trailing slash gives 2 whatever precedes it, lookups respect case,
    // and a name without a dot is looked up whole.
    const Case cases[] = {
        {"x.tar.gz", 7},
        {"x.gz", 1},
        {"x.zip.gz", 1},
        {"Makefile", 4},
        {"notes.TXT", 0},
        {"notes.txt", 3},
        {"src/", 2},
        {"x.tar/", 2},
        {"x.", 0},
        {"a.tgz.gz", 1},
        {"", 0},
        {"unknown", 0},
        {".gz", 1},
        {"gz", 1},
        {"a..gz", 1},
        {"x.d", 2},
        {"x.dir.gz", 2},
        {"a.txt.tar.gz", 7},
        {"x.zero.gz", 0},
        {"x.neg", -3},
        {"x.wrap.wrap", 1},
        {"x.gz.txt", 3},
        {"x.tar.gz.gz", 1},
        {"x.tar.tgz.gz", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(types.classify(c.name), c.expected) << c.name;
}

TEST(FileTypeTable, PairsIgnoreLineBreaksAndLaterPairsWin) {
    // The tokens pair up as a 5, b 6, c 7, a 8 and d 0, whatever whitespace separates them. The
    // second a replaces the first, which leaves four entries, and the numbers may carry a sign.
    file_type_table types = table_from("\n  a\n\n 5 b\t6\r\nc 7 a +8 d -0\n");
    EXPECT_EQ(types.size(), 4u);
    EXPECT_EQ(*types.find("a"), 8);
    EXPECT_EQ(*types.find("b"), 6);
    EXPECT_EQ(*types.find("c"), 7);
    EXPECT_EQ(*types.find("d"), 0);
}

TEST(FileTypeTable, GarbageStopsReadingWithAMessage) {
    struct Case {
        const char* content;
        size_t pairs_kept;
        const char* named;  // in the message
    };
    // The pairs before the bad token stay, and nothing after it is read: "zip 5" is never added. A
    // number must use up its whole token and fit the value's range, so "7x", "1.5" and
    // "99999999999" are all refused. In "7 gz" the 7 is taken as a name, which makes gz the bad
    // number.
    const Case cases[] = {
        {"gz 1\ntar seven\nzip 5\n", 1, ":2: reading stopped at \"seven\""},
        {"gz 1 tar 7x zip 5", 1, "\"7x\""},
        {"gz 1 tar 99999999999 zip 5", 1, "\"99999999999\""},
        {"gz 1 tar 1.5", 1, "\"1.5\""},
        {"gz 1 tar +-2", 1, "\"+-2\""},
        {"gz 1 txt 3 tar", 2, "\"tar\""},  // an incomplete last pair adds nothing
        {"7 gz", 0, "\"gz\""},
    };
    for (const Case& c : cases) {
        std::string err;
        file_type_table types = table_from(c.content, &err);
        EXPECT_EQ(types.size(), c.pairs_kept) << c.content;
        EXPECT_NE(err.find("file_types.txt"), std::string::npos) << err;
        EXPECT_NE(err.find(c.named), std::string::npos) << err;
        // The first newline being the last character means that the message holds exactly one
        // newline, at its end.
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    }
}

TEST(FileTypeTable, BinaryGarbageAndMissingFile) {
    std::string garbage("gz 1 ");
    // The factor is odd, so any 256 consecutive steps yield each byte value once. The garbage
    // therefore contains NUL bytes, line breaks and bytes above 127, and the message that quotes
    // it must still fit on one line.
    for (int i = 0; i < 5000; ++i) garbage += static_cast<char>((i * 7919) % 256);
    std::string err;
    file_type_table types = table_from(garbage, &err);
    EXPECT_EQ(*types.find("gz"), 1);
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;

    TempDir dir;
    file_type_table none;
    testing::internal::CaptureStderr();
    // A missing file is reported by the return value alone. Callers can then go on to another
    // source without anything appearing on stderr.
    EXPECT_FALSE(none.load(dir / "file_types.txt"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(none.size(), 0u);
}

// A root "top/" with the given file names as its children.
tree* tree_of(const std::vector<std::string>& names) {
    // The root is row 0, which exists as soon as the tree does, so the children take rows 1, 2 and
    // so on in the order of names. The row numbers in the tests below rely on this.
    tree* t = new tree();
    auto* name = new column_of<std::string>("name");
    t->add_column(name);
    name->set(0) = "top/";
    for (const std::string& n : names) name->set(t->add_node(0)) = n;
    return t;
}

TEST(ApplyFileTypes, FillsTheTypeColumn) {
    TempDir dir;
    std::string path = dir.write("types", "gz 1 tar 7 Makefile 4 txt 3 tgz 1");
    tree* t = tree_of({"x.tar.gz", "x.gz", "x.zip.gz", "Makefile", "notes.TXT", "src/", "x.",
                       "a.tgz.gz", "notes.txt"});
    auto* name = t->find_column_of<std::string>("name");
    // Row 3 is "x.zip.gz", because the root takes row 0. An undefined name must get type 0, and
    // the loop below also expects the name itself to be defined afterwards.
    name->undefine(3);

    ASSERT_TRUE(apply_file_types(*t, path));
    auto* type = t->find_column_of<float>("type");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->get_property(meta::type), meta::categorical);
    // Column values are the table's numbers less one, with unknown names and the wrapper value 1
    // both ending at 0. So "x.tar.gz" goes from 7 to 6, Makefile from 4 to 3, "notes.txt" from 3
    // to 2, and directories, the root among them, from 2 to 1.
    const std::vector<float> expected = {1, 6, 0, 0, 3, 0, 1, 0, 0, 2};
    ASSERT_EQ(type->size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((*type)[i], expected[i]) << name->values[i];
        EXPECT_TRUE(type->is_defined(i));
        EXPECT_TRUE(name->is_defined(i));
    }
    EXPECT_EQ(type->get_min(), 0.0f);
    EXPECT_EQ(type->get_max(), 6.0f);
}

TEST(ApplyFileTypes, ReusesATypeColumnAndKeepsItsMetadata) {
    TempDir dir;
    std::string path = dir.write("types", "txt 3");
    tree* t = tree_of({"a.txt", "b"});
    auto* type = new column_of<float>("type", 10, 0.0f);
    t->add_column(type);
    // A stale value on the row of "b", which the table doesn't know. It has to be overwritten with
    // 0, and the maximum of 99 cached from it must be dropped, or get_max below would not return
    // 2.
    type->set(2) = 99;
    type->add_property(meta::type, meta::ordinal);
    (void)type->get_max();  // fill the range cache

    ASSERT_TRUE(apply_file_types(*t, path));
    EXPECT_EQ(t->find_column_of<float>("type"), type);
    EXPECT_EQ(t->column_count(), 6u);  // four links, "name", "type"
    EXPECT_EQ(type->get_property(meta::type), meta::ordinal);
    EXPECT_EQ((*type)[1], 2.0f);
    EXPECT_EQ((*type)[2], 0.0f);
    EXPECT_EQ(type->get_max(), 2.0f);
}

TEST(ApplyFileTypes, ReplacesATypeColumnThatHoldsNoNumbers) {
    TempDir dir;
    std::string path = dir.write("types", "txt 3");
    tree* t = tree_of({"a.txt"});
    // A string column can't hold the results, so it has to give way to a float column of the same
    // name. The count of 6 below shows that it was replaced and not merely joined by a second one.
    t->add_column(new column_of<std::string>("type"));

    ASSERT_TRUE(apply_file_types(*t, path));
    auto* type = t->find_column_of<float>("type");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(t->column_count(), 6u);
    EXPECT_EQ((*type)[1], 2.0f);
}

TEST(ApplyFileTypes, WithoutNameColumnNothingChanges) {
    TempDir dir;
    std::string path = dir.write("types", "txt 3");
    tree t;
    t.add_column(new column_of<float>("size"));
    t.add_node(0);
    EXPECT_FALSE(apply_file_types(t, path));
    EXPECT_EQ(t.find_column("type"), nullptr);
    // Four links and "size": a failed call must not leave a new column behind.
    EXPECT_EQ(t.column_count(), 5u);

    tree* numbers = new tree();
    // A "name" column of numbers counts as no name column at all, so the call fails just as it
    // does without one.
    numbers->add_column(new column_of<float>("name"));
    EXPECT_FALSE(apply_file_types(*numbers, path));
    EXPECT_EQ(numbers->find_column("type"), nullptr);
}

TEST(ApplyFileTypes, ReadsFileTypesTxtFromTheCurrentDirectory) {
    char buf[PATH_MAX];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    const std::string old_cwd = buf;
    TempDir with_table, without_table;
    with_table.write("file_types.txt", "txt 3\n");

    tree* t = tree_of({"a.txt", "b/"});
    ASSERT_EQ(chdir(with_table.path().c_str()), 0);
    bool applied = apply_file_types(*t);
    // The old directory is restored before the result is asserted. A failing ASSERT returns from
    // the test at once and would otherwise leave the process in the temporary directory for the
    // tests that follow.
    ASSERT_EQ(chdir(old_cwd.c_str()), 0);
    ASSERT_TRUE(applied);
    auto* type = t->find_column_of<float>("type");
    EXPECT_EQ((*type)[1], 2.0f);
    EXPECT_EQ((*type)[2], 1.0f);

    // No table at all: only the directories stand out, and nothing is said.
    tree* u = tree_of({"a.txt", "b/"});
    testing::internal::CaptureStderr();
    ASSERT_EQ(chdir(without_table.path().c_str()), 0);
    applied = apply_file_types(*u);
    ASSERT_EQ(chdir(old_cwd.c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(applied);
    type = u->find_column_of<float>("type");
    EXPECT_EQ((*type)[0], 1.0f);
    EXPECT_EQ((*type)[1], 0.0f);
    EXPECT_EQ((*type)[2], 1.0f);
}

// ---- categories from the MIME database ---------------------------------------

// Sets (or, with null, unsets) an environment variable for the scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied into a string because setenv or unsetenv may invalidate the
        // pointer that getenv returned. had_ tells a variable that was set to an empty string from
        // one that was not set, so that the destructor can restore either state. Nested scopes for
        // one variable unwind correctly, since destructors run in reverse order.
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

  private:
    std::string name_, old_;
    bool had_ = false;
};

// Runs f in `dir` as the working directory.
template <class F>
void in_directory(const std::string& dir, F f) {
    // The ASSERT macros return from the enclosing function, which is why this one returns void. A
    // fatal failure inside the lambda f leaves only the lambda, so the change back to the old
    // directory still takes place.
    char buf[PATH_MAX];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    f();
    ASSERT_EQ(chdir(buf), 0);
}

// Each line reads weight:type:pattern, with optional flags after a further colon. Eleven patterns
// are kept: py, png, gz, tar.gz, c, C, makefile, the two so forms, MP3 and txt. The lighter second
// "*.py", the forms left alone and the damaged lines add nothing. Unknown flags and a carriage
// return don't spoil the MP3 line, and the last line needs no newline.
const char* const glob_fixture =
    "# This file was automatically generated\n"
    "\n"
    "60:text/x-python:*.py\n"
    "50:text/x-other:*.py\n"  // lighter: python stays
    "50:image/png:*.png\n"
    "50:application/gzip:*.gz\n"
    "50:application/x-compressed-tar:*.tar.gz\n"
    "50:text/x-csrc:*.c:cs\n"
    "50:text/x-c++src:*.C:cs\n"
    "50:text/x-makefile:makefile\n"
    "50:application/x-sharedlib:*.so.[0-9]*\n"
    "50:application/x-sharedlib:*.so\n"
    "50:text/x-readme:readme*\n"  // forms left alone
    "50:text/troff:*.[1-9]\n"
    "50:text/x-backup:*~\n"
    "heavy:image/x-bad:*.bad\n"  // damaged lines
    "50:image/x-bad\n"
    "50::*.nop\n"
    "50:image/x-bad:\n"
    "50:audio/mpeg:*.MP3:weird,flags\r\n"
    "40:text/plain:*.txt";

TEST(MimeGlobs, PatternsOfTheGlobFile) {
    mime_globs globs;
    globs.load_text(glob_fixture);
    struct Case {
        const char* name;
        const char* type;  // "" when nothing matches
    };
    // The longest matching suffix wins, so "x.tar.gz" is a compressed tar while "x.tar.gz.gz"
    // falls back to "*.gz". A suffix pattern needs its dot: "png" matches nothing, unlike in the
    // table above, where a bare "gz" is found. The numbered so form needs a digit straight after
    // ".so.", which rules out "x.so.x".
    const Case cases[] = {
        {"a.png", "image/png"},
        {"A.PNG", "image/png"},  // patterns ignore case ...
        {"m.c", "text/x-csrc"},
        {"m.C", "text/x-c++src"},  // ... unless flagged "cs"
        {"x.tar.gz", "application/x-compressed-tar"},
        {"X.Tar.GZ", "application/x-compressed-tar"},
        {"backup.2024.tar.gz", "application/x-compressed-tar"},
        {"x.gz", "application/gzip"},
        {"x.tar.gz.gz", "application/gzip"},
        {"run.py", "text/x-python"},
        {"Makefile", "text/x-makefile"},
        {"libz.so.1.2.13", "application/x-sharedlib"},
        {"libz.so.1", "application/x-sharedlib"},
        {"libz.so", "application/x-sharedlib"},
        {"song.mp3", "audio/mpeg"},
        {"notes.txt", "text/plain"},
        {".png", "image/png"},
        {"png", ""},
        {"readme", ""},
        {"ls.1", ""},
        {"x.so.x", ""},
        {"so.1", ""},
        {"a.txt~", ""},
        {"a.", ""},
        {"a.bad", ""},
        {"a.nop", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(globs.media_type(c.name), c.type) << c.name;
    EXPECT_EQ(globs.size(), 11u);
}

// Names classified one after another in the same working room, which
// keeps the last name's part from its first dot: each gets what it gets
// alone, whether the name before shared that part or not.
TEST(MimeGlobs, NamesOneAfterAnotherInTheSameWorkingRoom) {
    mime_globs globs;
    globs.load_text(glob_fixture);
    globs.load_text("50:text/x-am:makefile.am\n");
    // Neighbours are chosen to tempt a remembered result into being reused wrongly. "x.tar.gz" and
    // "y.tar.gz" share the part from the first dot, "a.c" and "b.C" differ there only in case, and
    // "Makefile.am" matches as a whole name while "other.am", with the same ending, must not
    // inherit its type.
    const char* names[] = {"x.tar.gz",    "y.tar.gz", "x.gz",  "Makefile.am", "other.am",
                           "makefile.am", "a.c",      "b.C",   "B.C",         "libz.so.1",
                           "libq.so.1",   "libq.so",  "a.",    "b.",          "png",
                           "x.png",       "y.PNG",    "z.PNG", "q.tar.gz",    ".gz"};
    EXPECT_EQ(globs.media_type("Makefile.am"), "text/x-am");
    name_scratch shared;
    for (int pass = 0; pass < 2; ++pass)
        for (size_t k = 0; k < std::size(names); ++k) {
            // The second pass walks the list backwards, so each name also follows its other
            // neighbour. Asking twice in a row covers a name that comes straight after itself.
            const char* name = names[pass ? std::size(names) - 1 - k : k];
            for (int again = 0; again < 2; ++again)
                EXPECT_EQ(globs.media_type(name, shared), globs.media_type(name)) << name;
        }
}

TEST(MimeGlobs, EarlierFilesWinAndMayClearATypesPatterns) {
    mime_globs globs;
    // Weights compare only within one file: the 60 of the second file doesn't beat the 50 already
    // loaded for "*.py". The __NOGLOBS__ entry shuts out later patterns of its own type, both
    // "*.mine" and "*.mi", while "*.png" from the same later file is still taken.
    globs.load_text("50:text/x-mine:*.py\n50:image/x-mine:__NOGLOBS__\n");
    globs.load_text(
        "60:text/x-python:*.py\n50:image/x-mine:*.mine\n50:image/png:*.png\n"
        "50:image/x-mine:*.mi\n");
    EXPECT_EQ(globs.media_type("a.py"), "text/x-mine");
    EXPECT_EQ(globs.media_type("a.mine"), "");
    EXPECT_EQ(globs.media_type("a.mi"), "");
    EXPECT_EQ(globs.media_type("a.png"), "image/png");
}

TEST(MimeGlobs, MediaTypesFallIntoCategories) {
    namespace fc = file_category;
    struct Case {
        const char* type;
        int category;
    };
    // The part before the slash settles image, audio, video and font, but text and application
    // types need a closer look. "text/plain" is a document while "text/x-csrc" is source, and
    // "application/x-font-type1" is a font despite its prefix. Unknown, malformed and empty types
    // all end as other.
    const Case cases[] = {
        {"image/png", fc::image},
        {"image/svg+xml", fc::image},
        {"audio/mpeg", fc::audio},
        {"video/mp4", fc::video},
        {"font/ttf", fc::font},
        {"application/x-font-type1", fc::font},
        {"application/zip", fc::archive},
        {"application/gzip", fc::archive},
        {"application/x-compressed-tar", fc::archive},
        {"application/x-zstd-compressed-tar", fc::archive},
        {"application/vnd.debian.binary-package", fc::archive},
        {"application/pdf", fc::document},
        {"application/vnd.oasis.opendocument.text", fc::document},
        {"application/json", fc::document},
        {"text/plain", fc::document},
        {"text/html", fc::document},
        {"message/rfc822", fc::document},
        {"text/x-csrc", fc::source},
        {"text/x-c++hdr", fc::source},
        {"text/x-python3", fc::source},
        {"application/x-shellscript", fc::source},
        {"application/javascript", fc::source},
        {"application/x-sharedlib", fc::program},
        {"application/x-executable", fc::program},
        {"application/x-archive", fc::program},  // static libraries
        {"model/stl", fc::other},
        {"application/x-trash", fc::other},
        {"nonsense", fc::other},
        {"", fc::other},
    };
    for (const Case& c : cases) EXPECT_EQ(category_of_media_type(c.type), c.category) << c.type;

    // Every category is named, in the order of its value.
    std::vector<std::string> names;
    // The condition is <= so that an empty entry after a trailing newline would be counted too and
    // make the size check below fail. At the last name, end is the string's size and start becomes
    // one more, which ends the loop.
    for (size_t start = 0; start <= fc::names().size();) {
        size_t end = fc::names().find('\n', start);
        if (end == std::string::npos) end = fc::names().size();
        names.push_back(fc::names().substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(names.size(), static_cast<size_t>(fc::count));
    EXPECT_EQ(names[fc::other], "other");
    EXPECT_EQ(names[fc::folder], "folder");
    EXPECT_EQ(names[fc::image], "image");
    EXPECT_EQ(names[fc::font], "font");

    mime_globs globs;
    globs.load_text(glob_fixture);
    EXPECT_EQ(globs.category("src/"), fc::folder);
    // The trailing slash is tested before the patterns, so a folder called "x.png" is not an
    // image.
    EXPECT_EQ(globs.category("x.png/"), fc::folder);
    EXPECT_EQ(globs.category("unknown"), fc::other);
    EXPECT_EQ(globs.category(""), fc::other);
    EXPECT_EQ(globs.category("a.tar.gz"), fc::archive);
}

// The database this machine has (the shared-mime-info package).
TEST(MimeGlobs, InstalledDatabase) {
    // With both variables unset, the search uses the default data folders and not whatever the
    // calling shell has set.
    ScopedEnv home("XDG_DATA_HOME", nullptr), dirs("XDG_DATA_DIRS", nullptr);
    mime_globs globs;
    const std::vector<std::string> read = globs.load_system();
    ASSERT_FALSE(read.empty()) << "no mime/globs2 under /usr/local/share or /usr/share";
    namespace fc = file_category;
    EXPECT_EQ(globs.category("photo.png"), fc::image);
    EXPECT_EQ(globs.category("song.mp3"), fc::audio);
    EXPECT_EQ(globs.category("main.c"), fc::source);
    EXPECT_EQ(globs.category("backup.tar.gz"), fc::archive);
    EXPECT_EQ(globs.category("paper.pdf"), fc::document);
    EXPECT_EQ(globs.category("libc.so.6"), fc::program);
    EXPECT_EQ(globs.category("clip.mp4"), fc::video);
    EXPECT_EQ(globs.category("DejaVuSans.ttf"), fc::font);
}

TEST(MimeGlobs, DataFoldersInOrder) {
    TempDir d;
    d.write("home/mime/globs2", "50:text/x-home:*.x\n");
    d.write("one/mime/globs2", "50:text/x-one:*.x\n50:text/x-one:*.y\n");
    d.write("two/mime/globs2", "50:text/x-two:*.y\n50:text/x-two:*.z\n");
    // The relative entry, the folder without a database and the empty entry are passed over, the
    // slash after "one" must not end up doubled in the reported path, and the repeated "one" is
    // read only once. Three files remain, with the one under XDG_DATA_HOME first.
    const std::string dirs =
        "relative:" + (d / "none") + ":" + (d / "one") + "/:" + (d / "two") + "::" + (d / "one");
    ScopedEnv home("XDG_DATA_HOME", (d / "home").c_str()), data("XDG_DATA_DIRS", dirs.c_str());
    mime_globs globs;
    EXPECT_EQ(globs.load_system(),
              (std::vector<std::string>{d / "home/mime/globs2", d / "one/mime/globs2",
                                        d / "two/mime/globs2"}));
    EXPECT_EQ(globs.media_type("a.x"), "text/x-home");
    EXPECT_EQ(globs.media_type("a.y"), "text/x-one");
    EXPECT_EQ(globs.media_type("a.z"), "text/x-two");
}

// Where the categories come from: the working directory's table, the user's
// configuration folder's, the database, or nothing.
TEST(FileCategories, TableFirstThenTheDatabase) {
    TempDir work, config, data, empty;
    config.write("lumara/file_types.txt", "png 9\n");
    data.write("mime/globs2", "50:image/png:*.png\n");
    ScopedEnv home("HOME", empty.path().c_str()), xdg_config("XDG_CONFIG_HOME", nullptr),
        xdg_home("XDG_DATA_HOME", nullptr), xdg_dirs("XDG_DATA_DIRS", data.path().c_str());
    name_scratch scratch;
    // Searches again on each call, so the result reflects the environment and working directory of
    // that moment.
    auto found = [&] {
        file_categories c = file_categories::find();
        return std::make_pair(c, c.value("a.png", scratch));
    };

    // The database: named categories.
    auto [db, db_png] = found();
    EXPECT_TRUE(db.named());
    EXPECT_EQ(db_png, static_cast<float>(file_category::image));
    EXPECT_EQ(db.value("d/", scratch), 1.0f);
    EXPECT_EQ(db.sources(), std::vector<std::string>{data / "mime/globs2"});

    // The table under XDG_CONFIG_HOME; then ~/.config when it is unset.
    {
        ScopedEnv set("XDG_CONFIG_HOME", config.path().c_str());
        auto [table, png] = found();
        EXPECT_FALSE(table.named());
        // Table values are shifted down by one here as well: png 9 becomes 8. In the same way 4
        // becomes 3 and 6 becomes 5 below, so each result shows which of the three tables was
        // read.
        EXPECT_EQ(png, 8.0f);
        EXPECT_EQ(table.value("d/", scratch), 1.0f);
        EXPECT_EQ(table.value("a.txt", scratch), 0.0f);
    }
    {
        ScopedEnv at_home("HOME", empty.path().c_str());
        empty.write(".config/lumara/file_types.txt", "png 4\n");
        EXPECT_EQ(found().second, 3.0f);
    }

    // The working directory's table before both.
    work.write("file_types.txt", "png 6\n");
    in_directory(work.path(), [&] {
        ScopedEnv set("XDG_CONFIG_HOME", config.path().c_str());
        EXPECT_EQ(found().second, 5.0f);
    });
}

TEST(FileCategories, NoTableAndNoDatabase) {
    TempDir nothing;
    ScopedEnv home("HOME", nothing.path().c_str()), xdg_config("XDG_CONFIG_HOME", nullptr),
        xdg_home("XDG_DATA_HOME", nullptr), xdg_dirs("XDG_DATA_DIRS", nothing.path().c_str());
    std::string err;
    file_categories c;
    in_directory(nothing.path(), [&] {
        testing::internal::CaptureStderr();
        c = file_categories::find();
        err = testing::internal::GetCapturedStderr();
    });
    // Having no source still counts as named categories: files become other and folders stay
    // folders, so the tree remains usable after the one-line warning.
    EXPECT_TRUE(c.named());
    EXPECT_TRUE(c.sources().empty());
    EXPECT_NE(err.find("no MIME database"), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    name_scratch scratch;
    EXPECT_EQ(c.value("a.png", scratch), 0.0f);
    EXPECT_EQ(c.value("d/", scratch), 1.0f);
}

// Categories found before a load (to classify names while reading) hold
// back what finding them has to say, and the preparation says it: a damaged
// table's complaint, or the lack of any table and database, comes out when
// the tree is prepared, as it does when they are found then.
TEST(FileCategories, ComplaintsHeldUntilThePreparation) {
    TempDir nothing, damaged;
    damaged.write("file_types.txt", "png 6\ntxt seven\n");
    ScopedEnv home("HOME", nothing.path().c_str()), xdg_config("XDG_CONFIG_HOME", nullptr),
        xdg_home("XDG_DATA_HOME", nullptr), xdg_dirs("XDG_DATA_DIRS", nothing.path().c_str());
    for (const TempDir* dir : {&nothing, &damaged}) {
        in_directory(dir->path(), [&] {
            testing::internal::CaptureStderr();
            // Run only for what it prints, which becomes the reference text. It must run in the
            // same directory as the held-back search below, or the two complaints would differ.
            file_categories::find();
            const std::string said = testing::internal::GetCapturedStderr();
            ASSERT_FALSE(said.empty());

            tree* t = tree_of({"a.png", "b/"});
            auto* size = new column_of<float>("size");
            t->add_column(size);
            size->set(1) = size->set(2) = 1;
            testing::internal::CaptureStderr();
            // The search happens in this constructor, which has to stay silent and keep the text
            // in complaint(). prepare_tree then prints it, and the values show that the damaged
            // table is still used up to its bad token: png 6 gives 5, while without any table
            // "a.png" gives 0.
            types_while_loading types(*t);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(types.complaint(), said);
            prepared_tree p;
            testing::internal::CaptureStderr();
            EXPECT_TRUE(prepare_tree(*t, "root", p, types));
            EXPECT_EQ(testing::internal::GetCapturedStderr(), said);
            EXPECT_EQ((*t->find_column_of<float>("type"))[1], dir == &damaged ? 5.0f : 0.0f);
        });
    }
}

// Through the categorical ramp the window starts with, over any colour range
// the data can give (from "other" or "folder" up to any category), the
// categories and the folders' borders get colours far apart. The ramp
// texture is sampled linearly between texel centres, clamped at both ends.
TEST(FileCategories, ColoursStayApartThroughTheRamp) {
    const Ramp& ramp = rampFor(1);
    const double n = static_cast<double>(ramp.size());
    ASSERT_EQ(ramp.size(), 8u);  // a power of two: no texels repeat the last colour
    auto colour = [&](double s) {
        // Texel centres lie half a texel in, hence the 0.5. With eight texels, s = 0 clamps to the
        // first texel, s = 1 to the last, and s = 0.5 gives p = 3.5, an even mix of texels 3 and
        // 4.
        const double p = std::clamp(s * n - 0.5, 0.0, n - 1);
        const size_t i = static_cast<size_t>(p), j = std::min(i + 1, ramp.size() - 1);
        std::array<double, 3> c;
        for (unsigned k = 0; k < 3; ++k)
            c[k] = rampChannel(ramp[i], k) * (1 - (p - i)) + rampChannel(ramp[j], k) * (p - i);
        return c;
    };
    // lo and hi are the smallest and largest category present, and a category's place on the ramp
    // is (value - lo) / (hi - lo). With lo = 1 and hi = 3, category 2 sits at 0.5. Since b starts
    // above a, each pair is compared once.
    for (int lo : {file_category::other, file_category::folder})
        for (int hi = lo + 2; hi < file_category::count; ++hi)
            for (int a = 0; a <= hi; ++a)
                for (int b = std::max(a + 1, lo); b <= hi; ++b) {
                    if (a < lo && a != file_category::folder) continue;
                    const auto ca = colour(static_cast<double>(a - lo) / (hi - lo));
                    const auto cb = colour(static_cast<double>(b - lo) / (hi - lo));
                    const double d = std::hypot(ca[0] - cb[0], ca[1] - cb[1], ca[2] - cb[2]);
                    EXPECT_GT(d, 60)
                        << "categories " << a << " and " << b << " over " << lo << ".." << hi;
                }
}

// A million names sorted into categories by hashing their suffixes.
TEST(FileCategories, AMillionNamesQuickly) {
    mime_globs globs;
    globs.load_text(glob_fixture);
    auto* names = new column_of<std::string>("name", 10, std::string());
    const char* kinds[] = {".png", ".tar.gz", ".so.1", ".c", "", ".unknown.ext", "/"};
    const size_t n = 1000000;
    for (size_t i = 0; i < n; ++i) names->set(i) = "file" + std::to_string(i) + kinds[i % 7];
    auto* type = new column_of<float>("type", 10, 0.0f);
    // The clock starts after the names are built, so only the classification is timed.
    const auto start = std::chrono::steady_clock::now();
    classify_names(*names, *type, file_categories::of_globs(globs, {}));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // About a tenth of a second here; a scan over the patterns per name
    // would take minutes.
    EXPECT_LT(seconds, 2.0);
    const float expected[] = {file_category::image,  file_category::archive, file_category::program,
                              file_category::source, file_category::other,   file_category::other,
                              file_category::folder};
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ((*type)[i], expected[i]) << (*names)[i];
    // The last row shows that the work reached the end of the column: 999999 is a multiple of 7,
    // so that name ends in ".png" and must be an image.
    EXPECT_EQ((*type)[n - 1], expected[(n - 1) % 7]);
}

}  // namespace
}  // namespace lumara
