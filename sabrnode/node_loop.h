// The node's poll loop: signals, the lines' channels, the telnet port, the
// web front's channel and the callers turned away, until the node stops.
#pragma once

// Set once the node is told to stop: a web front that ends then is not
// started again.
extern bool Stopping;

// Serves callers until a signal stops the node; the exit code (0 when it
// stopped as told, 1 when poll failed).
int ServeCallers();
