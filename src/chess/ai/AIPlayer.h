#pragma once
// The engine's move source in a match. On its turn it plays a book move after a short
// pause, or runs the search: on the calling thread, or (normally) on a worker thread with
// a time budget after which the search is told to stop. The found move crosses to the
// main thread through an atomic flag (release on the writer, acquire in Update), and
// Update, called every frame on the main thread, delivers it through ChoseMove.
//
// The board handed in is the search board; while a threaded search runs it belongs to the
// worker. Call Stop() (or destroy the player) before the board is reloaded: it ends the
// search and waits for the worker, which takes a few milliseconds at most.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "chess/ai/AISettings.h"
#include "chess/ai/Book.h"
#include "chess/ai/Player.h"
#include "chess/ai/Search.h"
#include "chess/ai/SharedSlot.h"
#include "chess/rules/Board.h"

namespace Chess::Game {

// A one-shot cancellation flag with a cancellable wait.
class CancellationSource {
public:
    void Cancel();
    bool IsCancellationRequested() const;
    // Waits until the time has passed or Cancel was called; true when cancelled.
    bool WaitFor(std::chrono::milliseconds duration);

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    bool _cancelled = false;
};

class AIPlayer : public Player {
public:
    static constexpr int bookMoveDelayMillis = 250;

    AIPlayer(Board& board, AISettings& settings);
    ~AIPlayer() override;

    void Update() override;
    void NotifyTurnToMove() override;

    // Ends a running search or a pending book move, waits for the player's threads and
    // discards an undelivered move. Afterwards the board belongs to the caller. Main thread.
    void Stop();

    Search& GetSearch() { return search; }
    const Book& GetBook() const { return book; }
    // Why the book could not be used (empty when it loaded).
    const std::string& BookError() const { return _bookError; }
    // A found move waits for the next Update.
    bool MoveReady() const { return moveFound.load(std::memory_order_acquire); }
    // The current threaded search's time-out has been cancelled (the search completed
    // first); false while it is pending or when no time-out was started.
    bool TimerCancelled() const {
        auto timer = cancelSearchTimer.Load();
        return timer && timer->IsCancellationRequested();
    }
    // Waits for the player's threads without ending the search (blocks while it runs).
    void WaitForThreads() { JoinThreads(); }

private:
    void StartSearch();
    void StartThreadedSearch();
    void TimeOutThreadedSearch(const std::shared_ptr<CancellationSource>& timer);
    void PlayBookMove(Move bookMove);
    void OnSearchComplete(Move move, const std::shared_ptr<CancellationSource>& timer);
    void JoinThreads();

    AISettings& settings;
    Board& board;
    Search search;
    Book book;
    std::string _bookError;
    // Set while the current turn plays a book move: its record is what the display shows.
    std::optional<SearchDiagnostics> _bookDiagnostics;

    std::atomic<bool> moveFound{false};
    std::atomic<uint16_t> move{0};
    SharedSlot<CancellationSource> cancelSearchTimer;
    std::shared_ptr<CancellationSource> _bookDelay;
    // The time-out of the current turn's threaded search, read on the worker.
    std::shared_ptr<CancellationSource> _currentTimer;

    std::thread _worker;
    std::thread _timer;
    std::thread _bookThread;
    Signal<>::Token _abortSubscription = 0;
    Signal<Move>::Token _completeSubscription = 0;
};

}  // namespace Chess::Game
