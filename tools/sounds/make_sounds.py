#!/usr/bin/env python3
"""Writes the game's three sound effects as 16-bit mono WAV files (standard library only).

pieceMove  - a soft wooden slide: a short noise burst through a falling low-pass, 90 ms.
piecePlace - a knock: a decaying 180 Hz tone with a noisy click on top, 70 ms.
win        - a rising major arpeggio (C5 E5 G5 C6) with soft bell partials, 0.9 s.

Usage: make_sounds.py [OUTPUT_DIR]   (default: assets/sounds next to this repository's tools/)
The output is deterministic (fixed random seed), so the committed files can be regenerated.
"""
import math
import os
import random
import struct
import sys
import wave

RATE = 44100


def write(path, samples):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        peak = max(1e-9, max(abs(s) for s in samples))
        scale = 0.8 * 32767 / peak
        out.writeframes(b"".join(struct.pack("<h", int(s * scale)) for s in samples))


def piece_move(rng):
    n = int(RATE * 0.09)
    out, low = [], 0.0
    for i in range(n):
        t = i / n
        cutoff = 0.35 * (1 - t) + 0.03  # the slide darkens as it ends
        low += cutoff * (rng.uniform(-1, 1) - low)
        envelope = math.sin(math.pi * min(1.0, t * 4)) if t < 0.25 else (1 - t) ** 2 * 1.8
        out.append(low * envelope)
    return out


def piece_place(rng):
    n = int(RATE * 0.07)
    out = []
    for i in range(n):
        t = i / RATE
        tone = math.sin(2 * math.pi * 180 * t) * math.exp(-t * 60)
        click = rng.uniform(-1, 1) * math.exp(-t * 400) * 0.6
        out.append(tone + click)
    return out


def win(_rng):
    notes = [523.25, 659.25, 783.99, 1046.5]
    step, length = 0.12, 0.9
    n = int(RATE * length)
    out = [0.0] * n
    for k, freq in enumerate(notes):
        start = int(RATE * step * k)
        for i in range(start, n):
            t = (i - start) / RATE
            env = min(1.0, t * 200) * math.exp(-t * 4.5)
            out[i] += env * (math.sin(2 * math.pi * freq * t) + 0.3 * math.sin(4 * math.pi * freq * t)
                             + 0.1 * math.sin(6 * math.pi * freq * t))
    fade = int(RATE * 0.05)
    for i in range(fade):
        out[n - 1 - i] *= i / fade
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "assets", "sounds")
    os.makedirs(target, exist_ok=True)
    rng = random.Random(20261222)
    for name, make in (("pieceMove", piece_move), ("piecePlace", piece_place), ("win", win)):
        write(os.path.join(target, name + ".wav"), make(rng))


if __name__ == "__main__":
    main()
