# What the time-zone tests share: JSON read as strictly as python's json module can, times read
# as instants (an ISO 8601 text must carry its offset), and record files written as a live
# recording writes them, one sample word a second with the local wall time of the second.
import sys

import strict_json
from datetime import datetime, timedelta, timezone


def check(cond, what):
    if not cond:
        sys.exit("FAIL: " + what)


def strict(text, what):
    """One JSON document: UTF-8, no NaN or Infinity, no key twice."""
    try:
        if isinstance(text, bytes):
            text = text.decode("utf-8")
        return strict_json.loads(text)
    except Exception as e:
        sys.exit("FAIL: %s is not strict JSON: %s: %s" % (what, type(e).__name__, e))


def strict_lines(path):
    return [strict(l, "%s line %d" % (path, n + 1)) for n, l in enumerate(open(path, "rb").read().split(b"\n")) if l]


def instant(text):
    """An ISO 8601 time with its offset, as an aware datetime; a time without one fails."""
    t = datetime.fromisoformat(text)
    check(t.utcoffset() is not None, "a time without its offset: " + text)
    return t


def iso(t):
    """An aware datetime as the program writes it: '2026-10-25T02:15:00+02:00'."""
    return t.isoformat(timespec="seconds")


def unique(starts, what):
    """Start texts that are all told apart, both as texts and as instants."""
    check(len(set(starts)) == len(starts), "%s: a start twice: %s" % (what, sorted(s for s in starts if starts.count(s) > 1)))
    utc = [instant(s).timestamp() for s in starts]
    check(len(set(utc)) == len(utc), "%s: one instant under two texts" % what)


def record_name(wall):
    """The record file's 8-character name for a local start (years 2010 to 2035)."""
    def digit_or_letter(d):
        return str(d) if d <= 9 else chr(d + 55)
    return "%s%s%s%s%02d%02d.pzo" % (chr(wall.year - 2000 + 55), chr(wall.month + 64), digit_or_letter(wall.day),
                                      chr(wall.hour + 65), wall.minute, wall.second)


def record_word(level, wall):
    """One sample word: the reading (tenths over 30 dB, A-weighted) and the time of day."""
    reading = round(level * 10) - 300
    check(0 <= reading < 1 << 13, "a level the meter cannot give: %s" % level)
    return reading | (((wall.hour * 64 + wall.minute) * 64 + wall.second) << 15)


def write_record(path, samples):
    """samples: (level, local wall datetime) in the order they were taken."""
    words = bytearray()
    for level, wall in samples:
        words += record_word(level, wall).to_bytes(4, "little")
    open(path, "wb").write(words)


def seconds_of(utc_from, count):
    """`count` instants a second apart from the aware datetime `utc_from`."""
    start = utc_from.astimezone(timezone.utc)
    return [start + timedelta(seconds=i) for i in range(count)]
