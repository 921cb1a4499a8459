// A crew whose captain keeps too little of his fortune on board grumbles,
// and a restless crew rises.
#include "common/random.h"
#include "data/caller_record.h"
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
    if (!CrewRestless) {
        PrintLine(Black, Yellow, Blinking, "     Your crew is talking about mutiny!");
        NewLine();
        return;
    }
    // The crew takes what the record holds now, and the loss is written at
    // once with the log line, in one step: the menu's wait for a key follows.
    bool tookTheHold = false;
    double share = 0.0;
    ChangeOwnRecord([&](PlayerRecord& own, StepJournal& step) {
        tookTheHold = own.GoldOnBoard > 0;
        if (tookTheHold) {
            own.GoldOnBoard = 0.0;
        } else {
            share = Random(100) / 100.0 * own.GoldBuried;
            own.GoldBuried = own.GoldBuried - share;
        }
        own.Afloat = false;
        own.TurnsLeft = 0;
        own.Crew = 0;
        LogEvent("had a mutiny.", &step);
    });
    PrintLine(Black, White, Blinking, "     Your crew has mutinied!");
    if (tookTheHold) {
        PrintLine(Black, Yellow, Steady, "     They took the gold you had onboard and sank the ship.");
    } else {
        Print(Black, Yellow, Steady, "     They sank your ship and dug up $");
        PrintReal(Black, Yellow, Steady, share);
        PrintLine(Black, Yellow, Steady, " on Treasure Island!");
    }
}
