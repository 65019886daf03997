#!/usr/bin/env python3
"""A delaying relay on the loopback interface, for measuring the protocol over a slow link.

relay.py --target PORT [--listen PORT] [--delay-ms MS] [--rate BYTES_PER_S] [--stats FILE]

Accepts connections on 127.0.0.1 (port 0: the system picks one; the port is printed as "listening on
PORT"), connects each to 127.0.0.1:TARGET, and passes bytes both ways, each direction delayed by MS
and, with --rate, serialised at that many bytes a second, as a link of that speed would. What is in
flight per direction is bounded (the link's bytes in flight plus 256 KB); beyond it the relay stops
reading, so the sender feels the link through TCP as it would through a real one. With --stats, the
bytes passed each way, the service's "lupd" notices, the client's fetches ("\\get"), the transfers
that began ("tail ") and ended ("done "), and the most transfers a connection had asked for and not
yet got whole are written to FILE when the relay ends (SIGTERM or SIGINT) and whenever it gets SIGUSR1.
The words are counted wherever they pass, so the log's own text must not hold them (the benchmark's
lines do not).
"""
import argparse
import asyncio
import collections
import signal
import sys
import time

READ_SIZE = 64 * 1024
FETCH = b"\\get"


class Words:
    """Counts words in a byte stream cut into reads: a word cut by a read is found with the carried bytes."""

    def __init__(self, words):
        self.words = words
        self.counts = {w: 0 for w in words}
        self.carry = b""
        self.keep = max(len(w) for w in words) - 1

    def feed(self, data):
        joined = self.carry + data
        found = {}
        for w in self.words:
            n = 0
            at = joined.find(w)
            while at >= 0:
                if at + len(w) > len(self.carry):  # not wholly in the carried bytes: not counted yet
                    n += 1
                at = joined.find(w, at + 1)
            self.counts[w] += n
            found[w] = n
        self.carry = joined[-self.keep:]
        return found


class Link:
    """What one connection's two directions tell together: transfers asked for and not yet ended."""

    def __init__(self):
        self.in_flight = 0
        self.most_in_flight = 0


class Direction:
    def __init__(self, name, delay, rate):
        self.name = name
        self.delay = delay
        self.rate = rate
        self.link_free = 0.0
        self.queue = collections.deque()
        self.queued = 0
        self.total = 0
        self.words = Words([b"lupd", b"tail ", b"done "] if name == "to-client" else [FETCH])
        self.limit = 256 * 1024 + int((rate or 100e6) * (delay + 0.01))
        self.wake = asyncio.Event()
        self.room = asyncio.Event()
        self.room.set()

    def count(self, data, link):
        found = self.words.feed(data)
        if self.name == "to-service":
            link.in_flight += found[FETCH]
            link.most_in_flight = max(link.most_in_flight, link.in_flight)
        else:
            link.in_flight -= found[b"done "]


async def pump_in(reader, d, stats, link):
    try:
        while True:
            await d.room.wait()
            data = await reader.read(READ_SIZE)
            if not data:
                break
            now = time.monotonic()
            if d.rate:
                start = max(now, d.link_free)
                d.link_free = start + len(data) / d.rate
                due = d.link_free + d.delay
            else:
                due = now + d.delay
            d.queue.append((due, data))
            d.queued += len(data)
            d.total += len(data)
            if stats:
                d.count(data, link)
            if d.queued > d.limit:
                d.room.clear()
            d.wake.set()
    except (ConnectionError, OSError):
        pass
    d.queue.append((None, None))
    d.wake.set()


async def pump_out(writer, d):
    try:
        while True:
            while not d.queue:
                d.wake.clear()
                await d.wake.wait()
            due, data = d.queue[0]
            if data is None:
                break
            wait = due - time.monotonic()
            if wait > 0:
                await asyncio.sleep(wait)
            d.queue.popleft()
            d.queued -= len(data)
            if d.queued <= d.limit:
                d.room.set()
            writer.write(data)
            await writer.drain()
        if writer.can_write_eof():
            writer.write_eof()
    except (ConnectionError, OSError):
        pass


class Relay:
    def __init__(self, args):
        self.args = args
        self.directions = []
        self.links = []

    async def handle(self, client_reader, client_writer):
        try:
            service_reader, service_writer = await asyncio.open_connection("127.0.0.1", self.args.target)
        except OSError:
            client_writer.close()
            return
        delay = self.args.delay_ms / 1000.0
        up = Direction("to-service", delay, self.args.rate)
        down = Direction("to-client", delay, self.args.rate)
        link = Link()
        self.directions += [up, down]
        self.links.append(link)
        try:
            await asyncio.gather(pump_in(client_reader, up, True, link), pump_out(service_writer, up),
                                 pump_in(service_reader, down, True, link), pump_out(client_writer, down))
        except asyncio.CancelledError:
            pass  # the relay is ending
        for w in (client_writer, service_writer):
            w.close()

    def write_stats(self):
        if not self.args.stats:
            return
        up = sum(d.total for d in self.directions if d.name == "to-service")
        down = sum(d.total for d in self.directions if d.name == "to-client")
        def words(w):
            return sum(d.words.counts.get(w, 0) for d in self.directions)

        most = max((link.most_in_flight for link in self.links), default=0)
        with open(self.args.stats, "w") as f:
            f.write(f"to_service {up}\nto_client {down}\nnotices {words(b'lupd')}\nfetches {words(FETCH)}\n"
                    f"transfers {words(b'tail ')}\ndone {words(b'done ')}\nmost_in_flight {most}\n")


async def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--listen", type=int, default=0)
    p.add_argument("--target", type=int, required=True)
    p.add_argument("--delay-ms", type=float, default=25.0)
    p.add_argument("--rate", type=float, default=0.0, help="bytes a second each way; 0 = no cap")
    p.add_argument("--stats")
    args = p.parse_args()
    relay = Relay(args)
    server = await asyncio.start_server(relay.handle, "127.0.0.1", args.listen)
    print(f"listening on {server.sockets[0].getsockname()[1]}", flush=True)
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for s in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(s, stop.set)
    loop.add_signal_handler(signal.SIGUSR1, relay.write_stats)
    await stop.wait()
    server.close()
    relay.write_stats()


if __name__ == "__main__":
    asyncio.run(main())
    sys.exit(0)
