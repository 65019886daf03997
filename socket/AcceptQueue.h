// The accept queue: connections the system has accepted and no CSocketMaster has taken yet, by
// descriptor. A listener adds each one before it raises ConnectionRequest and drops it afterwards;
// Accept takes it out in between. Loop thread only.
#pragma once

#include <memory>

class PendingConnection;

namespace AcceptQueue {

void Add(std::unique_ptr<PendingConnection> connection);
// The pending connection of a descriptor, or nullptr (never offered, taken or dropped).
const PendingConnection* Find(int fd);
std::unique_ptr<PendingConnection> Take(int fd);
// Closes and forgets the connection when nobody took it.
void Drop(int fd);

} // namespace AcceptQueue
