#pragma once

#include <array>

namespace talvo {

// A keypad key: control identifier, the text it adds to the dial string, its telephone-event
// code, its key tone, and its images (normal, pressed, highlighted).
struct KeypadKey {
    int id;
    const char* text;
    int event;
    int tone;
    int normal, pressed, highlighted;
};

// In keypad order: 1 2 3 / 4 5 6 / 7 8 9 / * 0 #.
inline constexpr std::array<KeypadKey, 12> kKeypadKeys = {{
    {1008, "1", 1, 208, 166, 167, 168},
    {1010, "2", 2, 214, 183, 182, 181},
    {1011, "3", 3, 213, 186, 185, 184},
    {1012, "4", 4, 205, 147, 148, 149},
    {1013, "5", 5, 204, 144, 145, 146},
    {1014, "6", 6, 211, 180, 179, 178},
    {1015, "7", 7, 210, 172, 173, 174},
    {1016, "8", 8, 203, 141, 142, 143},
    {1017, "9", 9, 207, 163, 164, 165},
    {1018, "*", 10, 212, 177, 176, 175},
    {1019, "0", 0, 215, 161, 160, 159},
    {1020, "#", 11, 209, 153, 154, 155},
}};

}  // namespace talvo
