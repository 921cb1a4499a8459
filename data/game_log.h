// The game log "sabr.log": the 100 most recent events, a line each.
#pragma once

#include <string_view>

// Appends one line: "DATE" gives the day header, a text beginning with "*"
// the new-player line, any other text an event of CurrentPlayer's alias.
void LogEvent(std::string_view text);
// The R command: the ship's log screen.
void ShowShipsLog();
