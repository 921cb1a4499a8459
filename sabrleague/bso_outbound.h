// Files handed to the mailer through its Binkley-style outbound (BSO): the
// file is put in the outbound directory of the receiver's zone and named in
// the receiver's file-attach list, NNNNnnnn.flo (net and node in hex), with
// "^" so that the mailer removes it once sent. The list is changed only
// while this program holds the receiver's busy flag, NNNNnnnn.bsy, which
// the mailer holds for the length of a session with that node.
#pragma once

#include <string>

#include "sabrleague/league_file.h"

// The outbound directory for the address: the outbound itself for its own
// zone, "outbound.zzz" (the zone in three hex digits) for another.
std::string OutboundDirectoryFor(const LeagueSettings& settings, const FtnAddress& address);

// Writes the file into the receiver's outbound under the name and attaches
// it; the files attached earlier and not yet sent whose names the test
// picks are taken back and removed, since only the newest is wanted. False,
// with *problem, when the receiver's busy flag stays taken; a failed file
// operation ends the run.
bool AttachFile(const LeagueSettings& settings, const FtnAddress& to, const std::string& name,
                const std::string& contents, bool (*superseded)(const std::string& name), std::string* problem);
