// The game log "sabr.log": the 100 most recent events, a line each.
#pragma once

#include <string_view>

#include "platform/step_journal.h"

// Appends one line: "DATE" gives the day header, a text beginning with "*"
// the new-player line, any other text an event of CurrentPlayer's alias.
void LogEvent(std::string_view text);
// The same as part of a step (the log's lock held until its commit); a
// second event of the step follows the first.
void LogEvent(std::string_view text, StepJournal* step);
// The R command: the ship's log screen.
void ShowShipsLog();
