// A registry of the test's own with the server module registered in it.
#pragma once

#include "automation_client.hpp"

#include <gtest/gtest.h>

#include <string>

namespace Orvex::Spreadsheet::COM::Client {

// The failure of a call: its HRESULT, description and source.
template <class Call>
Error FailureOf(Call&& call) {
    try {
        call();
    } catch (Error const& e) {
        return e;
    }
    ADD_FAILURE() << "the call did not fail";
    return Error(S_OK, "", "");
}

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Calls one of the module's exports, loading it for the call.
    HRESULT CallExport(char const* name);
    std::u16string Value(std::u16string const& key, std::u16string const& name = u"");

    static std::string ModulePath();

    std::string directory_;
};

} // namespace Orvex::Spreadsheet::COM::Client
