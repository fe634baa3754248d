#pragma once
// Hosting, joining and LAN discovery for the game's session.
//
// Discovery datagrams (little-endian, to and from the discovery port):
// a query is "DZEK" and 1 (8 bytes); an answer is "DZEK", 2, the host's game
// port, its players (peers + 1) and the session name, at most 39 bytes
// without a terminator.
#include <cstdint>
#include <memory>

#include "net/session.h"

constexpr int NetDiscoveryAnswerMaxBytes = NetDiscoveryAnswerBytes + NetListNameChars;

// The bytes of a query, and of an answer; both answer their length.
int NetDiscovery_WriteQuery(uint8_t out[NetDiscoveryQueryBytes]);
int NetDiscovery_WriteAnswer(uint16_t port, int32_t players, const char* name,
                             uint8_t out[NetDiscoveryAnswerMaxBytes]);

// The game session's side (NetSession's methods over NetSessionName,
// JoinAddressText and PlayerNameText).
std::unique_ptr<DatagramSocket> Net_OpenSocket(uint16_t port);
int Net_StartHost();
void Net_StartBrowse();
int Net_BrowseLan();
void Net_JoinSession(const NetAddress& address, uint32_t gameCode);
void Net_SendJoinRequest();
void Net_HandleJoinRequest(const NetAddress& from, const uint8_t* datagram, int length);
void Net_Poll();
void Net_Shutdown();
