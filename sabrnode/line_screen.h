// The last screenful of each line: an 80 x 25 screen kept from the game's
// local copy of the call (text, colour, the cursor; the few ANSI sequences
// a door and its ANSI files use), so that a sysop who looks in mid-call is
// shown the screen as the caller has it, whatever came before it. The
// screen is kept rather than the bytes since the last clear because the
// game never clears the screen: those bytes would grow with the call.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct ScreenCell {
    uint8_t Character = ' ';  // code page 437
    uint8_t Attribute = 0x07; // ANSI foreground 0..7, background << 3, bold 0x40, blink 0x80
};

struct LineScreen {
    static constexpr int Columns = 80;
    static constexpr int Rows = 25;
    std::array<ScreenCell, Columns * Rows> Cells{};
    int Row = 0;
    int Column = 0;
    bool WrapPending = false; // the last column was written: the next character wraps
    int SavedRow = 0;
    int SavedColumn = 0;
    uint8_t Attribute = 0x07;
    // The escape sequence being read: none, after ESC, after ESC "[", after
    // ESC and a byte that takes one more (a character set's "(" or ")").
    enum class Sequence : uint8_t { None, Escape, Control, OneMore } Reading = Sequence::None;
    std::string Parameters; // of a control sequence, bounded
};

// The game's bytes as a terminal would show them.
void FeedScreen(LineScreen* screen, std::string_view bytes);

// Bytes that draw the screen anew on an ANSI terminal: cleared, each row in
// its colours, the cursor and the colour where the game left them.
std::string ScreenReplay(const LineScreen& screen);
