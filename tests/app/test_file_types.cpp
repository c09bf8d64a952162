#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "app/file_types.h"
#include "tests/support/fixtures.h"

namespace lumara {
namespace {

using testing_support::TempDir;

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
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    }
}

TEST(FileTypeTable, BinaryGarbageAndMissingFile) {
    std::string garbage("gz 1 ");
    for (int i = 0; i < 5000; ++i) garbage += static_cast<char>((i * 7919) % 256);
    std::string err;
    file_type_table types = table_from(garbage, &err);
    EXPECT_EQ(*types.find("gz"), 1);
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;

    TempDir dir;
    file_type_table none;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(none.load(dir / "file_types.txt"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(none.size(), 0u);
}

// A root "top/" with the given file names as its children.
tree* tree_of(const std::vector<std::string>& names) {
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
    name->undefine(3);

    ASSERT_TRUE(apply_file_types(*t, path));
    auto* type = t->find_column_of<float>("type");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->get_property(meta::type), meta::categorical);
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
    EXPECT_EQ(t.column_count(), 5u);

    tree* numbers = new tree();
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

}  // namespace
}  // namespace lumara
