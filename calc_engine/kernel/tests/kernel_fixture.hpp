// Builds formulas for the kernel's tests without the formula language: an
// adapter over a small summing formula that owns the references it reads.
#pragma once

#include "test_grid.hpp"

#include <orvex/formula/adapter.hpp>
#include <orvex/kernel/workbook.hpp>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <initializer_list>
#include <string>

#include <pthread.h>

namespace kernel_test {

using namespace Orvex::Spreadsheet;
using namespace Orvex::Spreadsheet::Expression;
using Kernel::Cell;
using Kernel::Workbook;
using Kernel::Worksheet;

using test_grid::sum_of;

// Runs f on a thread whose stack is 1 MiB; what f throws is thrown here.
inline void on_small_stack(std::function<void()> f) {
    struct job {
        std::function<void()> f;
        std::exception_ptr failure;
    } j{std::move(f), nullptr};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 1 << 20);
    pthread_t thread;
    int const rc = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
            auto* jj = static_cast<job*>(p);
            try {
                jj->f();
            } catch (...) {
                jj->failure = std::current_exception();
            }
            return nullptr;
        },
        &j);
    pthread_attr_destroy(&attr);
    ASSERT_EQ(rc, 0);
    pthread_join(thread, nullptr);
    if (j.failure) std::rethrow_exception(j.failure);
}

// The text n times over, for long and deep formula text.
inline std::string repeat(std::string const& s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

inline expression_ptr num(double v) {
    return expression_ptr(new number(v));
}

inline double value_of(Cell& cell) {
    expression const& v = cell.get_value();
    if (typeid(v) != typeid(number)) return -1e300;
    return static_cast<number const&>(v).c_double();
}

inline std::string text_of(Cell& cell) {
    return static_cast<value const&>(cell.get_value()).std_string();
}

// cell = SUM(sources...) + constant, the cell owning what it reads.
inline Cell& sum_formula(Worksheet& ws, unsigned column, unsigned row,
                         std::vector<boost::shared_ptr<owned_reference>> const& sources,
                         double constant = 0) {
    Cell& cell = *ws.GetCell(column, row);
    std::vector<expression_ptr> args;
    for (auto const& r : sources)
        args.push_back(boost::dynamic_pointer_cast<expression>(r));
    cell.SetFormula(expression_ptr(
        new Extension::standard_adapter(&cell, expression_ptr(new sum_of(args, constant)))));
    for (auto const& r : sources)
        r->add_owner(&cell);
    return cell;
}

// A workbook past loading (ranges follow their cells) with sheets "S" and "T".
struct book_fixture {
    Workbook book;
    Worksheet* s;
    Worksheet* t;
    book_fixture() {
        auto a = boost::shared_ptr<Worksheet>(new Worksheet(&book));
        a->SetName("S");
        auto b = boost::shared_ptr<Worksheet>(new Worksheet(&book));
        b->SetName("T");
        book.AddWorksheet(a);
        book.AddWorksheet(b);
        s = a.get();
        t = b.get();
        book.refresh_static_ranges();
    }

    // cell = SUM(sources...) + constant, the cell owning what it reads.
    Cell& sum(Worksheet& ws, unsigned column, unsigned row,
              std::initializer_list<boost::shared_ptr<owned_reference>> sources,
              double constant = 0) {
        return sum_formula(ws, column, row, sources, constant);
    }
    boost::shared_ptr<owned_reference> ref(Worksheet& ws, unsigned column, unsigned row) {
        return book.reg(ws, column, row);
    }
    boost::shared_ptr<owned_reference> range(Worksheet& ws, rectangle const& r) {
        return book.reg(ws, r);
    }
};

} // namespace kernel_test
