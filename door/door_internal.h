// Shared between the door link's own files; not for the game.
#pragma once

// Opens the caller's line (a remote call) and the local keyboard once the
// drop file has said what the call is, and lets diagnostics out.
void OpenCallLine();

// Lets the diagnostics held back so far out to where they belong.
void ReleaseDiagnosticsAfterLineOpened();

// Ends the call as a lost carrier once SIGHUP or SIGTERM has come.
void WatchHangupSignal();
