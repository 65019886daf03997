#!/usr/bin/env python3
"""The rsyslog fleet recipe (packaging/rsyslog/) run for real on loopback: one central rsyslogd and two
web servers' rsyslogd, each with its own configuration (the recipe's file with its paths and port
changed), folder, pid file and work folder. Lines written into both web servers' access logs must all
arrive in the central file, in order, each as "NAME<TAB>line"; then a real halvoran serves that file
and hvtail prints it unchanged.

rsyslog_fleet.py BUILD_DIR   (exit 0 passed, 1 failed, 77 skipped: rsyslogd cannot run here)

The Fleet class is also used by bench/multitail/run-bench.
"""
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
RECIPE = os.path.join(os.path.dirname(HERE), "rsyslog")
SKIP = 77


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_listening(port, what, seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"{what} did not start listening on {port}")


def recipe(name, changes):
    """The recipe's file with its example values changed; each must be there, so a recipe edited out of
    step with this test fails here instead of testing something else."""
    with open(os.path.join(RECIPE, name)) as f:
        text = f.read()
    for old, new in changes:
        if old not in text:
            raise RuntimeError(f"{name} no longer holds {old!r}")
        text = text.replace(old, new)
    return text


class Rsyslogd:
    """One rsyslogd in the foreground with its own folder. `main` plays the machine's rsyslog.conf
    (work folder, host name, message size); the recipe's file follows, as /etc/rsyslog.d/ would."""

    def __init__(self, folder, main, conf):
        os.makedirs(os.path.join(folder, "work"), exist_ok=True)
        self.folder = folder
        self.conf = os.path.join(folder, "rsyslog.conf")
        with open(self.conf, "w") as f:
            f.write(f'global(workDirectory="{folder}/work" maxMessageSize="64k" {main})\n' + conf)
        self.log = open(os.path.join(folder, "rsyslogd.out"), "wb")
        self.proc = subprocess.Popen(["rsyslogd", "-n", "-f", self.conf, "-i", os.path.join(folder, "rsyslogd.pid")],
                                     stdout=self.log, stderr=subprocess.STDOUT)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()

    def said(self):
        with open(os.path.join(self.folder, "rsyslogd.out"), "rb") as f:
            return f.read().decode(errors="replace")


class Fleet:
    """A central rsyslogd and one per web server name, in `folder`."""

    def __init__(self, folder, names):
        self.port = free_port()
        self.central_dir = os.path.join(folder, "central")
        self.fleet_log = os.path.join(self.central_dir, "fleet", "access.log")
        self.central = Rsyslogd(self.central_dir, 'localHostname="central"', recipe("halvoran-central.conf", [
            ('Port="10514"', f'Port="{self.port}"'),
            ('File="/var/log/halvoran-fleet/access.log"', f'File="{self.fleet_log}"')]))
        self.servers = {}
        try:
            wait_listening(self.port, "the central rsyslogd")
            for name in names:
                d = os.path.join(folder, name)
                os.makedirs(d)
                log = os.path.join(d, "access.log")
                open(log, "wb").close()
                server = Rsyslogd(d, f'localHostname="{name}"', recipe("halvoran-web-server.conf", [
                    ('File="/var/log/apache2/access.log"', f'File="{log}"'),
                    ('Target="logs.example.com"', 'Target="127.0.0.1"'),
                    ('Port="10514"', f'Port="{self.port}"')]))
                server.access_log = log
                self.servers[name] = server
        except Exception:
            self.stop()
            raise

    def stop(self):
        for server in self.servers.values():
            server.stop()
        self.central.stop()

    def said(self):
        return "\n".join(f"--- {name}:\n{r.said()}" for name, r in [("central", self.central)] + list(self.servers.items()))


def access_line(server, i):
    line = (f'10.{i % 200}.0.{i % 250} - - [15/Dec/2026:06:{(i // 60) % 60:02d}:{i % 60:02d} +0000] '
            f'"GET /{server}/page{i}.html HTTP/1.1" 200 {1000 + i} "-" "Mozilla/5.0 (X11)"')
    if i == 7:
        line = line.replace('"-"', '"-\tafter a tab"')  # a tab inside stays a tab
    if i == 11:
        line = line.replace("page11", "page11" + "x" * 20000)  # longer than rsyslog's default 8 KB
    return (line + "\n").encode()


def wait_for(predicate, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = sys.argv[1]
    if not shutil.which("rsyslogd"):
        print("SKIP: rsyslogd is not installed (bash scripts/setup installs rsyslog); the rsyslog recipe is not tested")
        return SKIP
    lines_each = 300
    with tempfile.TemporaryDirectory() as folder:
        try:
            fleet = Fleet(folder, ["web1", "web2"])
        except RuntimeError as e:
            print(f"SKIP: rsyslogd cannot run here: {e}")
            return SKIP
        try:
            # Written in turns, in small bursts, while both senders run.
            expected = {name: b"" for name in fleet.servers}
            with open(fleet.servers["web1"].access_log, "ab", buffering=0) as a, \
                    open(fleet.servers["web2"].access_log, "ab", buffering=0) as b:
                for i in range(lines_each):
                    for name, f in (("web1", a), ("web2", b)):
                        line = access_line(name, i)
                        f.write(line)
                        expected[name] += line
                    if i % 50 == 0:
                        time.sleep(0.02)

            def arrived():
                try:
                    with open(fleet.fleet_log, "rb") as f:
                        return f.read()
                except FileNotFoundError:
                    return b""

            if not wait_for(lambda: arrived().count(b"\n") >= 2 * lines_each, 40):
                count = arrived().count(b"\n")
                print(f"FAIL: {count} of {2 * lines_each} lines arrived\n{fleet.said()}")
                return 1
            text = arrived()
            got = {name: b"" for name in fleet.servers}
            for line in text.splitlines(keepends=True):
                name, tab, rest = line.partition(b"\t")
                if not tab or name.decode() not in got:
                    print(f"FAIL: a line without a known server name and a tab: {line[:200]!r}")
                    return 1
                got[name.decode()] += rest
            for name in fleet.servers:
                if got[name] != expected[name]:
                    count = got[name].count(b"\n")
                    print(f"FAIL: {name}'s lines differ from what was written ({count} lines arrived, {lines_each} "
                          f"written)")
                    return 1
        finally:
            fleet.stop()

        # halvoran serves the central file and hvtail prints it unchanged.
        port = free_port()
        conf = os.path.join(folder, "halvoran.conf")
        with open(conf, "w") as f:
            f.write(f"[service]\nallow={os.path.dirname(fleet.fleet_log)}\nport={port}\nlisten=127.0.0.1\n")
        env = dict(os.environ, HALVORAN_CONFIG=conf)
        service = subprocess.Popen([os.path.join(build, "service", "halvoran")], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_listening(port, "halvoran")
            shown = subprocess.run([os.path.join(build, "tools", "hvtail", "hvtail"), "-c", "10000000",
                                    f"127.0.0.1:{port}:{fleet.fleet_log}"], capture_output=True, timeout=60)
        finally:
            service.send_signal(signal.SIGTERM)
            service.wait(timeout=10)
        if shown.returncode != 0 or shown.stdout != text:
            print(f"FAIL: hvtail printed {len(shown.stdout)} bytes (status {shown.returncode}), the file holds "
                  f"{len(text)}: {shown.stderr.decode(errors='replace')}")
            return 1
    print(f"PASS: {2 * lines_each} lines from web1 and web2, each once, in order and named; hvtail printed the file")
    return 0


if __name__ == "__main__":
    sys.exit(main())
