// A crew whose captain keeps too little of his fortune on board grumbles,
// and a restless crew rises.
#include "common/random.h"
#include "data/game_log.h"
#include "data/player_record.h"
#include "door/door_link.h"
#include "game/commands.h"
#include "game/game_state.h"

void MutinyCheck()
{
    const PlayerRecord& p = CurrentPlayer;
    if (!(p.GoldBuried > 0) || p.Crew == 0 || !p.Afloat || !(p.GoldOnBoard / p.GoldBuried < 0.1))
        return;
    if (Random(100) <= 75)
        PrintLine(Black, Yellow, Blinking, "     Your crew is talking about mutiny...");
    else
        Mutiny();
}

void Mutiny()
{
    PlayerRecord& p = CurrentPlayer;
    if (!CrewRestless) {
        PrintLine(Black, Yellow, Blinking, "     Your crew is talking about mutiny!");
        NewLine();
        return;
    }
    PrintLine(Black, White, Blinking, "     Your crew has mutinied!");
    LogEvent("had a mutiny.");
    if (p.GoldOnBoard > 0) {
        PrintLine(Black, Yellow, Steady, "     They took the gold you had onboard and sank the ship.");
        p.GoldOnBoard = 0.0;
    } else {
        const double share = Random(100) / 100.0 * p.GoldBuried;
        Print(Black, Yellow, Steady, "     They sank your ship and dug up $");
        PrintReal(Black, Yellow, Steady, share);
        PrintLine(Black, Yellow, Steady, " on Treasure Island!");
        p.GoldBuried = p.GoldBuried - share;
    }
    p.Afloat = false;
    p.TurnsLeft = 0;
    p.Crew = 0;
}
