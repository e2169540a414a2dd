// A host of the installed engine: opens a workbook, reads a computed total, changes an
// input through formula text and reads the total again.
#include <orvex/interface/interface.hpp>

#include <exception>
#include <iostream>

using namespace Orvex::Spreadsheet;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: host BOOK\n";
        return 2;
    }
    try {
        Interface::Application app;
        app.Workbooks()->Open(argv[1]);
        Interface::Workbook& book = *app.Workbooks()->Item(0);
        auto text = [&](char const* address) {
            Expression::auto_range const values = book.Range(address).Value();
            return dynamic_cast<Expression::value const&>(values.get(0, 0)).std_string();
        };
        std::cout << "total " << text("Orders!D5") << '\n';
        book.Range("Orders!B3").Formula("=B2/2");
        std::cout << "with " << text("Orders!B3") << " notebooks: total " << text("Orders!D5")
                  << '\n';
    } catch (std::exception const& e) {
        std::cerr << "host: " << e.what() << '\n';
        return 1;
    }
}
