// The status line's count of a merged log's lines per server: "web1: 1.204 · web2: 998". Pure.
#pragma once

#include "client/log/LineServers.h"

#include <QString>

QString ServerCountsText(const LineServers& servers);
