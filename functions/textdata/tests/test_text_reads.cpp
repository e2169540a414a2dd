// Functions read a cell's text where it lies: computing one over a long text makes no copy
// of it. Counted by the allocations of at least the text's size that the computation makes
// (this program's operator new counts them); the setup's own are not counted.
#include "formula_cases.hpp"

#include <orvex/formula/parser.hpp>
#include <orvex/kernel/workbook.hpp>
#include <orvex/kernel/worksheet.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {

constexpr std::size_t long_text = std::size_t(1) << 20;

std::atomic<bool> counting{false};
std::atomic<std::size_t> long_allocations{0};

void* allocate(std::size_t n) noexcept {
    if (counting && n >= long_text) ++long_allocations;
    return std::malloc(n ? n : 1);
}

} // namespace

// The allocation functions themselves: malloc and free are theirs to pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, std::nothrow_t const&) noexcept {
    return allocate(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::nothrow_t const&) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using namespace Orvex::Spreadsheet;

struct read_case {
    char const* formula;
    char const* expected; // the value's own text
};

// A1 and A2 hold the same text of long_text characters, "abc...xyab..." ending in "Z".
read_case const reads[] = {
    {"=LEN(A1)", "1048576"},
    {"=SEARCH(\"z\",A1)", "1048576"},
    {"=FIND(\"Z\",A1)", "1048576"},
    {"=EXACT(A1,A2)", "TRUE"},
    {"=A1=A2", "TRUE"},
    {"=A1<>A2", "FALSE"},
    {"=LEFT(A1,3)", "abc"},
    {"=RIGHT(A1)", "Z"},
    {"=MID(A1,2,3)", "bcd"},
    {"=CODE(A1)", "97"},
    {"=COUNTIF(A1:A2,\"abc*\")", "2"},
    {"=MATCH(\"ab*z\",A1:A2,0)", "1"},
    {"=CONCATENATE(A1)", "#VALUE!"}, // longer than a computed text may be
};

TEST(TextReads, LongTextIsNotCopied) {
    std::string text(long_text, 'a');
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        text[i] = static_cast<char>('a' + i % 25);
    text.back() = 'Z';
    for (read_case const& r : reads) {
        Kernel::Workbook book;
        function_testing::add_sheets(book, {"Sheet1"});
        for (char const* at : {"A1", "A2"})
            function_testing::place(book, at).SetValue(
                Expression::expression_ptr(new Expression::string(text)));
        Kernel::Cell& here = function_testing::place(book, "B1");
        FormulaParser::FormulaParser(&book).WriteFormula(here, false, r.formula);
        long_allocations = 0;
        counting = true;
        Expression::expression const& result = here.get_value();
        counting = false;
        auto const* const v = dynamic_cast<Expression::value const*>(&result);
        std::string const shown = v ? v->std_string() : "no value";
        EXPECT_EQ(shown, r.expected) << r.formula;
        EXPECT_EQ(long_allocations, 0u) << r.formula << " copied the text";
    }
}

} // namespace
