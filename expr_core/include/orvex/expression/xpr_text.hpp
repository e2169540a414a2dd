// A value read as a text without copying a text value's text.
#pragma once

#include <orvex/expression/expression.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace Orvex::Spreadsheet::Expression {

// A value read as a text, as xpr<string> converts it (an array or a computed range by its
// first element; "bad cast" where no text exists), without copying a text value's text:
// that is read where it lies, in the value or element it was read from, which must
// outlive the reading; another value's text is made and held here.
class xpr_text {
public:
    explicit xpr_text(expression const& e);
    xpr_text(xpr_text const&) = delete;
    xpr_text& operator=(xpr_text const&) = delete;

    std::string const& str() const { return *text_; }
    std::string_view view() const { return *text_; }
    operator std::string_view() const { return *text_; }
    std::size_t size() const { return text_->size(); }
    bool empty() const { return text_->empty(); }

private:
    std::string made_;
    std::string const* text_ = &made_;
};

} // namespace Orvex::Spreadsheet::Expression
