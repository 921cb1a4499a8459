// The command loop: the menu screen, one key, its command, until Q.
#include <string>

#include "common/game_files.h"
#include "data/caller_record.h"
#include "data/game_config.h"
#include "data/game_log.h"
#include "data/sea.h"
#include "door/door_link.h"
#include "game/commands.h"
#include "game/game_state.h"

namespace {

// Runs the caller's game as a loop: CommandLoop draws the menu, reads one key, refreshes the
// record and hands the key to RunCommand, until Q. The functions work on shared game state,
// chiefly CurrentPlayer, TargetHere, ExpertMode and CheatMode, so what a command changes there
// shows in the next menu. ShowMenu takes up other lines' changes before it prints what depends on
// them. Expert mode drops the heading, the caller's own ship and the command list but keeps
// location, sightings and turns.
void ShowHeading()
{
    if (DropInfo.AnsiGraphics) {
        // The frame lines up by count: both left corners and the left side follow 28 columns, and
        // the 24 rule characters match the 23 of the title text plus the space before the right
        // side.
        const std::string rule(24, '\xCD');
        PrintLine(Black, LightRed, Steady, std::string(26, ' ') + "_ \xC9" + rule + "\xBB _");
        Print(Black, LightRed, Steady, std::string(25, ' ') + "-_-\xBA");
        Print(Black, LightCyan, Steady, " Sabrewake Command Menu");
        PrintLine(Black, LightRed, Steady, " \xBA-_- ");
        PrintLine(Black, LightRed, Steady, std::string(28, ' ') + "\xC8" + rule + "\xBC");
        return;
    }
    const std::string rule = std::string(29, ' ') + std::string(22, '=');
    PrintLine(Black, LightGrey, Steady, rule);
    PrintLine(Black, LightGrey, Steady, std::string(29, ' ') + "Sabrewake Command Menu");
    PrintLine(Black, LightGrey, Steady, rule);
}

void ShowOwnShip()
{
    if (CurrentPlayer.Afloat) {
        Print(Black, LightGreen, Steady, CurrentPlayer.Alias.Get());
        Print(Black, LightGreen, Steady, " Commanding The ");
        PrintLine(Black, LightGreen, Steady, CurrentPlayer.ShipName.Get());
    } else {
        Print(Black, LightMagenta, Steady, "Debris from The ");
        Print(Black, LightMagenta, Steady, CurrentPlayer.ShipName.Get());
        Print(Black, LightMagenta, Steady, " and ");
        Print(Black, LightMagenta, Steady, CurrentPlayer.Alias.Get());
        PrintLine(Black, LightMagenta, Steady, " on a raft.");
    }
}

// One line for each battle that another line fought against the caller
// since the last menu, after taking up what other lines changed.
void ShowBattleNotices()
{
    for (const BattleNotice& notice : CatchUpWithOtherLines()) {
        const std::string attacker = notice.Attacker.Get();
        // AttackerWon is seen from the other ship, so false means that the caller won and Gold is
        // a gain; in the sinking message below it is a loss.
        if (!notice.AttackerWon) {
            Print(Black, Yellow, Steady, "     " + attacker + " attacked you and lost! You won $");
            PrintReal(Black, Yellow, Steady, notice.Gold);
            PrintLine(Black, Yellow, Steady, ".");
            continue;
        }
        Print(Black, LightRed, Steady, "     " + attacker + " sank you! You lost $");
        PrintReal(Black, LightRed, Steady, notice.Gold);
        std::string rest;
        // Losses of zero are left out. With 120 in gold, 3 crew and 1 gun the line ends "You lost
        // $120.00, 3 crew, 1 gun."
        if (notice.Crew > 0)
            rest += ", " + std::to_string(notice.Crew) + " crew";
        if (notice.Guns > 0)
            rest += ", " + std::to_string(notice.Guns) + (notice.Guns == 1 ? " gun" : " guns");
        PrintLine(Black, LightRed, Steady, rest + ".");
    }
}

void ShowCommandList()
{
    PrintLine(Black, White, Steady, "   A> ATTACK another ship     I> Change IDENTITY     S> Move SOUTH");
    PrintLine(Black, White, Steady, "   B> BUY turns               L> LIST other players  T> Use TELESCOPE");
    PrintLine(Black, White, Steady, "   C> Hire/fire CREW members  N> Move NORTH          V> VIEW map");
    PrintLine(Black, White, Steady, "   D> DIG up/bury treasure    P> PRICE list          W> Move WEST");
    PrintLine(Black, White, Steady, "   E> Move EAST               Q> QUIT the game       X> Toggle XPERT mode");
    PrintLine(Black, White, Steady, "   G> Buy/sell GUNS           R> READ the log        Y> YOUR statistics");
    PrintLine(Black, White, Steady, "   H> HELP!!!                 ?> What's a Sabrewake?");
    if (CheatMode)
        PrintLine(Black, Yellow, Steady, "   *> SABRDEMO (Sysop utilities)");
}

void Attack()
{
    // TargetHere is tested first, so a sunk caller with nobody about reads that no one is here.
    // The battles behind AttackHere test Afloat again on fresh records, because another line can
    // sink the caller while a question waits for its answer.
    if (!TargetHere)
        PrintLine(Black, LightCyan, Steady, "     No one here to attack!");
    else if (!CurrentPlayer.Afloat)
        PrintLine(Black, LightCyan, Steady, "     You're sunk...you can't attack.");
    else
        AttackHere();
}

// The rows of the screen a caller is expected to have (80x25), and those
// the menu takes at the least: the full one with the cheat line or without,
// the expert one.
constexpr int ScreenRows = 25;
int ShortestMenuRows() { return ExpertMode ? 9 : CheatMode ? 21 : 20; }

// The help file. Where its last page came after another and the menu
// drawn next would push it off the screen, it waits for a key first.
void ShowHelp()
{
    const int lastPage = ShowTextFile(Yellow, MorePrompt, HelpFileName);
    if (lastPage > ScreenRows - ShortestMenuRows())
        PressReturn();
}

void RunCommand(char key)
{
    switch (key) {
    case 'A': Attack(); break;
    case 'B': BuyTurns(); break;
    case 'C': HireFireCrew(); break;
    case 'D': VisitTreasureIsland(); break;
    case 'E':
    case 'N':
    case 'S':
    case 'W':
        CrewRestless = true;
        Sail(key);
        break;
    case 'F': PrintLine(Black, White, Steady, "Fire crew members."); break;
    case 'G': BuySellGuns(); break;
    case 'H': ShowHelp(); break;
    case 'I': ChangeIdentity(); break;
    case 'L': ListPlayers(); break;
    case 'P': ShowPrices(); break;
    case 'R': ShowShipsLog(); break;
    case 'T': UseTelescope(); break;
    case 'V': ViewMap(); break;
    case 'X': ToggleExpertMode(); break;
    case 'Y':
        ShowStatistics();
        PressReturn();
        break;
    case '?':
        PrintLine(Black, Yellow, Steady, "Q: What IS a Sabrewake?");
        PrintLine(Black, Yellow, Steady, "A: The white scar a fast ship cuts across the sea!");
        break;
    case '*':
        if (CheatMode)
            RunSysopUtilities();
        break;
    default: break;
    }
}

// The command key: a letter in upper case, or the course that a cursor key
// sets. The Escape key is no command and is passed over, unechoed, as the
// terminal's other keys are.
char ReadCommandKey()
{
    for (;;) {
        const KeyPress key = GetKeyPress();
        switch (key.Cursor) {
        case CursorKey::Up: return 'N';
        case CursorKey::Down: return 'S';
        case CursorKey::Right: return 'E';
        case CursorKey::Left: return 'W';
        case CursorKey::None: break;
        }
        if (key.Character != 27)
            return UpperKey(key.Character);
    }
}

} // namespace

void ToggleExpertMode() { ExpertMode = !ExpertMode; }

void ShowMenu()
{
    NewLine();
    // This must come before the rest: it also takes up what other lines changed, and the position,
    // ship and turns below are printed from that.
    ShowBattleNotices();
    if (!ExpertMode)
        ShowHeading();
    MutinyCheck();
    NewLine();
    Print(Black, LightCyan, Steady, "     Location:");
    PrintInt(Black, LightCyan, Steady, CurrentPlayer.XPlane);
    Print(Black, LightCyan, Steady, ",");
    PrintInt(Black, LightCyan, Steady, CurrentPlayer.YPlane);
    NewLine();
    if (!ExpertMode)
        PrintLine(Black, LightGreen, Steady, "     Visible:");
    Print(Black, Yellow, Steady, "     ");
    if (!ExpertMode)
        ShowOwnShip();
    ShowVisibleHere();
    if (ArmadaPosition.XPlane == CurrentPlayer.XPlane && ArmadaPosition.YPlane == CurrentPlayer.YPlane)
        PrintLine(Black, Yellow, Steady, "     The Spanish Armada");
    NewLine();
    if (!ExpertMode)
        ShowCommandList();
    NewLine();
    Print(Black, Yellow, Steady, "     ");
    PrintInt(Black, LightGreen, Steady, CurrentPlayer.TurnsLeft);
    PrintLine(Black, LightGreen, Steady, " turns remaining.");
    NewLine();
    if (ExpertMode)
        Print(Black, LightMagenta, Steady, "A,B,C,D,E,G,H,I,L,N,P,Q,R,S,T,V,W,X,Y,?:");
    else
        Print(Black, LightMagenta, Steady, "     Your command, Captain:");
}

void CommandLoop()
{
    CurrentPlayer.Inactive = 0;
    char key = 0;
    do {
        ShowMenu();
        key = ReadCommandKey();
        PrintLine(Black, White, Steady, std::string(1, key));
        NewLine();
        // The command starts from the record as the file holds it: other
        // lines may have changed it while the menu waited for the key.
        CatchUp();
        RunCommand(key);
    } while (key != 'Q');
}
