// The backend pays a win only with a proof it replays by the game's rules: every level of the
// shipped pack, as the backend loads it, can be won with a proof it accepts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chess/ai/MateProver.h"
#include "chess/rules/Board.h"
#include "chess/rules/MoveGenerator.h"
#include "chess/rules/Notation.h"
#include "server/domain/Settings.h"
#include "server/domain/wallet/WinProof.h"

namespace {

// Under the sanitizers every tenth level (the same code paths); the release run takes them all.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kEvery = 10;
#else
constexpr size_t kEvery = 1;
#endif

TEST(PackWinProof, EveryShippedLevelIsWonWithAProofTheBackendAccepts) {
    auto loaded = Torvan::Server::LoadDataPack(CHESSPUZZLE_ASSETS_DIR, "");
    ASSERT_EQ(loaded.Error(), "");
    Torvan::Server::DataPack data = std::move(*loaded);
    ASSERT_GE(data.levels.size(), 1000u);
    Levels::MateProver prover(18);
    Chess::MoveGenerator generator;
    for (size_t i = 0; i < data.levels.size(); i += kEvery) {
        const auto& level = data.levels[i];
        SCOPED_TRACE("level " + std::to_string(i + 1) + " " + level.fen);
        Chess::Board board;
        ASSERT_EQ(board.TryLoadPosition(level.fen), "");
        // White mates within what is left; black answers differently from level to level.
        std::vector<std::string> moves;
        for (int left = level.moveLimit; left >= 1; left--) {
            const Chess::Move mate = prover.FirstMatingMove(board, left);
            ASSERT_FALSE(mate.IsInvalid()) << "no mate in " << left << " after " << ::testing::PrintToString(moves);
            board.MakeMove(mate);
            moves.push_back(Chess::PerftUtility::MoveName(mate));
            Chess::MoveList replies = generator.GenerateMoves(board);
            if (replies.empty()) break;
            const Chess::Move reply = replies[static_cast<int>(i % static_cast<size_t>(replies.size()))];
            board.MakeMove(reply);
            moves.push_back(Chess::PerftUtility::MoveName(reply));
        }
        EXPECT_EQ(Torvan::Server::CheckWinProof(level.fen, level.moveLimit, moves), "");
        // The same game stopped before the mate is no win.
        moves.pop_back();
        EXPECT_NE(Torvan::Server::CheckWinProof(level.fen, level.moveLimit, moves), "");
    }
}

}  // namespace
