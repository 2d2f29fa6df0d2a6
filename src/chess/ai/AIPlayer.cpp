#include "chess/ai/AIPlayer.h"

#include "chess/rules/FenUtility.h"
#include "chess/rules/Log.h"
#include "chess/rules/MoveGenerator.h"
#include "chess/rules/Notation.h"

namespace Chess::Game {
namespace {

// A broken or missing book is reported once per distinct problem, not at every position
// load (a new player is created for each). Main thread only.
void ReportBookProblemOnce(const std::string& problem) {
    static std::string lastReported;
    if (problem == lastReported) return;
    lastReported = problem;
    Log("Opening book not used: " + problem);
}

}  // namespace

void CancellationSource::Cancel() {
    {
        std::lock_guard lock(_mutex);
        _cancelled = true;
    }
    _changed.notify_all();
}

bool CancellationSource::IsCancellationRequested() const {
    std::lock_guard lock(_mutex);
    return _cancelled;
}

bool CancellationSource::WaitFor(std::chrono::milliseconds duration) {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, duration, [this] { return _cancelled; });
}

AIPlayer::AIPlayer(Board& b, AISettings& s) : settings(s), board(b), search(b, s) {
    _abortSubscription =
        settings.requestAbortSearch.Add([this] { TimeOutThreadedSearch(cancelSearchTimer.Load()); });
    // The search raises its completion on the searching thread; the timer of the running
    // search is handed over with it (set before the worker starts).
    _completeSubscription =
        search.onSearchComplete.Add([this](Move found) { OnSearchComplete(found, _currentTimer); });

    // A book that is missing or does not parse is reported and the engine plays without
    // one: a match never fails to start because of the book.
    if (!settings.book.has_value()) {
        _bookError = "no book resource";
        if (settings.useBook) ReportBookProblemOnce(_bookError);
    } else {
        BookLoadResult loaded = BookCreator::LoadBookFromFile(*settings.book);
        if (loaded.ok()) {
            book = std::move(loaded.book);
        } else {
            _bookError = loaded.error;
            ReportBookProblemOnce(_bookError);
        }
    }
}

AIPlayer::~AIPlayer() {
    // The settings record outlives its players: a dropped player must not stay subscribed.
    settings.requestAbortSearch.Remove(_abortSubscription);
    Stop();
}

void AIPlayer::NotifyTurnToMove() {
    JoinThreads();
    _bookDiagnostics.reset();
    moveFound.store(false, std::memory_order_release);

    Move bookMove = Move::InvalidMove();
    if (settings.useBook && board.plyCount <= settings.maxBookPly && book.HasPosition(board.ZobristKey)) {
        bookMove = book.GetRandomBookMoveWeighted(board.ZobristKey);
        // The board makes moves without a legality test, so a move from a damaged book (or
        // a key shared by another position) must not reach it: search instead.
        MoveGenerator generator;
        if (!generator.GenerateMoves(board, true).Contains(bookMove)) {
            ReportBookProblemOnce("book move " + std::to_string(bookMove.Value()) + " is not legal in " +
                                  FenUtility::CurrentFen(board));
            bookMove = Move::InvalidMove();
        }
    }

    if (bookMove.IsInvalid()) {
        if (settings.useThreading) {
            StartThreadedSearch();
        } else {
            StartSearch();
        }
        return;
    }

    SearchDiagnostics diagnostics = search.Diagnostics();
    diagnostics.isBook = true;
    diagnostics.moveVal = PGNCreator::NotationFromMove(FenUtility::CurrentFen(board), bookMove);
    diagnostics.move = bookMove.Name();
    _bookDiagnostics = diagnostics;
    settings.diagnostics = diagnostics;
    auto delay = std::make_shared<CancellationSource>();
    _bookDelay = delay;
    _bookThread = std::thread([this, delay, bookMove] {
        if (!delay->WaitFor(std::chrono::milliseconds(bookMoveDelayMillis))) PlayBookMove(bookMove);
    });
}

void AIPlayer::StartSearch() {
    _currentTimer = nullptr;
    search.StartSearch();
    moveFound.store(true, std::memory_order_release);
}

void AIPlayer::StartThreadedSearch() {
    // Cleared here, before the worker exists, so a time-out or Stop() that comes before
    // the worker's first node still ends the search.
    search.ClearAbort();
    // Endless mode has no time-out at all.
    auto timer = settings.endlessSearchMode ? nullptr : std::make_shared<CancellationSource>();
    _currentTimer = timer;
    cancelSearchTimer.Store(timer);
    _worker = std::thread([this] { search.StartSearch(Search::AbortFlag::Keep); });
    if (timer) {
        const auto budget = std::chrono::milliseconds(settings.searchTimeMillis);
        _timer = std::thread([this, timer, budget] {
            timer->WaitFor(budget);
            TimeOutThreadedSearch(timer);
        });
    }
}

void AIPlayer::TimeOutThreadedSearch(const std::shared_ptr<CancellationSource>& timer) {
    // A cancelled timer means the search has already completed.
    if (!timer || !timer->IsCancellationRequested()) search.EndSearch();
}

void AIPlayer::OnSearchComplete(Move found, const std::shared_ptr<CancellationSource>& timer) {
    if (timer) timer->Cancel();
    // A budget that ended inside the first iteration leaves no completed result: deliver
    // the best move known so far, else the first move of the ordered root list.
    if (found.IsInvalid()) found = search.BestMoveOrFallback();
    move.store(found.Value(), std::memory_order_relaxed);
    moveFound.store(true, std::memory_order_release);
}

void AIPlayer::PlayBookMove(Move bookMove) {
    move.store(bookMove.Value(), std::memory_order_relaxed);
    moveFound.store(true, std::memory_order_release);
}

void AIPlayer::Update() {
    if (moveFound.load(std::memory_order_acquire)) {
        moveFound.store(false, std::memory_order_relaxed);
        ChoseMove(Move(move.load(std::memory_order_relaxed)));
    }
    settings.diagnostics = _bookDiagnostics ? *_bookDiagnostics : search.Diagnostics();
}

void AIPlayer::Stop() {
    search.EndSearch();
    if (auto timer = cancelSearchTimer.Load()) timer->Cancel();
    if (_bookDelay) _bookDelay->Cancel();
    JoinThreads();
    moveFound.store(false, std::memory_order_release);
}

void AIPlayer::JoinThreads() {
    if (_worker.joinable()) _worker.join();
    if (_timer.joinable()) _timer.join();
    if (_bookThread.joinable()) _bookThread.join();
}

}  // namespace Chess::Game
