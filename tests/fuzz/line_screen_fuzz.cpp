// The game's local copy of a call as a line's kept screen takes it in (any
// bytes: the game's screens and the sysop's ANSI files), and the replay
// that draws the screen anew for a sysop who looks in: the cursor stays on
// the screen, no cell holds a control character, and the replay on a fresh
// screen gives the same cells, colours, cursor and colour to come.
#include "sabrnode/line_screen.h"
#include "tests/fuzz/fuzz_kit.h"

using FuzzKit::Expect;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LineScreen screen;
    FeedScreen(&screen, std::string_view(reinterpret_cast<const char*>(data), size));
    Expect(screen.Row >= 0 && screen.Row < LineScreen::Rows && screen.Column >= 0 &&
               screen.Column < LineScreen::Columns,
           "a cursor off the screen");
    for (const ScreenCell& cell : screen.Cells)
        Expect(cell.Character >= 32, "a control character in a cell");
    LineScreen again;
    FeedScreen(&again, ScreenReplay(screen));
    for (size_t i = 0; i < screen.Cells.size(); ++i)
        Expect(again.Cells[i].Character == screen.Cells[i].Character &&
                   again.Cells[i].Attribute == screen.Cells[i].Attribute,
               "a replay that draws another screen");
    Expect(again.Row == screen.Row && again.Column == screen.Column, "a replay that leaves the cursor elsewhere");
    Expect(again.Attribute == screen.Attribute, "a replay that leaves another colour");
    return 0;
}
