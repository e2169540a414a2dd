/*
 * Walks the elements of a value, whether a cell range, an array, a computed range, a list of areas
 * or a single value, and turns them into numbers, counts, matrices or pairs. The collectors rest
 * on for_each_element and differ in the kinds they accept and in whether an error value is skipped
 * or thrown. For cell ranges that keeps_reads admits, partial results stay in the grid as running
 * reads, so a range that has grown needs only its new rows read. Such a read is marked busy while
 * it evaluates cells, and callers that meet a busy one compute without it.
 */
#include <orvex/expression/collectors.hpp>
#include <orvex/expression/function.hpp>

#include <boost/container/small_vector.hpp>

#include <cstring>

namespace Orvex::Spreadsheet::Expression {

namespace {

bool never(expression const&) {
    return false;
}

// An element of a matrix as a number; an error value ends the evaluation with it.
double to_double(expression const& e) {
    if (is<number>(e)) return as<number>(e).c_double();
    if (is<error>(e)) throw error_result(as<error>(e).get_error_type());
    return xpr<number>(e).c_double();
}

std::vector<double> into_vector(void (*collect)(expression const&, context&, predicate,
                                                number_sink),
                                expression const& value, context& c, predicate accept) {
    std::vector<double> out;
    collect(value, c, accept, [&out](double x) { out.push_back(x); });
    return out;
}

// The elements of an array or computed range, each evaluated once.
template <class R>
void visit_elements(R const& r, context& c, element_visitor visit) {
    for (unsigned i = 0; i < r.size(); ++i)
        if (!visit(r.get(i)(c))) return;
}

// The width and height of an array, a computed range or a cell range; false for
// any other value.
bool shape_of(expression const& value, unsigned& width, unsigned& height) {
    auto take = [&](auto const& r) {
        width = r.width();
        height = r.height();
        return true;
    };
    if (is<array>(value)) return take(as<array>(value));
    if (is<auto_range>(value)) return take(as<auto_range>(value));
    if (is<static_range2>(value)) return take(as<static_range2>(value));
    return false;
}

// Visits the positions of a value that has a shape in row-major order, with their
// element values; a cell range only where a cell exists.
void for_each_position(expression const& value, context& c,
                       function_ref<void(unsigned, expression const&)> visit) {
    if (!is<static_range2>(value)) {
        // Arrays and computed ranges yield every element in order, so a plain counter gives the
        // position. A cell range skips cells that don't exist, so there the position has to come
        // from the cell's own coordinates.
        unsigned i = 0;
        for_each_element(value, c, [&](expression const& e) {
            visit(i++, e);
            return true;
        });
        return;
    }
    static_range2 const& r = as<static_range2>(value);
    rectangle const& area = r.area();
    r.for_each_existing([&](address2* cell) {
        // In a range 3 wide that starts at column 2, row 2, the cell at column 3, row 3 gets
        // position 1 + 1 * 3 = 4.
        visit(cell->get_column_index() - area.column1 +
                  (cell->get_row_index() - area.row1) * r.width(),
              cell->get_value(c));
        return true;
    });
}

} // namespace

bool accept_any(expression const&) {
    return true;
}
bool is_neither_string_nor_booleanx(expression const& e) {
    return !is<string>(e) && !is<booleanx>(e);
}
bool is_neither_string_nor_blank(expression const& e) {
    return !is<string>(e) && !is<blank>(e);
}
bool is_neither_booleanx_nor_array(expression const& e) {
    return !is<booleanx>(e) && !is<array>(e);
}
bool is_not_array(expression const& e) {
    return !is<array>(e);
}
bool is_not_booleanx(expression const& e) {
    return !is<booleanx>(e);
}
bool is_error_value(expression const& e) {
    return is<error>(e);
}

void for_each_element(expression const& value, context& c, element_visitor visit) {
    // A cell range, the commonest, first.
    if (is<static_range2>(value)) {
        as<static_range2>(value).for_each_existing(
            [&](address2* cell) { return visit(cell->get_value(c)); });
    } else if (is<array>(value)) {
        visit_elements(as<array>(value), c, visit);
    } else if (is<auto_range>(value)) {
        visit_elements(as<auto_range>(value), c, visit);
    } else if (is<ranges>(value)) {
        for (auto const& area : as<ranges>(value)) {
            // The nested call returns nothing, so a visitor's wish to stop would end only the
            // current area. The flag carries it out to this loop.
            bool go_on = true;
            for_each_element((*area)(c), c, [&](expression const& e) { return go_on = visit(e); });
            if (!go_on) return;
        }
    } else {
        visit(value);
    }
}

void collect_numbers_checked(expression const& value, context& c, predicate accept,
                             number_sink add) {
    for_each_element(value, c, [&](expression const& e) {
        if (is<error>(e)) throw error_result(as<error>(e).get_error_type());
        add(xpr_if<number>(e, accept).c_double());
        return true;
    });
}

// An accepted number is added directly. A rejected kind, an error value or a missing value is
// skipped, or fails the whole call if rethrow picks it. Anything else is converted, and a failed
// conversion is again skipped or passed on as rethrow decides.
void collect_numbers_by_kind(expression const& value, context& c, predicate accept,
                             predicate rethrow, number_sink add) {
    for_each_element(value, c, [&](expression const& e) {
        if (is<number>(e) && accept(e)) {
            add(as<number>(e).c_double());
            return true;
        }
        // Rejected kinds and error values fail without the cost of an exception.
        if (!accept(e) || is<error>(e) || is<missing>(e)) {
            if (rethrow(e)) throw_bad_cast();
            return true;
        }
        try {
            add(xpr<number>(e).c_double());
        } catch (std::bad_cast const&) {
            if (rethrow(e)) throw;
        }
        return true;
    });
}

void collect_numbers(expression const& value, context& c, predicate accept, number_sink add) {
    collect_numbers_by_kind(value, c, accept, never, add);
}

std::vector<double> collect_numbers_checked(expression const& value, context& c, predicate accept) {
    return into_vector(collect_numbers_checked, value, c, accept);
}

std::vector<double> collect_numbers_by_kind(expression const& value, context& c, predicate accept,
                                            predicate rethrow) {
    std::vector<double> out;
    collect_numbers_by_kind(value, c, accept, rethrow, [&out](double x) { out.push_back(x); });
    return out;
}

std::vector<double> collect_numbers(expression const& value, context& c, predicate accept) {
    return into_vector(collect_numbers, value, c, accept);
}

// Stops at the first error value in visiting order. If there is none, the result is error_value,
// so the return value alone does not show that an error was found.
error::errors first_error_in(expression const& value, context& c) {
    error::errors code = error::error_value;
    for_each_element(value, c, [&](expression const& e) {
        if (!is<error>(e)) return true;
        code = as<error>(e).get_error_type();
        return false;
    });
    return code;
}

// Turns a failed conversion into an evaluation error: an error value ends the evaluation with its
// own code, anything else with error_value.
double number_argument(expression const& value) {
    try {
        return xpr<number>(value).c_double();
    } catch (std::bad_cast const&) {
        throw error_result(is<error>(value) ? as<error>(value).get_error_type()
                                            : error::error_value);
    }
}

argument_form form_of(expression const& value) {
    if (is<static_range2>(value) || is<ranges>(value)) return argument_form::cells;
    if (is<array>(value) || is<auto_range>(value)) return argument_form::array;
    return argument_form::direct;
}

void for_each_argument_element(expression const& value, argument_form form, context& c,
                               element_visitor visit) {
    if (form == argument_form::direct)
        visit(value);
    else
        for_each_element(value, c, visit);
}

// Returns whether x was set. There is no branch for a plain number, so callers deal with that case
// first. Dates count in every reading; texts count as 0 and booleans as 1 or 0 only in a_form. An
// error value throws, except in the counted reading, which leaves it out.
bool aggregate_other_element(expression const& e, aggregate_reading reading, double& x) {
    if (is<datetime>(e)) {
        x = as<datetime>(e).c_double();
        return true;
    }
    if (is<error>(e)) {
        if (reading == aggregate_reading::counted) return false;
        throw error_result(as<error>(e).get_error_type());
    }
    if (reading != aggregate_reading::a_form) return false;
    if (is<string>(e)) {
        x = 0;
        return true;
    }
    if (is<booleanx>(e)) {
        x = as<booleanx>(e).c_bool() ? 1 : 0;
        return true;
    }
    return false;
}

void aggregate_numbers(expression const& value, argument_form form, context& c,
                       aggregate_reading reading, number_sink add) {
    if (form == argument_form::direct) {
        // A blank or missing direct argument adds nothing, but any other must convert to a number
        // or the evaluation ends with an error. Elements of ranges and arrays go through
        // aggregate_element instead, which may leave them out.
        if (is<blank>(value) || is<missing>(value)) return;
        add(number_argument(value));
        return;
    }
    for_each_element(value, c, [&](expression const& e) {
        double x = 0;
        if (aggregate_element(e, reading, x)) add(x);
        return true;
    });
}

namespace {
computing_switch reads_switch;
} // namespace

computing_switch& kept_reads() {
    return reads_switch;
}

void running_read::read_rows(static_range2 const& r, unsigned from, context& c) {
    unsigned last = from == 0 ? 0 : from - 1;
    r.for_each_in_rows(from, r.area().row2, [&](address2* cell) {
        last = cell->get_row_index();
        if (take(*cell, cell->get_value(c), c)) return true;
        stopped = true;
        return false;
    });
    // next_row is the first row not yet taken. A read stopped by a cell in row 7 sets it to 8,
    // from which kept_running_read derives 7 as the last row the result depends on.
    next_row = stopped ? last + 1 : r.area().row2 + 1;
    finish();
}

bool numbers_read::take(address2&, expression const& value, context&) {
    double x = 0;
    if (is<error>(value) && reading_ != aggregate_reading::counted) {
        // The error is stored rather than thrown, so the read ends in an orderly state and can be
        // kept. It is raised later, when the result is handed out.
        error_ = as<error>(value).get_error_type();
        return false;
    }
    if (aggregate_element(value, reading_, x)) add(&x, 1);
    return true;
}

// Does the work of the general read_rows and take in one loop, passing numbers to add in batches
// of up to 64 instead of one by one.
void numbers_read::read_rows(static_range2 const& r, unsigned from, context& c) {
    constexpr unsigned size = 64;
    double pending[size];
    unsigned count = 0, last = 0;
    r.for_each_in_rows(from, r.area().row2, [&](address2* cell) {
        expression const& value = cell->get_value(c);
        // A number, the commonest, first.
        if (is<number>(value)) {
            pending[count] = as<number>(value).c_double();
        } else if (is<error>(value) && reading_ != aggregate_reading::counted) {
            error_ = as<error>(value).get_error_type();
            last = cell->get_row_index();
            stopped = true;
            return false;
        } else if (!aggregate_element(value, reading_, pending[count])) {
            // count does not move, so the next value overwrites this slot.
            return true;
        }
        if (++count == size) {
            add(pending, count);
            count = 0;
        }
        return true;
    });
    // Also runs after a stop, so the numbers ahead of the error still reach add.
    if (count) add(pending, count);
    next_row = stopped ? last + 1 : r.area().row2 + 1;
    finish();
}

// Returns null whenever the caller has to compute by itself: the range is not one to keep, the key
// overflowed, the read is busy, or this request only prepares for a later one. A returned read may
// have stopped at an error, which the caller must check for.
std::shared_ptr<running_read> kept_running_read(static_range2 const& r, read_key key, context& c,
                                                function_ref<std::shared_ptr<running_read>()> make,
                                                keep_reads keep, read_columns const* beside,
                                                std::size_t beside_count) {
    if (!keeps_reads(r)) return nullptr;
    cell_grid* const g = r.grid();
    rectangle const& a = r.area();
    // The last row is left out of the key on purpose: ranges with the same first row and columns
    // but different ends then share one read, which grows downwards.
    key.add(a.column1);
    key.add(a.row1);
    key.add(a.column2);
    if (key.overflowed) return nullptr;
    auto read = std::static_pointer_cast<running_read>(g->find_read(key));
    // A busy read is partway through its rows, for instance when evaluating one of its cells leads
    // back to the same range. Its state is no valid result yet.
    if (read && read->busy) return nullptr;
    if (!read && keep == keep_reads::first && !g->read_asked_before(key)) return nullptr;
    auto const kept = [&](std::shared_ptr<running_read> const& made) {
        // Nothing taken yet: no change drops it.
        made->first_row = 1;
        made->last_row = 0;
        // The grid is told of the columns beside the range as well, since the result may depend on
        // cells there.
        boost::container::small_vector<read_columns, 4> columns{read_columns{a.column1, a.column2}};
        columns.insert(columns.end(), beside, beside + beside_count);
        g->keep_read(key, made, columns.data(), columns.size());
    };
    // In this mode the first request stores only an empty read marked as noted. The next request
    // finds it and replaces it below with one that really reads.
    if (!read && keep == keep_reads::second) {
        std::shared_ptr<running_read> const note = make();
        note->noted = true;
        kept(note);
        return nullptr;
    }
    // Rows can be added to a read but not taken out. A read of rows 1 to 10 has next_row 11: a
    // request up to row 12 reads two more rows, one up to row 10 uses it as it is, and one up to
    // row 8 needs a new read, as 11 > 9.
    if (!read || read->noted || read->next_row > a.row2 + 1) {
        read = make();
        read->next_row = a.row1;
        kept(read);
    }
    // A stopped read takes no further rows, because the value that stopped it lies above them and
    // already settles the result.
    if (read->next_row <= a.row2 && !read->stopped) {
        // While it reads, a change of any of its rows drops it.
        read->first_row = a.row1;
        read->last_row = a.row2;
        read->busy = true;
        try {
            read->read_rows(r, read->next_row, c);
        } catch (...) {
            read->busy = false;
            read->next_row = ~0u; // taken in part: the next read starts afresh
            throw;
        }
        read->busy = false;
        // Narrows the rows to those really taken, which end at the stopping row if there was one.
        read->last_row = read->next_row - 1;
    }
    return read;
}

namespace {

// A fold's read of a range: the fold's state as the rows read so far left it.
class fold_read final : public numbers_read {
public:
    // Upper limit for a fold's state. The constructor copies fold.bytes unchecked, so fold_numbers
    // must send larger states another way. The state is copied with memcpy and has to be plain
    // data.
    static constexpr std::size_t most_bytes = 64;

    fold_read(number_fold const& fold, aggregate_reading reading)
        : numbers_read(reading), add_(fold.add) {
        std::memcpy(state_, fold.state, fold.bytes);
    }

    void add(double const* x, std::size_t n) override { add_(state_, x, n); }
    std::size_t held_bytes() const override { return sizeof(fold_read); }
    // Hands the fold its state, or ends the evaluation with the error that stopped it.
    void give(number_fold const& fold) const {
        // Checked before the copy, so that on an error the caller's state is not overwritten.
        check();
        std::memcpy(fold.state, state_, fold.bytes);
    }

private:
    void (*add_)(void* state, double const* x, std::size_t n);
    alignas(double) unsigned char state_[most_bytes];
};

// The kinds of the folds' kept reads, from the first row down and from the last row up.
constexpr char fold_kind[] = "fold";
constexpr char suffix_kind[] = "fold from the end";

// The kept read's key: the fold, the reading and the state it starts from.
read_key fold_key(number_fold const& fold, aggregate_reading reading,
                  char const* kind = fold_kind) {
    // The kind keeps downward and upward reads under different keys. The casts from the grid's
    // stored reads to their concrete types depend on that.
    read_key key(kind);
    key.add(fold.name);
    key.add(static_cast<unsigned char>(reading));
    key.add(fold.state, fold.bytes);
    return key;
}

// A fold's read of a range from its last row up, the state of the rows from each row to the
// last kept: the members of a range to a fixed last row (a sum to the end) each take theirs.
// The rows are folded from the last up, so that sums round as added in that order.
class suffix_read final : public running_read {
public:
    // top_ is the first row already folded; starting one below the last row means that none is.
    suffix_read(number_fold const& fold, aggregate_reading reading, unsigned last_row)
        : add_(fold.add), bytes_(fold.bytes), reading_(reading), last_(last_row),
          top_(last_row + 1) {
        std::memcpy(state_, fold.state, fold.bytes);
    }

    // Rows come in through extend, so the cell-by-cell hook has nothing to do here.
    bool take(address2&, expression const&, context&) override { return false; }
    std::size_t held_bytes() const override {
        return sizeof(suffix_read) + states_.capacity() + errors_.capacity() * sizeof(int);
    }
    unsigned top() const { return top_; }

    // Folds the rows from `row` up to the top taken so far, from the bottom up.
    void extend(static_range2 const& r, unsigned row, context& c) {
        constexpr unsigned chunk = 256;
        cell_grid* const g = r.grid();
        rectangle const& a = r.area();
        std::vector<address2*> cells;
        while (top_ > row) {
            unsigned const hi = top_ - 1;
            // Takes at most 256 rows at a time: with hi at 1000 and row at 1, lo becomes 745.
            // Comparing the difference hi - row avoids an unsigned wrap near the top of the sheet.
            unsigned const lo = hi - row < chunk ? row : hi - chunk + 1;
            cells.clear();
            g->append_value_cells(a.column1, lo, a.column2, hi, true, cells);
            std::size_t i = cells.size();
            // Walks rows and cells backwards together, which relies on the cells being listed by
            // ascending row. The test before the decrement lets the loop reach row lo without
            // wrapping below zero.
            for (unsigned at = hi + 1; at-- > lo;) {
                for (; i > 0 && cells[i - 1]->get_row_index() == at; --i) {
                    expression const& value = cells[i - 1]->get_value(c);
                    double x = 0;
                    // Each error found further up replaces the one before, so the code kept for a
                    // row is that of the error nearest to it from above. Folding goes on past an
                    // error, as ranges that start below it still need their states.
                    if (is<error>(value) && reading_ != aggregate_reading::counted)
                        error_ = as<error>(value).get_error_type();
                    else if (aggregate_element(value, reading_, x))
                        add_(state_, &x, 1);
                }
                // Saved for every row, even one without cells, because give finds a state purely
                // by its distance from the last row.
                states_.insert(states_.end(), state_, state_ + bytes_);
                errors_.push_back(error_);
            }
            top_ = lo;
        }
    }
    // Hands the fold the state of the rows from `row` to the last, or ends the evaluation
    // with the first error value among them.
    void give(number_fold const& fold, unsigned row) const {
        // With last row 10, row 7 has index 3, and with 16-byte states its copy starts at byte 48.
        // The row must have been folded already, so extend has to come first. An error code of -1
        // stands for none.
        std::size_t const i = last_ - row;
        if (errors_[i] >= 0) throw error_result(static_cast<error::errors>(errors_[i]));
        std::memcpy(fold.state, states_.data() + i * bytes_, bytes_);
    }

private:
    void (*add_)(void* state, double const* x, std::size_t n);
    std::size_t bytes_;
    aggregate_reading reading_;
    unsigned last_, top_;
    int error_ = -1;
    alignas(double) unsigned char state_[64];
    std::vector<unsigned char> states_; // from the last row up
    std::vector<int> errors_;
};

// The last long range reads that were not kept, a few per thread, by their fold, columns and
// last row: a second read to the same last row from another first row is of a range to a
// fixed last row.
struct missed_read {
    std::size_t key = 0;
    unsigned grid = 0, row1 = 0;
};
// Each key has one slot, chosen by its hash, and a newer key simply overwrites an older one. A
// lost entry only delays the keeping of a read.
thread_local missed_read missed[32];

// The state of a fold over a range to a fixed last row, from a kept suffix_read; false where
// the range is not seen as one.
bool fold_from_end(static_range2 const& r, number_fold const& fold, aggregate_reading reading,
                   context& c) {
    cell_grid* const g = r.grid();
    rectangle const& a = r.area();
    read_key key = fold_key(fold, reading, suffix_kind);
    key.add(a.column1);
    key.add(a.column2);
    // Here the last row is in the key and the first row is not, the reverse of kept_running_read,
    // so ranges that differ only in where they start share one read.
    key.add(a.row2);
    if (key.overflowed) return false;
    auto read = std::static_pointer_cast<suffix_read>(g->find_read(key));
    read_columns const columns{a.column1, a.column2};
    auto const start = [&] {
        auto made = std::make_shared<suffix_read>(fold, reading, a.row2);
        made->first_row = 1; // nothing taken yet
        made->last_row = 0;
        g->keep_read(key, made, &columns, 1);
        return made;
    };
    if (!read) {
        std::size_t const hash = key.hash();
        missed_read& seen = missed[hash % 32];
        // A request for rows 5 to 100 is only remembered. A following one for rows 6 to 100
        // matches in key and grid but has another first row, so a read is kept from then on.
        // Repeating rows 5 to 100 does not count. The comparison must come before the slot is
        // overwritten.
        bool const again = seen.key == hash && seen.grid == g->grid_id() && seen.row1 != a.row1;
        seen = missed_read{hash, g->grid_id(), a.row1};
        if (!again) return false;
        read = start();
    }
    if (read->busy) return false;
    // Rows are folded only if the range starts above what is already held; a range that starts
    // lower finds its state among those saved.
    if (read->top() > a.row1) {
        read->first_row = a.row1;
        read->last_row = a.row2;
        read->busy = true;
        try {
            read->extend(r, a.row1, c);
        } catch (...) {
            read->busy = false;
            start(); // taken in part: the next read starts afresh
            throw;
        }
        read->busy = false;
        read->first_row = read->top();
    }
    read->give(fold, a.row1);
    return true;
}

} // namespace

void fold_numbers(expression const& value, argument_form form, context& c,
                  aggregate_reading reading, number_fold const& fold) {
    // Everything but a single cell range, and any state too large for the fixed buffer, is folded
    // one number at a time straight into the caller's state.
    if (form != argument_form::cells || !is<static_range2>(value) ||
        fold.bytes > fold_read::most_bytes) {
        aggregate_numbers(value, form, c, reading,
                          [&fold](double x) { fold.add(fold.state, &x, 1); });
        return;
    }
    static_range2 const& r = as<static_range2>(value);
    // Tried before the downward read, which cannot serve ranges whose first row varies, as that
    // row is part of its key. If neither read is available, a temporary one on the stack covers
    // the whole range.
    if (keeps_reads(r) && fold_from_end(r, fold, reading, c)) return;
    if (keeps_reads(r))
        if (std::shared_ptr<fold_read> const kept =
                kept_read(r, fold_key(fold, reading), c, fold_read(fold, reading))) {
            kept->give(fold);
            return;
        }
    fold_read plain(fold, reading);
    plain.read_rows(r, r.area().row1, c);
    plain.give(fold);
}

namespace {

class count_read final : public running_read {
public:
    explicit count_read(predicate test) : test_(test) {}

    bool take(address2&, expression const& value, context&) override {
        ++counts.cells;
        if (test_(value)) ++counts.passing;
        return true;
    }
    // No value can stop a count, error values included, so the loop always runs to the last row
    // and next_row follows directly.
    void read_rows(static_range2 const& r, unsigned from, context& c) override {
        r.for_each_in_rows(from, r.area().row2, [&](address2* cell) {
            ++counts.cells;
            if (test_(cell->get_value(c))) ++counts.passing;
            return true;
        });
        next_row = r.area().row2 + 1;
    }
    std::size_t held_bytes() const override { return sizeof(count_read); }

    cell_counts counts;

private:
    predicate test_;
};

} // namespace

cell_counts count_cells(static_range2 const& r, context& c, predicate test) {
    if (keeps_reads(r)) {
        read_key key("count_cells");
        // The test is part of the key, so counts of one range under different tests are kept
        // apart.
        key.add(test);
        if (auto const kept = kept_read(r, key, c, count_read(test))) return kept->counts;
    }
    count_read plain(test);
    plain.read_rows(r, r.area().row1, c);
    return plain.counts;
}

namespace {

// Sums of products of ranges over the same rows, all of the first range's grid and width,
// column by column of their first columns.
class products_read final : public running_read {
public:
    // Needs at least one range, since the width is taken from the first. An error of -1 means that
    // none has been found in that range.
    products_read(static_range2 const* const* ranges, std::size_t count)
        : width_(ranges[0]->width()) {
        for (std::size_t k = 0; k < count; ++k)
            arguments_.push_back(argument{ranges[k]->area().column1, -1});
    }

    bool take(address2&, expression const&, context&) override { return false; }
    void read_rows(static_range2 const& r, unsigned from, context& c) override {
        constexpr unsigned chunk = 256;
        cell_grid* const g = r.grid();
        unsigned const to = r.area().row2;
        std::vector<double> values;
        std::vector<address2*> cells;
        for (unsigned row = from; row <= to && !stopped;) {
            unsigned const last = to - row < chunk ? to : row + chunk - 1;
            std::size_t const positions = std::size_t(width_) * (last - row + 1);
            // Holds one block of positions for each range. Cells that are absent, blank or text
            // keep the 0 set here, which makes the product at their position 0.
            values.assign(positions * arguments_.size(), 0.0);
            for (std::size_t k = 0; k < arguments_.size() && !stopped; ++k) {
                argument& a = arguments_[k];
                cells.clear();
                g->append_value_cells(a.column1, row, a.column1 + width_ - 1, last, true, cells);
                double* const at = values.data() + k * positions;
                for (address2* const cell : cells) {
                    expression const& e = cell->get_value(c);
                    // With a width of 2 and a block starting at row 1, the second column of row 3
                    // has index 2 * 2 + 1 = 5.
                    std::size_t const i = std::size_t(cell->get_row_index() - row) * width_ +
                                          (cell->get_column_index() - a.column1);
                    if (is<number>(e)) {
                        at[i] = as<number>(e).c_double();
                    } else if (is<error>(e)) {
                        // Only the first error of each range is kept. One in a later range doesn't
                        // stop the read, because the first range may still hold an error further
                        // down, and check reports in the order of the ranges.
                        if (a.error < 0) a.error = as<error>(e).get_error_type();
                        // Nothing read later changes a result the first range ends.
                        if (k == 0) stopped = true;
                    } else if (!is<string>(e) && !is<blank>(e)) {
                        try {
                            at[i] = xpr<number>(e).c_double();
                        } catch (std::bad_cast const&) {
                            unreadable = stopped = true;
                        }
                    }
                }
            }
            // Once an error is known the total will not be used, so the products are skipped while
            // the search for errors goes on.
            if (!failed())
                for (std::size_t i = 0; i < positions; ++i) {
                    double p = 1;
                    for (std::size_t k = 0; k < arguments_.size(); ++k)
                        p *= values[k * positions + i];
                    total += p;
                }
            row = last + 1;
        }
        next_row = to + 1;
    }
    std::size_t held_bytes() const override {
        return sizeof(products_read) + arguments_.capacity() * sizeof(argument);
    }
    bool failed() const {
        for (argument const& a : arguments_)
            if (a.error >= 0) return true;
        return unreadable;
    }
    // Ends the evaluation with the first range's first error value, if any.
    void check() const {
        for (argument const& a : arguments_)
            if (a.error >= 0) throw error_result(static_cast<error::errors>(a.error));
    }

    double total = 0;
    bool unreadable = false; // a value that reads as no number: the plain read tells

private:
    struct argument {
        unsigned column1;
        int error;
    };
    unsigned width_;
    boost::container::small_vector<argument, 2> arguments_;
};

} // namespace

// Returns false, with total untouched, when the caller has to compute the sum another way. An
// error value in the ranges ends the evaluation instead.
bool sum_of_products(static_range2 const* const* ranges, std::size_t count, context& c,
                     double& total) {
    if (count == 0 || !keeps_reads(*ranges[0])) return false;
    static_range2 const& first = *ranges[0];
    rectangle const& a = first.area();
    read_key key("sum_of_products");
    boost::container::small_vector<read_columns, 4> beside;
    for (std::size_t k = 1; k < count; ++k) {
        rectangle const& b = ranges[k]->area();
        // One read walks all ranges by the rows of the first, so they must share its grid, rows
        // and width. Only their columns may differ, and these go into the key and into the list of
        // columns beside it.
        if (ranges[k]->grid() != first.grid() || b.row1 != a.row1 || b.row2 != a.row2 ||
            b.width() != a.width())
            return false;
        key.add(b.column1);
        beside.push_back(read_columns{b.column1, b.column2});
    }
    auto const kept = kept_read(first, key, c, products_read(ranges, count), keep_reads::first,
                                beside.data(), beside.size());
    // Must be tested before check: an unreadable value leaves the outcome open, even if error
    // values were also recorded.
    if (!kept || kept->unreadable) return false;
    kept->check();
    total = kept->total;
    return true;
}

std::vector<double> aggregate_numbers(expression const& value, argument_form form, context& c,
                                      aggregate_reading reading) {
    std::vector<double> out;
    aggregate_numbers(value, form, c, reading, [&out](double x) { out.push_back(x); });
    return out;
}

// A boolean, or text that reads as a number, counts only when given directly, not as an element of
// a range or array.
bool counts_as_number(expression const& element, argument_form form) {
    if (is<number>(element) || is<datetime>(element)) return true;
    if (form != argument_form::direct) return false;
    if (is<booleanx>(element)) return true;
    if (!is<string>(element)) return false;
    double x = 0;
    return number::read(as<string>(element).text(), x);
}

number_matrix to_matrix(expression const& value, context& c, bool texts_are_zero) {
    number_matrix m;
    // A list of areas has no single width and height, so it cannot become a matrix.
    if (is<ranges>(value)) throw_bad_cast();
    if (!shape_of(value, m.width, m.height)) {
        m.width = m.height = 1;
        m.values.push_back(to_double(value));
        return m;
    }
    // Cells that don't exist are not visited and keep this 0. texts_are_zero applies to the
    // elements visited below, not to a single value, which is converted above.
    m.values.assign(static_cast<std::size_t>(m.width) * m.height, 0.0);
    for_each_position(value, c, [&m, texts_are_zero](unsigned position, expression const& e) {
        m.values[position] = texts_are_zero && is<string>(e) ? 0 : to_double(e);
    });
    return m;
}

namespace {

// How many positions read_positions finds in a value, from its kind and shape alone.
unsigned position_count(expression const& value) {
    unsigned width = 0, height = 0;
    if (shape_of(value, width, height)) return width * height;
    return is<blank>(value) || is<missing>(value) ? 0 : 1;
}

} // namespace

// Elements that are neither number nor date get no entry but still take up a position, so count
// may exceed the length of numbers. An error value ends the evaluation.
positioned_numbers read_positions(expression const& value, context& c) {
    positioned_numbers p;
    if (shape_of(value, p.width, p.height)) {
        p.count = p.width * p.height;
        for_each_position(value, c, [&p](unsigned position, expression const& e) {
            if (is<error>(e)) throw error_result(as<error>(e).get_error_type());
            if (is<number>(e))
                p.numbers.emplace_back(position, as<number>(e).c_double());
            else if (is<datetime>(e))
                p.numbers.emplace_back(position, as<datetime>(e).c_double());
        });
    } else if (!is<blank>(value) && !is<missing>(value)) {
        p.count = p.width = p.height = 1;
        p.numbers.emplace_back(0, number_argument(value));
    }
    return p;
}

number_pairs pair_positions(expression const& x, expression const& y, context& c,
                            size_check sizes) {
    // Comparing first means that differing sizes are reported even when a cell holds an error
    // value, which read_positions would throw.
    if (sizes == size_check::before_reading && position_count(x) != position_count(y)) {
        number_pairs out;
        out.sizes_differ = true;
        return out;
    }
    positioned_numbers const a = read_positions(x, c);
    positioned_numbers const b = read_positions(y, c);
    number_pairs out;
    // Counts are compared, not shapes, so 1 by 6 pairs with 2 by 3.
    out.sizes_differ = a.count != b.count;
    out.width = a.width;
    out.height = a.height;
    auto i = a.numbers.begin(), j = b.numbers.begin();
    // Merges two lists sorted by position and keeps only positions present in both: 0, 1, 3
    // against 0, 2, 3 gives the pairs at 0 and 3. It relies on read_positions adding entries in
    // ascending order.
    while (!out.sizes_differ && i != a.numbers.end() && j != b.numbers.end()) {
        if (i->first < j->first)
            ++i;
        else if (j->first < i->first)
            ++j;
        else
            out.numbers.emplace_back((i++)->second, (j++)->second);
    }
    return out;
}

} // namespace Orvex::Spreadsheet::Expression
