// The screens of the start and the end of a call.
#pragma once

void ShowTitle();
void ShowCheatOffer();
void ShowBanner();
void ShowCredits();
