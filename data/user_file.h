// How a call finds its player: the user file opened or created, the
// caller's record found by name or a new player enrolled.
#pragma once

#include <string>
#include <string_view>

#include "data/player_record.h"

// Marks a call in progress for the rest of the run (sabrout removes no
// player meanwhile, and this waits while it does), removes the temporary
// files that killed copies left in the game directory, and creates
// "SABR.usr" empty when it is missing.
void OpenUserFile();
// Finds the caller's record by DropInfo.UserName, enrolling a new player
// when there is none, claims it for this call and loads it into
// CurrentPlayer. A name the sysop typed (anyLetterCase) that no record holds
// exactly finds the first record that holds it in any letter case, and
// takes that record's spelling.
void FindPlayer(bool anyLetterCase = false);
// A new player's record, names and all, appended to the user file; sets
// PlayerSlot.
void EnrolPlayer();

// The slot of the first record whose real name is the name, or -1; with
// anyLetterCase, when none is, the first that is the name in any letter
// case. The record goes to *found.
int32_t FindRealName(std::string_view name, bool anyLetterCase, PlayerRecord* found);
// A typed ship name as it is stored: printable, proper case, without a
// leading "The ".
std::string StoredShipName(std::string_view typed);

// Whether any record of the user file holds the alias, or the ship name;
// each record is read into OtherPlayer.
bool AliasTaken(std::string_view alias);
bool ShipNameTaken(std::string_view shipName);
// Whether a player of another real name than the caller's holds the
// record's alias or its ship name (those asked for); each record is read
// into OtherPlayer.
bool NamesTakenByOthers(const PlayerRecord& names, bool alias = true, bool shipName = true);
// The identity change saved, CurrentPlayer holding the new names: each
// changed name logged under the old alias, then the record saved. A name
// that another line took since it was checked keeps the stored names
// instead; the rest of the record is saved all the same, and false comes
// back.
bool SaveNewIdentity();
