// The node's children (line processes and the web front): forked with
// their signals held, rid of the node's descriptors, reaped as they end.
#pragma once

#include <csignal>

#include <sys/types.h>

// Forks a child of the node with every signal held back until the child has
// its own handling of them (it then sets *before as its mask); the parent's
// mask is restored at once.
pid_t ForkChild(sigset_t* before);

// In a child of the node: closes what only the node uses.
void CloseNodeDescriptors();

// Frees the lines whose processes have ended and logs their calls' last
// lines; a web front that ended is started again a second later.
void ReapChildren();
