// New callers' registrations by address and in all: no more than
// Config.RegistrationsPerAddress within an hour from one address and
// Config.RegistrationsPerHour within an hour from everywhere, so that no
// one can fill the callers file (or the game's user file after it). The
// node process keeps the times in memory; a line process asks it over its
// channel (call_log.h) before it offers a caller to register, and takes a
// registration just before it writes one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr int64_t RegistrationWindowMs = 60 * 60 * 1000;
// Addresses kept at most, so that a flood of addresses cannot exhaust the node.
constexpr size_t MostWatchedAddresses = 4096;

enum class RegistrationLimit { Free, AddressFull, NodeFull };

// In the node: whether the address may register at nowMs; with take, the
// registration counts from now on.
RegistrationLimit AskRegistration(std::string_view address, int64_t nowMs, bool take);
// How many addresses the node keeps registrations of now.
size_t WatchedAddresses();

// Channel messages: a line asks ('C' to check, 'T' to take), the node
// answers with the RegistrationLimit's number.
constexpr char RegistrationCheckKind = 'C';
constexpr char RegistrationTakeKind = 'T';
constexpr char RegistrationAnswerKind = 'Y';

// In a line process: the node's answer for this line's caller by the
// deadline (NowMs); NodeFull when none came.
RegistrationLimit AskNodeForRegistration(bool take, int64_t deadlineMs);
