// The 80 x 25 screen of a line: the game's bytes applied as a terminal with
// ANSI colour would apply them, and drawn again for a sysop who looks in.
#include "sabrnode/line_screen.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint8_t DefaultAttribute = 0x07;
constexpr size_t LongestParameters = 32;

ScreenCell& CellAt(LineScreen* screen, int row, int column)
{
    return screen->Cells[static_cast<size_t>(row * LineScreen::Columns + column)];
}

void ClearCells(LineScreen* screen, int from, int to)
{
    for (int i = std::max(0, from); i < std::min(to, LineScreen::Columns * LineScreen::Rows); ++i)
        screen->Cells[static_cast<size_t>(i)] = ScreenCell{' ', screen->Attribute};
}

void LineFeed(LineScreen* screen)
{
    if (screen->Row < LineScreen::Rows - 1) {
        ++screen->Row;
        return;
    }
    std::move(screen->Cells.begin() + LineScreen::Columns, screen->Cells.end(), screen->Cells.begin());
    ClearCells(screen, (LineScreen::Rows - 1) * LineScreen::Columns, LineScreen::Rows * LineScreen::Columns);
}

void PutCharacter(LineScreen* screen, uint8_t byte)
{
    if (screen->WrapPending) {
        screen->WrapPending = false;
        screen->Column = 0;
        LineFeed(screen);
    }
    CellAt(screen, screen->Row, screen->Column) = ScreenCell{byte, screen->Attribute};
    if (screen->Column == LineScreen::Columns - 1)
        screen->WrapPending = true;
    else
        ++screen->Column;
}

std::vector<int> Numbers(const std::string& parameters)
{
    std::vector<int> numbers{0};
    for (const char c : parameters) {
        if (c == ';')
            numbers.push_back(0);
        else if (c >= '0' && c <= '9')
            numbers.back() = std::min(numbers.back() * 10 + (c - '0'), 9999);
    }
    return numbers;
}

void SelectGraphicRendition(LineScreen* screen, const std::vector<int>& numbers)
{
    uint8_t& attribute = screen->Attribute;
    for (const int number : numbers) {
        if (number == 0)
            attribute = DefaultAttribute;
        else if (number == 1)
            attribute |= 0x40;
        else if (number == 5)
            attribute |= 0x80;
        else if (number == 22)
            attribute &= ~0x40;
        else if (number == 25)
            attribute &= ~0x80;
        else if (number >= 30 && number <= 37)
            attribute = static_cast<uint8_t>((attribute & ~0x07) | (number - 30));
        else if (number == 39)
            attribute = static_cast<uint8_t>((attribute & ~0x07) | 7);
        else if (number >= 40 && number <= 47)
            attribute = static_cast<uint8_t>((attribute & ~0x38) | ((number - 40) << 3));
        else if (number == 49)
            attribute &= ~0x38;
    }
}

void ControlSequence(LineScreen* screen, char final)
{
    const std::vector<int> numbers = Numbers(screen->Parameters);
    const int first = numbers[0];
    const int count = std::max(1, first);
    const int cursor = screen->Row * LineScreen::Columns + screen->Column;
    if (final != 'm')
        screen->WrapPending = false;
    switch (final) {
    case 'm': SelectGraphicRendition(screen, numbers); break;
    case 'H':
    case 'f':
        screen->Row = std::clamp(first - 1, 0, LineScreen::Rows - 1);
        screen->Column = std::clamp((numbers.size() > 1 ? numbers[1] : 0) - 1, 0, LineScreen::Columns - 1);
        break;
    case 'A': screen->Row = std::max(0, screen->Row - count); break;
    case 'B': screen->Row = std::min(LineScreen::Rows - 1, screen->Row + count); break;
    case 'C': screen->Column = std::min(LineScreen::Columns - 1, screen->Column + count); break;
    case 'D': screen->Column = std::max(0, screen->Column - count); break;
    case 'J':
        if (first == 0)
            ClearCells(screen, cursor, LineScreen::Columns * LineScreen::Rows);
        else if (first == 1)
            ClearCells(screen, 0, cursor + 1);
        else {
            // As ANSI.SYS does, a whole clear also takes the cursor home.
            ClearCells(screen, 0, LineScreen::Columns * LineScreen::Rows);
            screen->Row = 0;
            screen->Column = 0;
        }
        break;
    case 'K': {
        const int start = screen->Row * LineScreen::Columns;
        if (first == 0)
            ClearCells(screen, cursor, start + LineScreen::Columns);
        else if (first == 1)
            ClearCells(screen, start, cursor + 1);
        else
            ClearCells(screen, start, start + LineScreen::Columns);
        break;
    }
    case 's':
        screen->SavedRow = screen->Row;
        screen->SavedColumn = screen->Column;
        break;
    case 'u':
        screen->Row = screen->SavedRow;
        screen->Column = screen->SavedColumn;
        break;
    default: break; // what a door's screen does not need is left out
    }
}

// The SGR sequence that sets the attribute from nothing.
std::string AttributeSequence(uint8_t attribute)
{
    std::string sequence = "\x1b[0";
    if (attribute & 0x40)
        sequence += ";1";
    if (attribute & 0x80)
        sequence += ";5";
    sequence += ";3" + std::to_string(attribute & 7) + ";4" + std::to_string((attribute >> 3) & 7) + "m";
    return sequence;
}

} // namespace

void FeedScreen(LineScreen* screen, std::string_view bytes)
{
    for (const char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        switch (screen->Reading) {
        case LineScreen::Sequence::Escape:
            screen->Reading = byte == '['                                 ? LineScreen::Sequence::Control
                              : byte == '(' || byte == ')' || byte == '#' ? LineScreen::Sequence::OneMore
                                                                          : LineScreen::Sequence::None;
            screen->Parameters.clear();
            continue;
        case LineScreen::Sequence::OneMore: screen->Reading = LineScreen::Sequence::None; continue;
        case LineScreen::Sequence::Control:
            if (byte >= 0x40 && byte <= 0x7e) {
                ControlSequence(screen, static_cast<char>(byte));
                screen->Reading = LineScreen::Sequence::None;
            } else if (screen->Parameters.size() < LongestParameters) {
                screen->Parameters.push_back(static_cast<char>(byte));
            }
            continue;
        case LineScreen::Sequence::None: break;
        }
        switch (byte) {
        case 27: screen->Reading = LineScreen::Sequence::Escape; break;
        case '\r':
            screen->Column = 0;
            screen->WrapPending = false;
            break;
        case '\n':
            screen->WrapPending = false;
            LineFeed(screen);
            break;
        case '\b':
            screen->WrapPending = false;
            screen->Column = std::max(0, screen->Column - 1);
            break;
        case '\t': screen->Column = std::min(LineScreen::Columns - 1, (screen->Column / 8 + 1) * 8); break;
        case 12: // a form feed clears the screen on a BBS terminal
            ClearCells(screen, 0, LineScreen::Columns * LineScreen::Rows);
            screen->Row = 0;
            screen->Column = 0;
            screen->WrapPending = false;
            break;
        default:
            if (byte >= 32 || byte == 0)
                PutCharacter(screen, byte == 0 ? ' ' : byte);
        }
    }
}

std::string ScreenReplay(const LineScreen& screen)
{
    std::string replay = "\x1b[0m\x1b[2J\x1b[H";
    int shownAttribute = -1;
    for (int row = 0; row < LineScreen::Rows; ++row) {
        // Blanks in the plain colour at the end of a row need not be drawn.
        int end = LineScreen::Columns;
        while (end > 0) {
            const ScreenCell& cell = screen.Cells[static_cast<size_t>(row * LineScreen::Columns + end - 1)];
            if (cell.Character != ' ' || cell.Attribute != DefaultAttribute)
                break;
            --end;
        }
        if (end == 0)
            continue;
        replay += "\x1b[" + std::to_string(row + 1) + ";1H";
        for (int column = 0; column < end; ++column) {
            const ScreenCell& cell = screen.Cells[static_cast<size_t>(row * LineScreen::Columns + column)];
            if (cell.Attribute != shownAttribute) {
                replay += AttributeSequence(cell.Attribute);
                shownAttribute = cell.Attribute;
            }
            replay.push_back(static_cast<char>(cell.Character));
        }
    }
    replay += "\x1b[" + std::to_string(screen.Row + 1) + ";" + std::to_string(screen.Column + 1) + "H";
    replay += AttributeSequence(screen.Attribute);
    return replay;
}
