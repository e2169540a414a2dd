#include "sax_pieces.hpp"

#include "sax_events.hpp"
#include "sax_parse.hpp"
#include "sax_pipeline.hpp"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_set>
#include <vector>

#include <sched.h>

namespace Orvex::Spreadsheet::XMLReader::Sax {

unsigned Processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// Where a row's start tag ("<Row" or "<p:Row") begins at or after `from` (which is past the
// text's start); npos for none. A guess only: a comment or a CDATA section may hold the same
// text, as the parse finds out.
std::size_t RowStart(std::string_view text, std::size_t from) {
    auto const name_byte = [](char c) {
        auto const u = static_cast<unsigned char>(c);
        return std::isalnum(u) || c == '_' || c == '-' || c == '.' || u >= 0x80;
    };
    for (std::size_t at = from; (at = text.find("Row", at)) != std::string_view::npos; at += 3) {
        if (at == 0) continue;
        if (at + 3 >= text.size()) break;
        char const after = text[at + 3];
        if (after != ' ' && after != '\t' && after != '\r' && after != '\n' && after != '>' &&
            after != '/')
            continue;
        if (text[at - 1] == '<') return at - 1;
        if (text[at - 1] != ':') continue;
        std::size_t b = at - 1;
        std::size_t const limit = b > 64 ? b - 64 : 0;
        while (b > limit && name_byte(text[b - 1]))
            --b;
        if (b > from && b < at - 1 && text[b - 1] == '<') return b - 1;
    }
    return std::string_view::npos;
}

// A long stream read in pieces parsed side by side. Every piece after the first begins where
// a row's start tag seems to, and is parsed inside copies of the start tags of the elements
// open there, as the pieces parsed before it suggest. The handler takes the pieces in order,
// each once the piece before it has confirmed its start: that one ended between two tokens,
// inside exactly the start tags the next was parsed in, and the document's root still open.
// A piece parsed inside the wrong tags is parsed again. A piece that cannot be confirmed (a
// comment that holds a row's start tag, a document that is not well-formed or not in UTF-8, a
// stretch too long without a row) hands the rest to one parse from the start of the document,
// which shows the handler only what the pieces had not.
class Pieces {
public:
    typedef PiecesOutcome Outcome;

    // head: the stream's first bytes, already read.
    Pieces(std::istream& in, SAXHandler& handler, std::string head, StreamOptions const& options)
        : in_(in), replay_(handler), size_(std::max<std::size_t>(options.piece, 64)),
          workers_(options.workers), pending_(head.begin(), head.end()), own_(workers_ + 1) {}
    Pieces(Pieces const&) = delete;
    Pieces& operator=(Pieces const&) = delete;
    ~Pieces() { Cancel(); }

    // The document through the handler; `from` is the first byte of the stream the handler
    // has not seen from the pieces. The handler's exception goes through.
    Outcome Run(std::uint64_t& from) {
        from = 0;
        Start([this] { Split(); });
        for (unsigned i = 0; i < workers_; ++i)
            Start([this, i] { Work(own_[i]); });
        std::vector<std::string> open; // the start tags open where the next piece begins
        for (bool first = true;; first = false) {
            Piece* piece = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                forHandler_.wait(lock, [&] {
                    return (!pieces_.empty() && pieces_.front()->parsed) ||
                           (pieces_.empty() && split_);
                });
                if (pieces_.empty()) {
                    if (splitFailure_) std::rethrow_exception(splitFailure_);
                    return Outcome::takeover;
                }
                piece = pieces_.front().get();
            }
            if (piece->failure) std::rethrow_exception(piece->failure);
            if (!first && piece->open != open) {
                ParsePiece(*piece, open, own_.back());
                // The workers guessed wrong (a new sheet began): the pieces to come are
                // guessed from this one's end.
                std::lock_guard<std::mutex> lock(mutex_);
                if (piece->clean && !piece->last) {
                    guess_ = piece->end;
                    guessedAt_ = std::max(guessedAt_, piece->at);
                }
            }
            if (piece->failure) std::rethrow_exception(piece->failure);
            if (!piece->clean) return Outcome::takeover;
            for (auto const& batch : piece->batches)
                if (!replay_(*batch)) return Outcome::refused;
            from = piece->at + piece->raw.size();
            if (piece->last) return Outcome::parsed;
            open = std::move(piece->end);
            for (auto& batch : piece->batches)
                Recycle(std::move(batch));
            std::lock_guard<std::mutex> lock(mutex_);
            spareText_.push_back(std::move(piece->raw));
            pieces_.pop_front();
            forSplitter_.notify_one();
        }
    }

private:
    // What a thread parses with: its names stay while its batches do; its parser's buffer
    // serves each piece.
    struct Worker {
        std::unordered_set<std::string> names;
        std::unique_ptr<XML_ParserStruct, Parse::Free> parser;
    };

    struct Piece {
        std::uint64_t at = 0; // its first byte's offset in the stream
        Text raw;
        bool first = false, last = false;
        bool parsed = false;                // once, by a worker
        bool clean = false;                 // confirms where the next piece begins
        std::vector<std::string> open, end; // the start tags open where it begins, ends
        std::vector<std::unique_ptr<Batch>> batches;
        std::exception_ptr failure;
    };

    static constexpr char const marker[] = "<_/>";

    // Parses a piece inside the given start tags: a start tag just past it (the marker) shows
    // it ended between two tokens.
    void ParsePiece(Piece& piece, std::vector<std::string> open, Worker& worker) {
        piece.open = std::move(open);
        piece.end.clear();
        piece.clean = false;
        piece.failure = nullptr;
        for (auto& batch : piece.batches)
            Recycle(std::move(batch));
        piece.batches.clear();
        try {
            std::size_t wrapper = 0;
            for (auto const& tag : piece.open)
                wrapper += tag.size();
            Window window;
            window.skip = wrapper;
            window.tags = !piece.last;
            if (!piece.last) window.end = wrapper + piece.raw.size();
            if (!worker.parser) worker.parser.reset(NewParser());
            if (!worker.parser) throw std::bad_alloc();
            Parse parse(
                worker.names,
                [&](Batch& batch) {
                    piece.batches.push_back(SpareBatch());
                    std::swap(*piece.batches.back(), batch);
                    return true;
                },
                window, worker.parser.get());
            // The parse fills batches from the spares, and gives its own back (one that throws
            // lets it go).
            std::unique_ptr<Batch> own = SpareBatch();
            parse.SwapBatch(*own);
            bool fed = true;
            for (auto const& tag : piece.open)
                fed = fed && parse.Feed(tag.data(), tag.size(), false);
            fed = fed && parse.Feed(piece.raw.data(), piece.raw.size(), piece.last);
            if (piece.last) {
                piece.clean = fed;
            } else {
                if (fed) parse.Feed(marker, sizeof marker - 1, false);
                piece.clean = parse.Ended() && !parse.Tags().empty();
            }
            parse.SwapBatch(*own);
            Recycle(std::move(own));
            if (piece.first && (!parse.Utf8() || Wide(piece.raw))) piece.clean = false;
            if (!piece.clean || piece.last) return;
            for (auto const& [at, size] : parse.Tags()) {
                if (at < wrapper)
                    piece.end.push_back(piece.open[piece.end.size()]);
                else
                    piece.end.emplace_back(piece.raw, at - wrapper, size);
            }
        } catch (...) {
            piece.failure = std::current_exception();
        }
    }

    // A document that starts as UTF-16 does.
    static bool Wide(Text const& raw) {
        return raw.size() < 2 || raw[0] == '\0' || raw[1] == '\0' ||
               (raw[0] == '\xFE' && raw[1] == '\xFF') || (raw[0] == '\xFF' && raw[1] == '\xFE');
    }

    // A new batch comes at the size a piece fills (its memory untouched until used): grown
    // by doubling, it would free on one thread what another allocated, and the freed memory
    // would be given back to the system and asked for again.
    std::unique_ptr<Batch> SpareBatch() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (spareBatches_.empty()) {
            lock.unlock();
            auto batch = std::make_unique<Batch>();
            batch->events.reserve(std::min(Batch::most_events + 1, size_ / 8));
            batch->attributes.reserve(std::min(Batch::most_events, size_ / 16));
            batch->text.reserve(std::min(Batch::most_text, size_) + 4096);
            return batch;
        }
        auto batch = std::move(spareBatches_.back());
        spareBatches_.pop_back();
        return batch;
    }

    void Recycle(std::unique_ptr<Batch> batch) {
        if (!batch) return;
        batch->Clear();
        std::lock_guard<std::mutex> lock(mutex_);
        spareBatches_.push_back(std::move(batch));
    }

    // Cuts the stream into pieces. Until the first piece is parsed no other goes to the
    // workers: its end is every later piece's first guess.
    void Split() {
        std::uint64_t at = 0;
        bool first = true;
        try {
            std::size_t searched = 0; // of pending_, for a row's start
            bool eof = false;
            for (;;) {
                std::size_t cut = std::string::npos;
                for (;;) {
                    if (pending_.size() >= size_) {
                        cut = RowStart(pending_, std::max(searched, size_ / 2));
                        if (cut != std::string::npos) break;
                        searched = pending_.size() > 8 ? pending_.size() - 8 : 0;
                    }
                    if (eof) break;
                    if (pending_.size() > 16 * size_ + (4 << 20)) {
                        Stop();
                        return;
                    }
                    std::size_t const old = pending_.size();
                    pending_.resize(old + read_);
                    in_.read(&pending_[old], static_cast<std::streamsize>(read_));
                    pending_.resize(old + static_cast<std::size_t>(in_.gcount()));
                    if (in_.bad()) {
                        Stop();
                        return;
                    }
                    eof = pending_.size() < old + read_;
                }
                bool const last = cut == std::string::npos;
                auto piece = std::make_unique<Piece>();
                piece->at = at;
                piece->first = first;
                piece->last = last;
                Text next = SpareText();
                if (!last) next.assign(pending_, cut, std::string::npos), pending_.resize(cut);
                piece->raw = std::move(pending_);
                pending_ = std::move(next);
                at += piece->raw.size();
                searched = 0;
                {
                    std::unique_lock<std::mutex> lock(mutex_);
                    forSplitter_.wait(
                        lock, [&] { return cancelled_ || pieces_.size() < 2 * workers_ + 2; });
                    if (!first)
                        forSplitter_.wait(
                            lock, [&] { return cancelled_ || !guess_.empty() || refused_; });
                    if (cancelled_ || refused_) {
                        split_ = true;
                        forHandler_.notify_one();
                        return;
                    }
                    queue_.push_back(piece.get());
                    pieces_.push_back(std::move(piece));
                    forWorkers_.notify_one();
                }
                if (last) return Stop();
                first = false;
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            splitFailure_ = std::current_exception();
            split_ = true;
            forHandler_.notify_one();
        }
    }

    Text SpareText() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (spareText_.empty()) return {};
        Text text = std::move(spareText_.back());
        spareText_.pop_back();
        text.clear();
        return text;
    }

    // No more pieces.
    void Stop() {
        std::lock_guard<std::mutex> lock(mutex_);
        split_ = true;
        forHandler_.notify_one();
    }

    void Work(Worker& worker) {
        for (;;) {
            Piece* piece = nullptr;
            std::vector<std::string> guess;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                forWorkers_.wait(lock, [&] { return cancelled_ || !queue_.empty(); });
                if (cancelled_) return;
                piece = queue_.front();
                queue_.pop_front();
                if (!piece->first) guess = guess_;
            }
            ParsePiece(*piece, std::move(guess), worker);
            std::lock_guard<std::mutex> lock(mutex_);
            piece->parsed = true;
            // Only a piece parsed inside the current guess may change it: one parsed inside a
            // guess found wrong would bring that guess back.
            if (piece->clean && !piece->last && piece->at >= guessedAt_ && piece->open == guess_) {
                guess_ = piece->end;
                guessedAt_ = piece->at;
            }
            if (piece->first && !piece->clean) refused_ = true;
            forHandler_.notify_one();
            forSplitter_.notify_one();
        }
    }

    void Cancel() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            cancelled_ = true;
        }
        forHandler_.notify_all();
        forWorkers_.notify_all();
        forSplitter_.notify_all();
        std::unique_lock<std::mutex> lock(mutex_);
        forHandler_.wait(lock, [&] { return running_ == 0; });
    }

    // Runs the task on a kept thread; Cancel waits for it.
    void Start(std::function<void()> task) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++running_;
        }
        try {
            Threads::Shared().Run(std::move(task), [this] {
                std::lock_guard<std::mutex> lock(mutex_);
                --running_;
                forHandler_.notify_all();
            });
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            --running_;
            throw;
        }
    }

    std::istream& in_;
    Replay replay_;
    std::size_t const size_;
    std::size_t const read_ = std::clamp<std::size_t>(size_ / 4, 4096, 65536); // at once
    unsigned const workers_;
    Text pending_; // read, not yet cut (the splitter's)
    // Each worker's, and the handler's thread's last.
    std::vector<Worker> own_;
    unsigned running_ = 0; // tasks started, not yet ended

    std::mutex mutex_;
    // What the handler's thread, the workers and the splitter wait for.
    std::condition_variable forHandler_, forWorkers_, forSplitter_;
    std::deque<std::unique_ptr<Piece>> pieces_; // cut, not yet taken by the handler
    std::deque<Piece*> queue_;                  // cut, not yet parsed
    std::vector<std::unique_ptr<Batch>> spareBatches_;
    std::vector<Text> spareText_;
    std::vector<std::string> guess_; // the end of the latest piece parsed cleanly, or none yet
    std::uint64_t guessedAt_ = 0;
    bool refused_ = false; // the first piece did not parse cleanly
    bool split_ = false;   // the splitter has stopped
    std::exception_ptr splitFailure_;
    bool cancelled_ = false;
};

} // namespace

PiecesOutcome ParseInPieces(std::istream& in, SAXHandler& handler, std::string head,
                            StreamOptions const& options, std::uint64_t& from) {
    return Pieces(in, handler, std::move(head), options).Run(from);
}

} // namespace Orvex::Spreadsheet::XMLReader::Sax
