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

void ShowHeading()
{
    if (DropInfo.AnsiGraphics) {
        const std::string rule(24, '\xCD');
        PrintLine(0, 12, 0, std::string(26, ' ') + "_ \xC9" + rule + "\xBB _");
        Print(0, 12, 0, std::string(25, ' ') + "-_-\xBA");
        Print(0, 11, 0, " Sabrewake Command Menu");
        PrintLine(0, 12, 0, " \xBA-_- ");
        PrintLine(0, 12, 0, std::string(28, ' ') + "\xC8" + rule + "\xBC");
        return;
    }
    const std::string rule = std::string(29, ' ') + std::string(22, '=');
    PrintLine(0, 7, 0, rule);
    PrintLine(0, 7, 0, std::string(29, ' ') + "Sabrewake Command Menu");
    PrintLine(0, 7, 0, rule);
}

void ShowOwnShip()
{
    if (CurrentPlayer.Afloat) {
        Print(0, 10, 0, CurrentPlayer.Alias.Get());
        Print(0, 10, 0, " Commanding The ");
        PrintLine(0, 10, 0, CurrentPlayer.ShipName.Get());
    } else {
        Print(0, 13, 0, "Debris from The ");
        Print(0, 13, 0, CurrentPlayer.ShipName.Get());
        Print(0, 13, 0, " and ");
        Print(0, 13, 0, CurrentPlayer.Alias.Get());
        PrintLine(0, 13, 0, " on a raft.");
    }
}

// One line for each battle that another line fought against the caller
// since the last menu, after taking up what other lines changed.
void ShowBattleNotices()
{
    for (const BattleNotice& notice : CatchUpWithOtherLines()) {
        const std::string attacker = notice.Attacker.Get();
        if (!notice.AttackerWon) {
            Print(0, 14, 0, "     " + attacker + " attacked you and lost! You won $");
            PrintReal(0, 14, 0, notice.Gold);
            PrintLine(0, 14, 0, ".");
            continue;
        }
        Print(0, 12, 0, "     " + attacker + " sank you! You lost $");
        PrintReal(0, 12, 0, notice.Gold);
        std::string rest;
        if (notice.Crew > 0)
            rest += ", " + std::to_string(notice.Crew) + " crew";
        if (notice.Guns > 0)
            rest += ", " + std::to_string(notice.Guns) + (notice.Guns == 1 ? " gun" : " guns");
        PrintLine(0, 12, 0, rest + ".");
    }
}

void ShowCommandList()
{
    PrintLine(0, 15, 0, "   A> ATTACK another ship     I> Change IDENTITY     S> Move SOUTH");
    PrintLine(0, 15, 0, "   B> BUY turns               L> LIST other players  T> Use TELESCOPE");
    PrintLine(0, 15, 0, "   C> Hire/fire CREW members  N> Move NORTH          V> VIEW map");
    PrintLine(0, 15, 0, "   D> DIG up/bury treasure    P> PRICE list          W> Move WEST");
    PrintLine(0, 15, 0, "   E> Move EAST               Q> QUIT the game       X> Toggle XPERT mode");
    PrintLine(0, 15, 0, "   G> Buy/sell GUNS           R> READ the log        Y> YOUR statistics");
    PrintLine(0, 15, 0, "   H> HELP!!!                 ?> What's a Sabrewake?");
    if (CheatMode)
        PrintLine(0, 14, 0, "   *> SABRDEMO (Sysop utilities)");
}

void Attack()
{
    if (!TargetHere)
        PrintLine(0, 11, 0, "     No one here to attack!");
    else if (!CurrentPlayer.Afloat)
        PrintLine(0, 11, 0, "     You're sunk...you can't attack.");
    else
        AttackHere();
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
    case 'F': PrintLine(0, 15, 0, "Fire crew members."); break;
    case 'G': BuySellGuns(); break;
    case 'H': ShowTextFile(14, 2, HelpFileName); break;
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
        PrintLine(0, 14, 0, "Q: What IS a Sabrewake?");
        PrintLine(0, 14, 0, "A: The white scar a fast ship cuts across the sea!");
        break;
    case '*':
        if (CheatMode)
            RunSysopUtilities();
        break;
    default: break;
    }
}

} // namespace

void ToggleExpertMode() { ExpertMode = !ExpertMode; }

void ShowMenu()
{
    NewLine();
    ShowBattleNotices();
    if (!ExpertMode)
        ShowHeading();
    MutinyCheck();
    NewLine();
    Print(0, 11, 0, "     Location:");
    PrintInt(0, 11, 0, CurrentPlayer.XPlane);
    Print(0, 11, 0, ",");
    PrintInt(0, 11, 0, CurrentPlayer.YPlane);
    NewLine();
    if (!ExpertMode)
        PrintLine(0, 10, 0, "     Visible:");
    Print(0, 14, 0, "     ");
    if (!ExpertMode)
        ShowOwnShip();
    ShowVisibleHere();
    if (ArmadaPosition.XPlane == CurrentPlayer.XPlane && ArmadaPosition.YPlane == CurrentPlayer.YPlane)
        PrintLine(0, 14, 0, "     The Spanish Armada");
    NewLine();
    if (!ExpertMode)
        ShowCommandList();
    NewLine();
    Print(0, 14, 0, "     ");
    PrintInt(0, 10, 0, CurrentPlayer.TurnsLeft);
    PrintLine(0, 10, 0, " turns remaining.");
    NewLine();
    if (ExpertMode)
        Print(0, 13, 0, "A,B,C,D,E,G,H,I,L,N,P,Q,R,S,T,V,W,X,Y,?:");
    else
        Print(0, 13, 0, "     Your command, Captain:");
}

void CommandLoop()
{
    CurrentPlayer.Inactive = 0;
    char key = 0;
    do {
        ShowMenu();
        key = UpperKey(GetKey());
        PrintLine(0, 15, 0, std::string(1, key));
        NewLine();
        RunCommand(key);
    } while (key != 'Q');
}
