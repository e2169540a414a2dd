#include <orvex/expression/collectors.hpp>
#include <orvex/expression/function.hpp>

#include <atomic>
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

error::errors first_error_in(expression const& value, context& c) {
    error::errors code = error::error_value;
    for_each_element(value, c, [&](expression const& e) {
        if (!is<error>(e)) return true;
        code = as<error>(e).get_error_type();
        return false;
    });
    return code;
}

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
std::atomic<bool> reads_kept{true};
} // namespace

void use_kept_reads(bool on) {
    reads_kept.store(on, std::memory_order_relaxed);
}
bool kept_reads_used() {
    return reads_kept.load(std::memory_order_relaxed);
}

void read_rows(static_range2 const& r, unsigned from, running_read& read, context& c) {
    unsigned last = from == 0 ? 0 : from - 1;
    r.for_each_in_rows(from, r.area().row2, [&](address2* cell) {
        last = cell->get_row_index();
        if (read.take(*cell, cell->get_value(c), c)) return true;
        read.stopped = true;
        return false;
    });
    read.next_row = read.stopped ? last + 1 : r.area().row2 + 1;
    read.finish();
}

namespace {

// The numbers of cell values by a reading, handed to a fold a batch at a time as a plain
// array of doubles; an error value that the reading does not skip stops the taking.
class number_batch {
public:
    explicit number_batch(aggregate_reading reading) : reading_(reading) {}
    // False at an error value that ends the aggregate (stopped_by() tells which).
    bool take(expression const& value, number_fold const& fold) {
        // A number, the commonest, first.
        if (is<number>(value)) {
            push(as<number>(value).c_double(), fold);
            return true;
        }
        if (is<error>(value) && reading_ != aggregate_reading::counted) {
            flush(fold);
            error_ = as<error>(value).get_error_type();
            return false;
        }
        double x = 0;
        if (aggregate_element(value, reading_, x)) push(x, fold);
        return true;
    }
    void flush(number_fold const& fold) {
        if (count_) fold.add(fold.state, pending_, count_);
        count_ = 0;
    }
    error::errors stopped_by() const { return error_; }

private:
    void push(double x, number_fold const& fold) {
        pending_[count_++] = x;
        if (count_ == size) flush(fold);
    }

    static constexpr unsigned size = 64;
    aggregate_reading reading_;
    error::errors error_ = error::error_value;
    unsigned count_ = 0;
    double pending_[size];
};

// A fold's read of a range, kept: the fold's state as the rows read so far left it.
class fold_read final : public running_read {
public:
    static constexpr std::size_t most_bytes = 32;

    fold_read(number_fold const& fold, aggregate_reading reading) : fold_(fold), batch_(reading) {
        std::memcpy(state_, fold.state, fold.bytes);
        fold_.state = state_;
    }
    fold_read(fold_read const& o) : running_read(o), fold_(o.fold_), batch_(o.batch_) {
        std::memcpy(state_, o.state_, sizeof state_);
        fold_.state = state_;
    }
    fold_read& operator=(fold_read const&) = delete;

    bool take(address2&, expression const& value, context&) override {
        return batch_.take(value, fold_);
    }
    void finish() override { batch_.flush(fold_); }
    // Hands the fold its state, or ends the evaluation with the error that stopped it.
    void give(number_fold const& fold) const {
        if (stopped) throw error_result(batch_.stopped_by());
        std::memcpy(fold.state, state_, fold.bytes);
    }

private:
    number_fold fold_; // over the state here
    number_batch batch_;
    alignas(double) unsigned char state_[most_bytes];
};

// The kept read's key: the fold, the reading and the state it starts from.
std::string fold_key(number_fold const& fold, aggregate_reading reading) {
    static char const digits[] = "0123456789abcdef";
    std::string key = "fold|";
    key += fold.name;
    key += '|';
    key += static_cast<char>('0' + static_cast<int>(reading));
    key += '|';
    auto const* const bytes = static_cast<unsigned char const*>(fold.state);
    for (std::size_t i = 0; i < fold.bytes; ++i) {
        key += digits[bytes[i] >> 4];
        key += digits[bytes[i] & 15];
    }
    return key;
}

} // namespace

void fold_numbers(expression const& value, argument_form form, context& c,
                  aggregate_reading reading, number_fold const& fold) {
    if (form != argument_form::cells || !is<static_range2>(value) ||
        fold.bytes > fold_read::most_bytes) {
        aggregate_numbers(value, form, c, reading,
                          [&fold](double x) { fold.add(fold.state, &x, 1); });
        return;
    }
    static_range2 const& r = as<static_range2>(value);
    rectangle const& area = r.area();
    if (keeps_reads(r))
        if (std::shared_ptr<fold_read> const kept =
                kept_read(r, fold_key(fold, reading), c, fold_read(fold, reading))) {
            kept->give(fold);
            return;
        }
    number_batch batch(reading);
    bool taken = true;
    r.for_each_in_rows(area.row1, area.row2, [&](address2* cell) {
        return taken = batch.take(cell->get_value(c), fold);
    });
    batch.flush(fold);
    if (!taken) throw error_result(batch.stopped_by());
}

std::vector<double> aggregate_numbers(expression const& value, argument_form form, context& c,
                                      aggregate_reading reading) {
    std::vector<double> out;
    aggregate_numbers(value, form, c, reading, [&out](double x) { out.push_back(x); });
    return out;
}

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
    if (is<ranges>(value)) throw_bad_cast();
    if (!shape_of(value, m.width, m.height)) {
        m.width = m.height = 1;
        m.values.push_back(to_double(value));
        return m;
    }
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
    if (sizes == size_check::before_reading && position_count(x) != position_count(y)) {
        number_pairs out;
        out.sizes_differ = true;
        return out;
    }
    positioned_numbers const a = read_positions(x, c);
    positioned_numbers const b = read_positions(y, c);
    number_pairs out;
    out.sizes_differ = a.count != b.count;
    out.width = a.width;
    out.height = a.height;
    auto i = a.numbers.begin(), j = b.numbers.begin();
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
