// The lottery's shared pot and its file "SABR.POT": one line, the pot in
// dollars as a real number.
#pragma once

#include <functional>
#include <string>

#include "platform/step_journal.h"

// The pot as the file holds it, the file first created with "10000" when it
// is missing. Its first item must be a number; a file that holds nothing is
// a pot of 0.
double LoadPot();
// Rewrites the file with the pot in its 17-character form.
void SavePot(double pot);
// One play's change to the pot, under the pot's lock: the pot read again (the
// play's prompts may have let other lines play meanwhile), change(pot now)
// gives the new pot, and the file is rewritten. Without locks (the soak
// test's twin) the change is made to potAsRead, as the play showed it.
void UpdatePot(double potAsRead, const std::function<double(double potNow)>& change);
// The same change as part of a step (the pot's lock held until its commit).
void UpdatePot(StepJournal* step, double potAsRead, const std::function<double(double potNow)>& change);
// The pot as the pot file holds it, e.g. " 1.0010000000E+04".
std::string FormatPot(double pot);
