// Which clients count as one for max_clients_per_address: an IPv4 address alone, an IPv6 address by its
// /64 (one end user commonly holds a whole /64, 2^64 addresses). Pure function; any thread.
#pragma once

#include <QString>

// "10.0.0.7" -> "10.0.0.7"; "2001:db8:1:2:a:b:c:d" -> "2001:db8:1:2::/64". Text that is no address
// is its own group.
QString peerGroup(const QString& address);
