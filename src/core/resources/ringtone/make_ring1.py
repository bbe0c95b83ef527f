#!/usr/bin/env python3
"""Writes ring1.wav: four bell-like chimes (E6, C6, E6, G6) with a decaying tail,
1.4 s, 22050 Hz, 16-bit mono. The alarm plays it in a loop."""
import math
import struct
import wave

RATE = 22050
LENGTH = 1.4


def main():
    n = int(RATE * LENGTH)
    samples = [0.0] * n

    def chime(start, freq, dur=0.9, amp=0.45):
        s0 = int(start * RATE)
        for i in range(int(dur * RATE)):
            if s0 + i >= n:
                break
            t = i / RATE
            attack = min(1.0, t / 0.004)
            env = attack * math.exp(-t * 6.0)
            v = (math.sin(2 * math.pi * freq * t)
                 + 0.45 * math.sin(2 * math.pi * freq * 2.76 * t) * math.exp(-t * 10)
                 + 0.25 * math.sin(2 * math.pi * freq * 5.40 * t) * math.exp(-t * 16))
            samples[s0 + i] += amp * env * v / 1.7

    chime(0.00, 1318.51)
    chime(0.16, 1046.50)
    chime(0.32, 1318.51)
    chime(0.48, 1567.98)
    scale = 0.89 / max(abs(x) for x in samples)
    with wave.open('ring1.wav', 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b''.join(struct.pack('<h', int(max(-1, min(1, x * scale)) * 32767))
                               for x in samples))


if __name__ == '__main__':
    main()
