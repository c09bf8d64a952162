// Colours: four bytes, red, green, blue, alpha, handed to OpenGL as they
// are, and the program's named colours.
#pragma once

namespace lumara {

// A colour as four bytes: red, green, blue, alpha.
struct Color {
    unsigned char r = 0;
    unsigned char g = 0;
    unsigned char b = 0;
    unsigned char a = 0;

    friend constexpr bool operator==(const Color&, const Color&) = default;

    // The named colours of the program.
    static const Color transparent;
    static const Color white;
    static const Color black;
    static const Color red;
    static const Color green;
    static const Color blue;
    static const Color cyan;
    static const Color magenta;
    static const Color yellow;
    static const Color grey;
};

inline constexpr Color Color::transparent{0, 0, 0, 0};
inline constexpr Color Color::white{255, 255, 255, 255};
inline constexpr Color Color::black{0, 0, 0, 255};
inline constexpr Color Color::red{255, 0, 0, 255};
inline constexpr Color Color::green{0, 255, 0, 255};
inline constexpr Color Color::blue{0, 0, 255, 255};
inline constexpr Color Color::cyan{0, 255, 255, 255};
inline constexpr Color Color::magenta{255, 0, 255, 255};
inline constexpr Color Color::yellow{255, 255, 0, 255};
inline constexpr Color Color::grey{128, 128, 128, 255};

}  // namespace lumara
