// The game's commands and what the command loop draws around them.
#pragma once

#include <cstdint>
#include <string>

#include "data/player_record.h"
#include "data/sea.h"

// The Flying Dutchman's square: placed once a call at log-in, never moved.
extern SeaSquare DutchmanPosition;

// The command loop and its menu screen.
void CommandLoop();
void ShowMenu();
void ToggleExpertMode();

// Sailing and the map.
void Sail(char direction);
void ViewMap();

// What is at the square and around it; the dangers at sea.
void ShowVisibleHere();
void UseTelescope();
void PlaceFlyingDutchman();
void MeetFlyingDutchman();
void MeetArmada();

// Combat.
int BattleStrength(const PlayerRecord& record);
void AttackHere();
void AttackTreasureShip(int ship);
void AttackPlayer(int32_t slot);

// Mutiny, checked on every menu draw.
void MutinyCheck();
void Mutiny();

// Trading.
void BuySellGuns();
void HireFireCrew();
void BuyTurns();

// Treasure Island.
void VisitTreasureIsland();

// Davy Jones' lottery, offered once a call after log-in.
void PlayLottery();

// Identity, roster and statistics.
void ChangeIdentity();
void ListPlayers();
void ShowStatistics();

// The sysop utilities program, for callers in cheat mode.
void RunSysopUtilities();
