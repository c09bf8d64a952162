// Small inputs for the program: a folder and the same hierarchy as an XML
// document, with files of several kinds and sizes, and the file type table
// that puts them into different categories.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lumara::testing_support {

using Files = std::vector<std::pair<std::string, std::string>>;

// (path inside the folder, size in bytes) of every file of the sample.
inline const std::vector<std::pair<std::string, int>>& sample_entries() {
    static const std::vector<std::pair<std::string, int>> entries = {
        {"docs/guide.txt", 30000}, {"docs/notes.txt", 9000},  {"docs/todo.md", 4000},
        {"src/main.c", 42000},     {"src/util.c", 16000},     {"src/util.h", 6000},
        {"src/io/read.c", 21000},  {"src/io/write.c", 12000}, {"img/logo.png", 50000},
        {"img/photo.jpg", 64000},  {"img/icon.png", 8000},    {"readme", 3000},
    };
    return entries;
}

// The file type table of the working folder: four categories besides
// folders and unknown names.
inline std::pair<std::string, std::string> sample_file_types() {
    return {"file_types.txt", "txt 3 md 3\nc 4\nh 5\npng 6 jpg 7\n"};
}

// The sample as a folder `dir` (relative to the working folder).
inline Files sample_folder(const std::string& dir) {
    Files files;
    for (const auto& [path, size] : sample_entries())
        files.emplace_back(dir + "/" + path, std::string(static_cast<size_t>(size), 'x'));
    return files;
}

// The sample as an XML document: elements named after the folders and
// files, with "name" and "size" attributes.
inline std::string sample_xml() {
    return "<dir name='sample/'>\n"
           " <dir name='docs/'>\n"
           "  <file name='guide.txt' size='30000'/><file name='notes.txt' size='9000'/>\n"
           "  <file name='todo.md' size='4000'/>\n"
           " </dir>\n"
           " <dir name='src/'>\n"
           "  <file name='main.c' size='42000'/><file name='util.c' size='16000'/>\n"
           "  <file name='util.h' size='6000'/>\n"
           "  <dir name='io/'><file name='read.c' size='21000'/>"
           "<file name='write.c' size='12000'/></dir>\n"
           " </dir>\n"
           " <dir name='img/'>\n"
           "  <file name='logo.png' size='50000'/><file name='photo.jpg' size='64000'/>\n"
           "  <file name='icon.png' size='8000'/>\n"
           " </dir>\n"
           " <file name='readme' size='3000'/>\n"
           "</dir>\n";
}

}  // namespace lumara::testing_support
