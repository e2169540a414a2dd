// Work that must happen when a scope ends, however it ends: a flag put back, a count
// taken down, a hold let go.
#pragma once

#include <utility>

namespace Orvex::Spreadsheet::Expression {

// Calls its function once, as it goes: `scope_exit const back([&] { flag = false; });`.
// The function must not throw.
template <class F>
class scope_exit {
public:
    explicit scope_exit(F f) : f_(std::move(f)) {}
    scope_exit(scope_exit const&) = delete;
    scope_exit& operator=(scope_exit const&) = delete;
    ~scope_exit() { f_(); }

private:
    F f_;
};

} // namespace Orvex::Spreadsheet::Expression
