// Colour ramps: the fixed lists of colours that colour values are mapped onto.
//
// A ramp colour is 32 bits holding the bytes red, green, blue, alpha in that
// memory order, which is what glTexImage1D reads for GL_RGBA with
// GL_UNSIGNED_BYTE.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace lumara {

using RampColor = std::uint32_t;
using Ramp = std::vector<RampColor>;

constexpr unsigned rampCount = 4;

inline RampColor rampColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    const std::uint8_t bytes[4] = {r, g, b, a};
    RampColor c;
    std::memcpy(&c, bytes, sizeof c);
    return c;
}

// One channel of a ramp colour: 0 red, 1 green, 2 blue, 3 alpha.
inline std::uint8_t rampChannel(RampColor c, unsigned channel) {
    std::uint8_t bytes[4];
    std::memcpy(bytes, &c, sizeof bytes);
    return bytes[channel & 3];
}

// Ramp `index`: 0 and 1 categorical (eight colours), 2 and 3 sequential (two
// end colours); an index above 3 gives ramp 2. Each ramp is built on its first
// request and never changes; callers copy it.
const Ramp& rampFor(unsigned index);

// The menu label ("Categorical1", ...) and the name in record files
// ("categorical1", ...) of ramp `index` (above 3: those of ramp 2).
const char* rampLabel(unsigned index);
const char* rampName(unsigned index);

}  // namespace lumara
