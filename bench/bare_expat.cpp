// The least an XML load can do: read the file in 64 KiB pieces and parse it
// with expat, with empty handlers, as a floor to compare the program's
// whole-process load with.
#include <expat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace {
unsigned long elements = 0;
void XMLCALL on_start(void*, const XML_Char*, const XML_Char**) {
    ++elements;
}
void XMLCALL on_end(void*, const XML_Char*) {}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const int fd = open(argv[1], O_RDONLY);
    if (fd < 0) return 1;
    XML_Parser p = XML_ParserCreate(nullptr);
    XML_SetElementHandler(p, on_start, on_end);
    std::vector<char> buffer(64 << 10);
    for (;;) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0) return 1;
        if (XML_Parse(p, buffer.data(), static_cast<int>(n), n == 0) == XML_STATUS_ERROR) return 1;
        if (n == 0) break;
    }
    XML_ParserFree(p);
    close(fd);
    std::printf("%lu elements\n", elements);
    return 0;
}
