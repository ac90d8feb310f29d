#!/usr/bin/env python3
"""Known sample values of the synthesized sounds without noise, computed with Python's math
module from the recipes, independently of the program. Prints the fixture table pasted into
chat_sounds_test.cpp: sound, sample index, sample value."""
import math

RATE = 44100


def tone(f, duration, attack, decay, overtone=0.0):
    n = int(math.floor(duration * RATE + 0.5))
    phase = 0.0
    out = []
    for i in range(n):
        t = i / RATE
        phase += 2 * math.pi * f(t) / RATE
        level = min(1.0, t / attack) * math.exp(-decay * t) * (1 - i / n)
        out.append(level * (math.sin(phase) + overtone * math.sin(2 * phase)) / (1 + overtone))
    return out


def beep():
    n = RATE
    return [min(1.0, min(i, n - 1 - i) / 441) * 0.8 * math.sin(2 * math.pi * 425 * i / RATE) for i in range(n)]


def ringtone():
    out = []
    for _ in range(2):
        for f in (1318.5, 1046.5, 1568.0, 2093.0):
            out += tone(lambda t, f=f: f, 0.16, 0.003, 9, 0.3)
        out += [0.0] * 8820
    return out + [0.0] * 44100


SOUNDS = {
    "pop": tone(lambda t: 950 - 3800 * t, 0.09, 0.003, 38),
    "bubble": tone(lambda t: 520 + 4200 * t, 0.11, 0.004, 30),
    "ding": tone(lambda t: 1318.5, 0.5, 0.002, 9, 0.35),
    "chime": tone(lambda t: 880, 0.13, 0.003, 22) + tone(lambda t: 1174.7, 0.3, 0.003, 12),
    "ringback": beep() + [0.0] * 132300,
    "ringtone": ringtone(),
}
INDICES = {
    "pop": [1, 100, 132, 1000, 3968],
    "bubble": [5, 176, 2000, 4850],
    "ding": [1, 88, 500, 10000, 22049],
    "chime": [60, 5732, 5733, 5800, 12000],
    "ringback": [0, 100, 441, 20000, 44099, 44100],
    "ringtone": [10, 7056, 16000, 28300, 40000, 70000],
}

LENGTHS = {"pop": 3969, "bubble": 4851, "ding": 22050, "chime": 5733 + 13230, "ringback": 176400, "ringtone": 118188}

if __name__ == "__main__":
    for name, length in LENGTHS.items():
        assert len(SOUNDS[name]) == length, name
    for name, indices in INDICES.items():
        samples = SOUNDS[name]
        for i in indices:
            print(f'      {{"{name}", {i}, {samples[i]!r}}},')
