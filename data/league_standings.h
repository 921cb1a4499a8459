// The league's standings at the end of the call, where the board belongs to
// a league of boards: the bulletin that sabrleague writes, offered after
// the top ten.
#pragma once

// Where a league file is in the game directory, offers the league's
// standings and shows them as the top ten is shown; without one, nothing.
void OfferLeagueStandings();
