// The screens of the start and the end of a call.
#pragma once

// The maker's credit line, shown in the banner, the ship's log and the end.
extern const char* const MakerCredit;

void ShowTitle();
void ShowCheatOffer();
void ShowBanner();
void ShowCredits();
