// No handler in evaluation code (functions, operators, collectors, adapters, the walk) eats
// a failure it does not know: every `catch (...)` there rethrows, carries the failure on
// (an argument's failure, kept to be thrown again), or sorts it by failure_code (a class's
// `fail`). The handlers that may do otherwise stand in one list below, each with its reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The folders of evaluation code, from the source tree's root; tests are left out.
char const* const evaluation_code[] = {
    "expr_core/include", "expr_core/src",      "expr_core/conventions", "functions",
    "calc_engine/array", "calc_engine/kernel", "calc_engine/formula",
};

// What a handler's body may hold to let the failure pass.
char const* const passes_on[] = {
    "throw;",                   // rethrown as it came
    "std::rethrow_exception",   // rethrown later
    "std::current_exception()", // carried on, to be thrown again
    "fail(",                    // failure_code, by a function class
    "failure_code(",
};

// The handlers that end a failure of any kind, by file and the first line of their body.
struct Allowed {
    char const* file;
    char const* body;
    char const* why;
};
Allowed const allowed[] = {
    {"functions/datetime/src/construction.cpp", "throw error_result(error::error_na);",
     "the host's clock may fail in any way: NOW and TODAY are #N/A"},
    {"functions/information/src/cell_info.cpp", "throw error_result(error::error_na);",
     "the host's directory provider may fail in any way: INFO(\"directory\") is #N/A"},
    {"expr_core/src/formula.cpp", "argument.reset();",
     "a tree that goes away releases what it cannot queue; nothing is evaluated there"},
};

struct Handler {
    std::string file;
    int line;
    std::string body;
};

// The source without comments and the text of string and character literals.
std::string Code(std::string const& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char const c = text[i];
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n')
                ++i;
            out += '\n';
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            for (i += 2; i + 1 < text.size() && !(text[i] == '*' && text[i + 1] == '/'); ++i)
                if (text[i] == '\n') out += '\n';
            ++i;
        } else if (c == '"' || c == '\'') {
            out += c;
            for (++i; i < text.size() && text[i] != c; ++i)
                if (text[i] == '\\') ++i;
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

// Every `catch (...)` of a file with its body (the code between its braces).
std::vector<Handler> HandlersOf(fs::path const& path, std::string const& name) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string const code = Code(text.str());
    std::vector<Handler> out;
    std::string const mark = "catch (...)";
    for (std::size_t at = code.find(mark); at != std::string::npos; at = code.find(mark, at + 1)) {
        std::size_t const open = code.find('{', at);
        if (open == std::string::npos) break;
        std::size_t close = open + 1;
        for (int depth = 1; close < code.size() && depth > 0; ++close)
            depth += code[close] == '{' ? 1 : code[close] == '}' ? -1 : 0;
        int const line = 1 + static_cast<int>(std::count(code.begin(), code.begin() + at, '\n'));
        out.push_back({name, line, code.substr(open + 1, close - open - 2)});
    }
    return out;
}

bool PassesOn(std::string const& body) {
    for (char const* p : passes_on)
        if (body.find(p) != std::string::npos) return true;
    return false;
}

bool IsAllowed(Handler const& h) {
    for (Allowed const& a : allowed)
        if (h.file == a.file && h.body.find(a.body) != std::string::npos) return true;
    return false;
}

std::vector<Handler> Eating() {
    fs::path const root = ORVEX_SOURCE_DIR;
    std::vector<Handler> out;
    for (char const* folder : evaluation_code) {
        for (fs::directory_entry const& e : fs::recursive_directory_iterator(root / folder)) {
            fs::path const& p = e.path();
            std::string const name = fs::relative(p, root).generic_string();
            if (!e.is_regular_file() || name.find("/tests/") != std::string::npos) continue;
            if (p.extension() != ".cpp" && p.extension() != ".hpp") continue;
            for (Handler const& h : HandlersOf(p, name))
                if (!PassesOn(h.body) && !IsAllowed(h)) out.push_back(h);
        }
    }
    return out;
}

TEST(Handlers, NoHandlerInEvaluationCodeEatsAFailureItDoesNotKnow) {
    for (Handler const& h : Eating())
        ADD_FAILURE() << h.file << ":" << h.line << ": catch (...) neither rethrows nor goes "
                      << "through failure_code; let the failure pass, or list the handler with "
                      << "its reason in test_handlers.cpp:\n{" << h.body << "}";
}

// Each entry of the list still names a handler: a list that outlives its handlers allows
// what it no longer should.
TEST(Handlers, EveryAllowedHandlerStands) {
    fs::path const root = ORVEX_SOURCE_DIR;
    for (Allowed const& a : allowed) {
        bool found = false;
        for (Handler const& h : HandlersOf(root / a.file, a.file))
            found = found || h.body.find(a.body) != std::string::npos;
        EXPECT_TRUE(found) << a.file << ": no catch (...) holds \"" << a.body << "\"";
    }
}

// The check finds an eating handler and lets the others pass.
TEST(Handlers, TheCheckTellsEatingFromPassing) {
    fs::path const path = fs::temp_directory_path() / "orvex_handlers_probe.cpp";
    std::ofstream(path) << "int f() {\n"
                           "  try { g(); } catch (...) { throw; }\n"
                           "  try { g(); } catch (...) { return fail(v, n); }\n"
                           "  try { g(); } catch (...) { /* throw; */ return \"throw;\"[0]; }\n"
                           "  try { g(); } catch (...) { if (x) { return 1; } }\n"
                           "}\n";
    std::vector<Handler> const found = HandlersOf(path, "probe");
    fs::remove(path);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_TRUE(PassesOn(found[0].body));
    EXPECT_TRUE(PassesOn(found[1].body));
    EXPECT_FALSE(PassesOn(found[2].body)) << found[2].body;
    EXPECT_FALSE(PassesOn(found[3].body)) << found[3].body;
    EXPECT_EQ(found[3].line, 5);
}

} // namespace
