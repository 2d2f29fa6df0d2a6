#!/usr/bin/env python3
"""Finds mate-in-2 and mate-in-3 positions for the engine's mate tests.

Plays games from the start position with Debian's stockfish as the move oracle: a few
random opening moves, then stockfish's choice at a low depth with an occasional random
move, so one side soon stands much better. Every position on the way is checked at a
higher depth; one where the side to move has a forced mate in 2 or 3 (and no shorter
one) is printed as "FEN;N". Usage: find_mates.py [count] [seed] > mates.txt
"""
import random
import subprocess
import sys

STOCKFISH = "/usr/games/stockfish"


class Engine:
    def __init__(self):
        self.p = subprocess.Popen([STOCKFISH], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.send("uci")
        self.wait("uciok")

    def send(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()

    def wait(self, prefix):
        lines = []
        while True:
            line = self.p.stdout.readline().strip()
            lines.append(line)
            if line.startswith(prefix):
                return lines

    def legal_moves(self, fen):
        self.send(f"position fen {fen}")
        self.send("go perft 1")
        out = self.wait("Nodes searched")
        return [l.split(":")[0] for l in out if ":" in l and not l.startswith("Nodes")]

    def fen_after(self, fen, move):
        self.send(f"position fen {fen} moves {move}")
        self.send("d")
        out = self.wait("Checkers")
        return next(l[5:].strip() for l in out if l.startswith("Fen:"))

    def analyse(self, fen, depth):
        self.send("ucinewgame")
        self.send(f"position fen {fen}")
        self.send(f"go depth {depth}")
        out = self.wait("bestmove")
        score = None
        for l in out:
            if " score " in l and " multipv " not in l or " multipv 1 " in l:
                parts = l.split()
                if "score" in parts:
                    i = parts.index("score")
                    score = (parts[i + 1], int(parts[i + 2]))
        return score, out[-1].split()[1]


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 30
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 7)
    engine = Engine()
    found = {}
    start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
    while len(found) < count:
        fen = start
        for ply in range(160):
            moves = engine.legal_moves(fen)
            if not moves:
                break
            if ply >= 8:
                score, best = engine.analyse(fen, 14)
                if score and score[0] == "mate" and score[1] in (2, 3) and fen not in found:
                    # The stated length must hold at a deeper look too.
                    deeper, _ = engine.analyse(fen, 20)
                    if deeper == score:
                        found[fen] = score[1]
                        print(f"{fen};{score[1]}", flush=True)
                        break
            if ply < 6 or rng.random() < 0.25:
                move = rng.choice(moves)
            else:
                _, move = engine.analyse(fen, 3)
            fen = engine.fen_after(fen, move)


if __name__ == "__main__":
    main()
