// The call flags of the game, global for the run and never stored.
#pragma once

// The caller plays in cheat mode; set only through the cheat offer.
extern bool CheatMode;
// Short menu and short displays; the X command toggles it.
extern bool ExpertMode;
// The caller has ordered the ship to sail since the crew was last satisfied.
extern bool CrewRestless;
// The player has changed alias or ship name in this call.
extern bool IdentityChanged;
// An unsunk treasure ship or another player's afloat ship shares the square;
// recomputed on every menu draw.
extern bool TargetHere;
