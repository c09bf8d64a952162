// The PNG loader on any bytes: a picture or null, never more memory than
// its budget.
#include <gc/gc.h>

#include <cstdlib>

#include "images/Image.h"
#include "images/ImagePNG.h"
#include "tests/fuzz/fuzz_support.h"

LUMARA_FUZZ_INIT

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lumara::fuzzing::MemoryFile file(data, size);
    lumara::Image* image = lumara::Image::load(file.path().c_str());
    if (image) {
        if (image->getWidth() <= 0 || image->getHeight() <= 0 ||
            static_cast<size_t>(image->getWidth()) * image->getHeight() >
                lumara::ImagePNG::max_pixels)
            std::abort();
        delete image;
    }
    return 0;
}
