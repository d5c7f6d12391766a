#!/usr/bin/env python3
"""Writes the two dictation cues, dictation-start.wav and dictation-stop.wav, into a folder.

    make-dictation-sounds.py OUTPUT_FOLDER

Each cue is a soft two-note chime: the start rises a fourth (E5 to A5), the stop falls the same
fourth back. A note is a sine with a faint octave above it, a quick raised-cosine attack and an
exponential decay; the whole cue fades in and out over a few milliseconds, so it starts and ends
on silence and never clicks. 48 kHz mono 16-bit, peaking at about -9 dBFS: a cue under a person's
own voice, not over it.

Pure arithmetic on fixed numbers: the same bytes on every run and every machine. Each file is
written beside its final name and renamed into place, so a build stopped halfway never leaves a
truncated cue behind.
"""

import math
import os
import struct
import sys
import wave

RATE = 48000
LENGTH_SECONDS = 0.150
PEAK = 0.35  # of full scale, about -9 dBFS

E5 = 659.26
A5 = 880.00

# When each note begins, in seconds, and its pitch.
START_NOTES = [(0.000, E5), (0.055, A5)]
STOP_NOTES = [(0.000, A5), (0.055, E5)]

ATTACK_SECONDS = 0.004
DECAY_SECONDS = 0.035  # time constant: the note loses 63% of its level every 35 ms
OCTAVE_LEVEL = 0.18
FADE_IN_SECONDS = 0.002
FADE_OUT_SECONDS = 0.020


def note(t, pitch):
    """One note at `t` seconds after its onset; silent before it."""
    if t < 0:
        return 0.0
    attack = 0.5 - 0.5 * math.cos(math.pi * t / ATTACK_SECONDS) if t < ATTACK_SECONDS else 1.0
    envelope = attack * math.exp(-t / DECAY_SECONDS)
    phase = 2 * math.pi * pitch * t
    return envelope * (math.sin(phase) + OCTAVE_LEVEL * math.sin(2 * phase))


def fade(t):
    """The cue's own edges: a raised-cosine fade in and out, so it begins and ends at zero."""
    if t < FADE_IN_SECONDS:
        return 0.5 - 0.5 * math.cos(math.pi * t / FADE_IN_SECONDS)
    left = LENGTH_SECONDS - t
    if left < FADE_OUT_SECONDS:
        return max(0.0, 0.5 - 0.5 * math.cos(math.pi * left / FADE_OUT_SECONDS))
    return 1.0


def chime(notes):
    count = round(LENGTH_SECONDS * RATE)
    samples = []
    for i in range(count):
        t = i / RATE
        samples.append(fade(t) * sum(note(t - onset, pitch) for onset, pitch in notes))
    loudest = max(abs(s) for s in samples)
    return [s * PEAK / loudest for s in samples]


def write_wav(path, samples):
    frames = struct.pack("<%dh" % len(samples), *(round(s * 32767) for s in samples))
    partial = path + ".partial"
    with wave.open(partial, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)
    os.replace(partial, path)


def main(arguments):
    if len(arguments) != 1:
        sys.stderr.write("usage: make-dictation-sounds.py OUTPUT_FOLDER\n")
        return 2
    folder = arguments[0]
    os.makedirs(folder, exist_ok=True)
    write_wav(os.path.join(folder, "dictation-start.wav"), chime(START_NOTES))
    write_wav(os.path.join(folder, "dictation-stop.wav"), chime(STOP_NOTES))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
