#include "kernel_fixture.hpp"
#include "parser_fixture.hpp"

using namespace parser_tests;

namespace {

// Shapes at the deepest nesting the parser takes: each parses, computes, prints,
// reads back and goes away on a thread with a 1 MiB stack.
std::vector<std::string> deepest_shapes() {
    std::size_t const d = FormulaParser::FormulaParser::max_depth;
    std::vector<std::string> out;
    auto repeat = [](std::string const& s, std::size_t n) {
        std::string r;
        for (std::size_t i = 0; i < n; ++i)
            r += s;
        return r;
    };
    out.push_back("=" + repeat("(", d - 2) + "A1" + repeat(")", d - 2));
    out.push_back("=A1" + repeat("+A1", d - 2));
    out.push_back("=A1" + repeat("-A1", d - 2));
    out.push_back("=A1" + repeat("&A1", d - 2));
    out.push_back("=" + repeat("-", d - 2) + "A1");
    out.push_back("=A1" + repeat("%", d - 2));
    out.push_back("=" + repeat("(A1+", d / 2 - 1) + "A1" + repeat(")", d / 2 - 1));
    out.push_back("=" + repeat("1+(2*(", d / 4 - 1) + "3" + repeat("))", d / 4 - 1));
    out.push_back("=" + repeat("IF(", d - 2) + "1" + repeat(")", d - 2));
    return out;
}

TEST(Limits, DeepestFormulasOnSmallStack) {
    for (std::string const& text : deepest_shapes()) {
        kernel_test::on_small_stack([&] {
            Book b;
            b.put(b.s1, 0, 0, expression_ptr(new number(1)));
            ::testing::internal::CaptureStdout();
            Cell& c = b.write(text);
            std::string const out = ::testing::internal::GetCapturedStdout();
            EXPECT_EQ(out, "") << text.substr(0, 40);
            c.get_value();
            std::string const printed = b.formula(c);
            Cell& again = b.write(printed, 8, 19);
            EXPECT_EQ(b.formula(again), printed);
            b.write("=1");
            b.write("=1", 8, 19);
        });
    }
}

TEST(Limits, DeeperFailsLikeUnparsableText) {
    std::size_t const d = FormulaParser::FormulaParser::max_depth;
    for (std::string const& text :
         {"=" + std::string(d, '(') + "1" + std::string(d, ')'), "=" + std::string(d, '-') + "1",
          "=" + std::string(4000, '(') + "1" + std::string(4000, ')')}) {
        kernel_test::on_small_stack([&] {
            Book b;
            ::testing::internal::CaptureStdout();
            EXPECT_EQ(b.value(text), "#N/A");
            std::string const out = ::testing::internal::GetCapturedStdout();
            EXPECT_NE(out.find("\nlogic_error: formula is nested too deeply\n\n"), std::string::npos);
        });
    }
}

} // namespace
