#include "socket/AcceptQueue.h"

#include "socket/PendingConnection.h"

#include <unordered_map>

namespace AcceptQueue {
namespace {

using Queue = std::unordered_map<int, std::unique_ptr<PendingConnection>>;

// Created on first use and never destroyed, like the socket registry: a listener may still be
// notified while static objects are torn down at exit.
Queue& queue()
{
    static Queue* instance = new Queue;
    return *instance;
}

} // namespace

void Add(std::unique_ptr<PendingConnection> connection)
{
    const int fd = connection->descriptor();
    queue()[fd] = std::move(connection);
}

const PendingConnection* Find(int fd)
{
    const auto it = queue().find(fd);
    return it == queue().end() ? nullptr : it->second.get();
}

std::unique_ptr<PendingConnection> Take(int fd)
{
    const auto it = queue().find(fd);
    if (it == queue().end())
        return nullptr;
    std::unique_ptr<PendingConnection> connection = std::move(it->second);
    queue().erase(it);
    return connection;
}

void Drop(int fd)
{
    // Its destructor stops the watch and closes the descriptor; nobody is left to tell of a failure.
    Take(fd).reset();
}

} // namespace AcceptQueue
