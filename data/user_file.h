// How a call finds its player: the user file opened or created, the
// caller's record found by name or a new player enrolled.
#pragma once

#include <string>
#include <string_view>

// Creates "SABR.usr" empty when it is missing.
void OpenUserFile();
// Finds the caller's record by DropInfo.UserName, enrolling a new player
// when there is none, and loads it into CurrentPlayer.
void FindPlayer();
// A new player's record, names and all, appended to the user file.
void EnrolPlayer();

// A typed ship name as it is stored: printable, proper case, without a
// leading "The ".
std::string StoredShipName(std::string_view typed);

// Whether any record of the user file holds the alias, or the ship name;
// each record is read into OtherPlayer.
bool AliasTaken(std::string_view alias);
bool ShipNameTaken(std::string_view shipName);
