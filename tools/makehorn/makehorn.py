#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the horn's sound (data/horn.wav): two falling tones, 0.6 s, mono,
16-bit at 22050 Hz, with soft edges so that it does not click."""
import math
import struct
import sys
import wave

RATE = 22050


def tone(freq, seconds, volume=0.5):
    n = int(RATE * seconds)
    fade = int(RATE * 0.01)
    out = []
    for i in range(n):
        edge = min(1.0, i / fade, (n - 1 - i) / fade)
        out.append(volume * edge * math.sin(2 * math.pi * freq * i / RATE))
    return out


samples = tone(880, 0.3) + tone(660, 0.3)
with wave.open(sys.argv[1] if len(sys.argv) > 1 else "data/horn.wav", "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(RATE)
    w.writeframes(b"".join(struct.pack("<h", int(s * 32767)) for s in samples))
