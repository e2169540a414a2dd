#include <orvex/expression/carray.hpp>
#include <orvex/expression/result_slot.hpp>
#include <orvex/expression/values.hpp>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Expression = Orvex::Spreadsheet::Expression;

namespace {

// ---- carray / carray2d -----------------------------------------------------------------

TEST(CArray, TwoDimensionalLayoutIsRowMajor) {
    boost::carray2d<int> a(3, 2);
    EXPECT_EQ(a.width(), 3u);
    EXPECT_EQ(a.height(), 2u);
    ASSERT_EQ(a.size(), 6u);
    a(2, 1) = 7;
    a(1, 0) = 4;
    EXPECT_EQ(a[5], 7);
    EXPECT_EQ(a[1], 4);
    EXPECT_EQ(a.back(), 7);
    EXPECT_EQ(std::count(a.begin(), a.end(), 0), 4);
}

TEST(CArray, CopiesShareElements) {
    boost::carray<int> a(3);
    boost::carray<int> const b(a);
    boost::carray2d<int> c(2, 2);
    boost::carray2d<int> d;
    d = c;
    a[1] = 5;
    d(1, 1) = 9;
    EXPECT_EQ(b[1], 5);
    EXPECT_EQ(b.data(), a.data());
    EXPECT_EQ(c[3], 9);
    EXPECT_EQ(d.width(), 2u);
    EXPECT_EQ(d.height(), 2u);

    // Assigning another storage leaves the old one to its other holders.
    boost::carray<int> e(a);
    e = boost::carray<int>(1);
    EXPECT_EQ(e.size(), 1u);
    EXPECT_EQ(a[1], 5);
}

TEST(CArray, StorageLivesUntilTheLastCopyGoes) {
    boost::shared_ptr<int> const item(new int(1));
    {
        boost::carray<boost::shared_ptr<int>> a(2);
        a.assign(item);
        boost::carray<boost::shared_ptr<int>> const b(a);
        a = boost::carray<boost::shared_ptr<int>>();
        EXPECT_EQ(item.use_count(), 3);
        EXPECT_EQ(b[0], item);
        EXPECT_EQ(b[1], item);
    }
    EXPECT_EQ(item.use_count(), 1);
}

TEST(CArray, Empty) {
    boost::carray<int> const zero(0);
    boost::carray<int> const none;
    boost::carray2d<int> const flat(0, 5);
    EXPECT_TRUE(zero.empty());
    EXPECT_TRUE(zero.begin() == zero.end());
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(none.begin() == none.end());
    EXPECT_TRUE(flat.empty());
    EXPECT_EQ(zero.max_size(), 4294967295u);
}

TEST(CArray, AtChecksTheIndex) {
    boost::carray<int> a(3);
    a.at(2) = 1;
    EXPECT_EQ(a[2], 1);
    for (unsigned i : {3u, 4u, 4294967295u}) {
        try {
            a.at(i);
            ADD_FAILURE() << i;
        } catch (std::out_of_range const& e) {
            EXPECT_STREQ(e.what(), "carray<>: index out of range");
        }
    }
    boost::carray<int> const empty;
    EXPECT_THROW(empty.at(0), std::out_of_range);
}

TEST(CArray, SwapExchangesContentsNotStorage) {
    boost::carray<int> a(3), b(3);
    for (unsigned i = 0; i < 3; ++i) {
        a[i] = static_cast<int>(i) + 1;
        b[i] = static_cast<int>(i) + 4;
    }
    boost::carray<int> const a_view(a);
    int const* const a_data = a.data();
    int const* const b_data = b.data();
    a.swap(b);
    EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(std::vector<int>(b.begin(), b.end()), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(a.data(), a_data);
    EXPECT_EQ(b.data(), b_data);
    EXPECT_EQ(a_view[0], 4);
}

struct shape {
    unsigned width, height;
};

shape const too_big[] = {
    {65536, 65536},   // 2^32 elements
    {4294967295u, 2}, // element count beyond 32 bits
    {40000, 40000},   // 1.6e9 ints: bytes beyond 32 bits
    {4294967295u, 4294967295u},
};

TEST(CArray, SizeBeyondThirtyTwoBitsIsBadAlloc) {
    for (auto const& s : too_big) {
        SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height);
        EXPECT_THROW((boost::carray2d<int>(s.width, s.height)), std::bad_alloc);
    }
}

// ---- pools of values ------------------------------------------------------------------------

// A value class deleted through its root, as the shared pointers of a formula do.
struct tagged_number : Expression::number {
    using number::number;
    double tag = 7;
};

TEST(Pool, DerivedValueDeletesThroughTheRoot) {
    static_assert(sizeof(tagged_number) > sizeof(Expression::number), "must be bigger");
    std::size_t const live = Expression::number::live_objects();
    {
        Expression::expression_ptr const p(new tagged_number(3));
        EXPECT_EQ(Expression::number::live_objects(), live);
        EXPECT_EQ(static_cast<tagged_number const&>(*p).tag, 7);
    }
    EXPECT_EQ(Expression::number::live_objects(), live);
}

TEST(Pool, ValueClassesCountTheirObjects) {
    std::size_t const live = Expression::number::live_objects();
    Expression::expression_ptr const a(new Expression::number(1));
    std::unique_ptr<Expression::expression> b(a->clone());
    EXPECT_EQ(Expression::number::live_objects(), live + 2);

    // Freed last, handed out next.
    void* const block = dynamic_cast<void*>(b.get());
    b.reset();
    std::unique_ptr<Expression::number> const c(new Expression::number(2));
    EXPECT_EQ(static_cast<void*>(c.get()), block);
    EXPECT_EQ(Expression::number::live_objects(), live + 2);
}

// Equal numbers made one after another are one value; different bit patterns are not.
TEST(Pool, SharedNumbersAreOneValueForEqualNumbers) {
    Expression::expression_ptr const a = Expression::shared_number(0.07);
    Expression::expression_ptr const b = Expression::shared_number(0.07);
    EXPECT_EQ(a.get(), b.get());
    ASSERT_TRUE(Expression::is<Expression::number>(*a));
    EXPECT_EQ(static_cast<Expression::number const&>(*a).c_double(), 0.07);

    Expression::expression_ptr const zero = Expression::shared_number(0.0);
    Expression::expression_ptr const negative_zero = Expression::shared_number(-0.0);
    EXPECT_NE(zero.get(), negative_zero.get());
    EXPECT_TRUE(std::signbit(static_cast<Expression::number const&>(*negative_zero).c_double()));
    EXPECT_FALSE(std::signbit(static_cast<Expression::number const&>(*zero).c_double()));

    // Many different numbers: each keeps its own value whatever the table holds.
    std::vector<Expression::expression_ptr> made;
    for (int i = 0; i < 10000; ++i)
        made.push_back(Expression::shared_number(i + 0.5));
    for (int i = 0; i < 10000; ++i)
        EXPECT_EQ(static_cast<Expression::number const&>(*made[i]).c_double(), i + 0.5);
}

// Batches that go, and new ones that may take their place, while numbers of the old ones are
// asked for again: each number asked for is itself, and none is read from a batch gone. On a
// thread of its own, so that the numbers' table starts empty.
TEST(Pool, SharedNumbersOfBatchesGoneAreMadeAgain) {
    std::thread([] {
        for (int i = 0; i < 20000; ++i) {
            for (double const v : {i * 1.5, (i / 3) * 1.5}) {
                Expression::expression_ptr const n = Expression::shared_number(v);
                ASSERT_EQ(static_cast<Expression::number const&>(*n).c_double(), v) << i;
            }
        }
    }).join();
}

// The numbers and texts kept to be found again hold their memory until they are forgotten:
// then each goes with its last holder.
TEST(Pool, ForgottenSharedValuesGoWithTheirLastHolder) {
    std::thread([] {
        boost::weak_ptr<Expression::expression const> number, text;
        {
            Expression::expression_ptr const n = Expression::shared_number(12.5);
            Expression::expression_ptr const t = Expression::shared_text(std::string("kept"));
            number = n;
            text = t;
        }
        EXPECT_FALSE(number.expired()) << "kept to be found again";
        EXPECT_FALSE(text.expired()) << "kept to be found again";
        Expression::forget_shared_values();
        EXPECT_TRUE(number.expired());
        EXPECT_TRUE(text.expired());
        // Made again after: itself, and found again.
        Expression::expression_ptr const again = Expression::shared_number(12.5);
        EXPECT_EQ(static_cast<Expression::number const&>(*again).c_double(), 12.5);
        EXPECT_EQ(Expression::shared_number(12.5).get(), again.get());
    }).join();
}

// Equal short texts made one after another are one value (a column of "high" and "low");
// different texts, case apart, and long texts are values of their own.
TEST(Pool, SharedTextsAreOneValueForEqualShortTexts) {
    using Expression::shared_text;
    auto const text = [](Expression::expression_ptr const& p) {
        return static_cast<Expression::string const&>(*p).text();
    };
    Expression::expression_ptr const high = shared_text(std::string("high"));
    Expression::expression_ptr const low = shared_text(std::string("low"));
    EXPECT_EQ(shared_text(std::string("high")).get(), high.get());
    EXPECT_EQ(shared_text(Expression::string("low")).get(), low.get());
    EXPECT_NE(shared_text(std::string("High")).get(), high.get());
    EXPECT_EQ(text(high), "high");
    EXPECT_EQ(text(low), "low");

    std::string const long_text(200, 'x');
    EXPECT_NE(shared_text(long_text).get(), shared_text(long_text).get());

    // Many different texts: each keeps its own text whatever the table holds.
    std::vector<Expression::expression_ptr> made;
    for (int i = 0; i < 5000; ++i)
        made.push_back(shared_text("t" + std::to_string(i)));
    for (int i = 0; i < 5000; ++i)
        EXPECT_EQ(text(made[i]), "t" + std::to_string(i));
}

} // namespace
