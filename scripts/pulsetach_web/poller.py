"""The one poll loop behind every open page: it owns the connection to OpenOCD, keeps the recent
rates and the last records, reconnects when OpenOCD or the target comes back, and hands each
change to every subscriber as a server-sent event."""

import collections
import json
import math
import queue
import threading
import time

HISTORY_SECONDS = 60.0  # the live chart's span, kept for pages that open later
RECORDS_KEPT = 5  # the latest complete records, each viewable and downloadable
STATE_EVERY = 0.5  # seconds between asks for the target's state
RETRY_EVERY = 1.0  # seconds between attempts while OpenOCD or the target is gone
SUBSCRIBER_BACKLOG = 2000  # events a slow page may fall behind before it is dropped
RECORD_RUNNING = 1
LAST_INDEX = 5999


class Refused(Exception):
    """A write the device's state does not allow now; status is the HTTP status to answer."""

    def __init__(self, status, message):
        super().__init__(message)
        self.status = status


def finite(value):
    return value if math.isfinite(value) else None


def event(name, data):
    return ("event: %s\ndata: %s\n\n" % (name, json.dumps(data, separators=(",", ":")))).encode()


class Poller:
    def __init__(self, connect, follower, on_record, error_type, rate, status):
        """connect() opens a link (poll, target_state, record, write, close); follower() makes
        a record follower; on_record(rates) keeps a complete record as the options ask."""
        self.connect = connect
        self.new_follower = follower
        self.on_record = on_record
        self.error_type = error_type
        self.period = 1.0 / rate
        self.status = dict(status, connected=False, target=None, state="gone",
                           message="connecting to OpenOCD")
        self.lock = threading.Lock()  # the shared state and the subscribers
        self.link_lock = threading.Lock()  # the one Tcl connection: a poll or a write at a time
        self.link = None
        self.follower = None
        self.history = collections.deque()
        self.latest = None
        self.records = []
        self.record_count = 0
        self.subscribers = set()
        self.stopped = threading.Event()

    # --- subscribers ---------------------------------------------------------------------

    def subscribe(self):
        """A queue of events that starts with everything a new page needs to catch up."""
        q = queue.Queue(SUBSCRIBER_BACKLOG)
        with self.lock:
            q.put(event("status", self.status))
            q.put(event("history", {"span": HISTORY_SECONDS,
                                    "samples": [list(s) for s in self.history]}))
            if self.latest is not None:
                q.put(event("sample", self.latest))
            for record in self.records:
                q.put(event("record", record))
            self.subscribers.add(q)
        return q

    def unsubscribe(self, q):
        with self.lock:
            self.subscribers.discard(q)

    def _publish(self, name, data):
        message = event(name, data)
        for q in list(self.subscribers):
            try:
                q.put_nowait(message)
            except queue.Full:  # a page that stopped reading: let its stream end
                self.subscribers.discard(q)
                try:
                    q.get_nowait()
                    q.put_nowait(None)
                except (queue.Empty, queue.Full):
                    pass

    def _set_status(self, **changes):
        with self.lock:
            updated = dict(self.status, **changes)
            if updated != self.status:
                self.status = updated
                self._publish("status", updated)

    # --- the records -----------------------------------------------------------------------

    def record(self, number):
        with self.lock:
            for record in self.records:
                if record["number"] == number:
                    return record
        return None

    def _keep_record(self, link):
        rates = link.record()
        after = link.poll()
        note = ""
        if after["t"] == RECORD_RUNNING and after["o"] > 0:
            note = ("a new record had begun before this one was read: samples 1 to about %d "
                    "are already the new record's" % (after["o"] + 1))
        with self.lock:
            self.record_count += 1
            record = {"number": self.record_count, "finished": time.time(),
                      "samples": [finite(r) for r in rates], "note": note}
            self.records = (self.records + [record])[-RECORDS_KEPT:]
            self._publish("record", record)
        self.on_record(rates)

    # --- the writes --------------------------------------------------------------------------

    def _with_link(self, action):
        with self.link_lock:
            if self.link is None:
                raise Refused(503, "OpenOCD is not connected")
            try:
                return action(self.link)
            except self.error_type as error:
                raise Refused(502, str(error)) from None

    def write_z(self, value):
        def write(link):
            link.write("z", value)
            return link.poll()["z"]
        return self._with_link(write)

    def start_record(self):
        def start(link):
            if link.poll()["t"] == RECORD_RUNNING:
                raise Refused(409, "a record is running already")
            link.write("t", RECORD_RUNNING)
        self._with_link(start)

    def end_record(self):
        def end(link):
            if link.poll()["t"] != RECORD_RUNNING:
                raise Refused(409, "no record is running")
            link.write("o", LAST_INDEX)
        self._with_link(end)

    # --- the loop ------------------------------------------------------------------------------

    def stop(self):
        self.stopped.set()

    def run(self):
        next_poll = time.monotonic()
        next_state = next_poll
        while not self.stopped.is_set():
            if self.link is None and not self._open():
                self.stopped.wait(RETRY_EVERY)
                next_poll = next_state = time.monotonic()
                continue
            try:
                with self.link_lock:
                    sample = self.link.poll()
                    now = time.monotonic()
                    if now >= next_state:
                        next_state = now + STATE_EVERY
                        name, state = self.link.target_state()
                        self._set_status(target=name, state=state, message="")
                    self._take(sample)
            except ConnectionError as error:  # OpenOCD itself went away
                self._close("%s; reconnecting" % error)
                continue
            except self.error_type as error:  # OpenOCD answers, the target does not
                self._set_status(state="gone", message="%s; trying again" % error)
                self.stopped.wait(RETRY_EVERY)
                next_poll = next_state = time.monotonic()
                continue
            next_poll += self.period
            delay = next_poll - time.monotonic()
            if delay > 0:
                self.stopped.wait(delay)
            else:
                next_poll = time.monotonic()  # late: go on from now rather than burst
        if self.link is not None:
            self.link.close()

    def _open(self):
        try:
            link = self.connect()
        except self.error_type as error:
            self._set_status(connected=False, state="gone",
                             message="%s; reconnecting" % error)
            return False
        with self.link_lock:
            self.link = link
        self.follower = self.new_follower()  # what happened while away is unknown
        self._set_status(connected=True, message="")
        return True

    def _close(self, message):
        with self.link_lock:
            self.link.close()
            self.link = None
        self._set_status(connected=False, target=None, state="gone", message=message)

    def _take(self, sample):
        now = time.time()
        data = {"time": round(now, 3), "y": finite(sample["y"]), "t": sample["t"],
                "o": sample["o"], "z": sample["z"]}
        with self.lock:
            self.latest = data
            self.history.append((data["time"], data["y"]))
            while self.history and self.history[0][0] < now - HISTORY_SECONDS:
                self.history.popleft()
            self._publish("sample", data)
        ending = self.follower.update(sample["t"], sample["o"])
        if ending == "complete":
            self._keep_record(self.link)
        elif ending == "early":
            with self.lock:
                self._publish("notice", {"text": "a record ended before its buffer was full "
                                         "(a host wrote t or o?): not kept"})
