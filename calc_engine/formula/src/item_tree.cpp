/*
 * Turns a formula's text into a tree of items by means of two stacks, operands and operators.
 * BuildItemTree splits the text, and ClassifyToken gives each token its kind, looking at its
 * neighbours where the token alone does not tell. An operator waits on its stack until Reduce
 * joins it with its operands into a node; brackets and commas lie on both stacks, so that
 * CloseBracket can cut out a group or a call. The operator or function name is the last child of
 * its node. Text that breaks a rule ends in fail, which empties the stacks and throws.
 */
#include <orvex/expression/reference_grammar.hpp>
#include <orvex/formula/parser.hpp>
#include <orvex/runtime/never_destroyed.hpp>

#include <cctype>
#include <stdexcept>

namespace Orvex::Spreadsheet::FormulaParser {

namespace {

// The rules a text breaks, which its diagnostic says alike.
char const* const not_inorder = failure_text::not_a_formula; // two operators in a row
char const* const not_regular = failure_text::not_a_formula; // a call or bracket left open
char const* const brackets = failure_text::not_a_formula;    // a comma with nothing before it
char const* const stack_state = failure_text::not_a_formula; // nothing to build, or left over
char const* const reads_as_reference = "a reference of R1C1 text where a name should stand";

bool is_error_literal(std::string const& t) {
    if (t.empty() || t[0] != '#') return false;
    return t == "#N/A" || t == "#NUM!" || t == "#NULL!" || t == "#DIV/0!" || t == "#NAME?" ||
           t == "#VALUE!" || t == "#REF!";
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// A reference of the grammar; in A1 a column alone or a row alone stands next to ":".
bool reference_shape(std::string const& t, bool r1c1, bool beside_colon) {
    using namespace Expression;
    written_reference w;
    if (!reference_resolver(r1c1 ? reference_grammar::r1c1 : reference_grammar::a1).read(t, w) ||
        w.range)
        return false;
    return r1c1 || beside_colon || (w.has_row && w.has_column);
}

// Any word may name a function; numbers, texts and the like may not.
bool function_name_shape(std::string const& t) {
    return !t.empty() && !is_digit(t[0]) && std::string("\"'{#$.").find(t[0]) == std::string::npos;
}

// A number whose exponent sign the tokenizer cut off: "1E" before "+" "3".
bool cut_exponent(std::string const& t) {
    // ".5e" passes, while "E" alone does not: it starts like a word and may be a name.
    if (t.empty() || !(is_digit(t[0]) || t[0] == '.') || (t.back() != 'E' && t.back() != 'e'))
        return false;
    for (char c : t)
        if (!(is_digit(c) || c == '.' || c == 'E' || c == 'e')) return false;
    return true;
}

// The half-built items go before the throw, so the message must not point into the text of an item
// on the stacks.
[[noreturn]] void fail(ItemTreeBuilder& b, char const* message) {
    b.ClearStacks();
    throw std::logic_error(message);
}

// "(", ")" and "," share this kind; of these, "(" and "," are put on the stacks.
bool is_marker(Item const& i) {
    return i.kind == Item::bracket;
}

} // namespace

// ---- Item ------------------------------------------------------------------------------

Item::Item(Kind k, std::string t) : kind(k), text(std::move(t)) {}

// Takes the tree apart with a work list, since a long chain of operators would otherwise nest one
// destructor call for each level.
Item::~Item() {
    if (children_.empty()) return;
    std::vector<std::unique_ptr<Item>> work(std::make_move_iterator(children_.begin()),
                                            std::make_move_iterator(children_.end()));
    children_.clear();
    while (!work.empty()) {
        std::unique_ptr<Item> item = std::move(work.back());
        work.pop_back();
        for (auto& child : item->children_)
            work.push_back(std::move(child));
        // After the moves the vector still holds null pointers. Left there, they would enter the
        // work list of this item's own destructor and be dereferenced.
        item->children_.clear();
    }
}

Item::Items& Item::Children() {
    if (kind != node) throw std::runtime_error("runtime_error:unable to fetch children of item.");
    return children_;
}

Item::Items const& Item::Children() const {
    return const_cast<Item*>(this)->Children();
}

// ---- ItemTreeBuilder -------------------------------------------------------------------

ItemTreeBuilder::ItemTreeBuilder(std::string t, bool r, Hashtable<std::string> const* names)
    : text(std::move(t)), r1c1(r), defined_names(names), tokenizer(FormulaParser::InitTokenizer()) {
}

// The order of the tests decides what an ambiguous word is: function, sheet, defined name,
// reference, unknown name, and a constant when nothing else fits.
std::unique_ptr<Item> ItemTreeBuilder::ClassifyToken(std::string const& token) {
    auto make = [&](Item::Kind k, std::string t) {
        return std::make_unique<Item>(k, std::move(t));
    };
    if (is_error_literal(token)) return make(Item::error_literal, token);
    if (!token.empty() && token[0] == '{') return make(Item::array_constant, token);
    Op const op = OperatorCode(token);
    if (op != Op::none && !IsPrefix(op)) return make(Item::operator_, token);
    if (token == "(" || token == ")" || token == ",") return make(Item::bracket, token);
    std::string const& next = tokenizer.PeekNext();
    // A word the R1C1 text it is saved in would read as a reference ("R1C", "rc") can be no
    // name: no function's nor a defined name's.
    Expression::written_reference w;
    bool const reference_word =
        !r1c1 && Expression::is_name_word(token) &&
        Expression::reference_resolver(Expression::reference_grammar::r1c1).read(token, w);
    // Asked before names and references, so "LOG10" before "(" is a function although it has the
    // shape of a cell address.
    if (next == "(" && function_name_shape(token)) {
        if (reference_word) fail(*this, reads_as_reference);
        return make(Item::function_name, token);
    }
    if (next == "!" && !token.empty())
        return make(Item::sheet_name, Expression::reference_resolver::unquoted_sheet(token));
    // A name the workbook defines wins over a reference spelt the same way.
    if (defined_names && defined_names->Find(token)) return make(Item::defined_name, token);
    // In "A:C" the "A" is recognised by the token after it and the "C" by the one before it.
    bool const beside_colon = next == ":" || tokenizer.PeekPrevious() == ":";
    if (reference_shape(token, r1c1, beside_colon)) return make(Item::reference, token);
    // A name the workbook does not have (yet) is still a name.
    if (Expression::is_name_word(token)) {
        if (reference_word) fail(*this, reads_as_reference);
        return make(Item::defined_name, token);
    }
    std::string text = token;
    // For "1E+3" the sign is taken, the "3" is seen to begin with a digit, and the three tokens
    // become one constant. With no digit after the sign, Previous gives the sign back to be read
    // as an operator.
    if (cut_exponent(token) && (next == "+" || next == "-")) {
        tokenizer.Next();
        std::string const& after = tokenizer.PeekNext();
        if (!after.empty() && is_digit(after[0]))
            text += next + tokenizer.Next();
        else
            tokenizer.Previous();
    }
    return make(Item::constant, text);
}

// A bracket, comma or function name on top stops the reducing, so an operator never reaches out of
// its own bracket or argument.
bool ItemTreeBuilder::ShouldReduce(Item const& current) const {
    if (operators.empty() || operators.back()->kind != Item::operator_) return false;
    return AppliesBefore(OperatorCode(operators.back()->text), OperatorCode(current.text));
}

// The stack must not be empty; the callers check that first.
std::unique_ptr<Item> ItemTreeBuilder::Pop(std::vector<std::unique_ptr<Item>>& stack) {
    std::unique_ptr<Item> top = std::move(stack.back());
    stack.pop_back();
    return top;
}

void ItemTreeBuilder::Reduce() {
    std::unique_ptr<Item> op = Pop(operators);
    Op const code = OperatorCode(op->text);
    std::size_t const needed = IsPrefix(code) || code == Op::percent ? 1 : 2;
    if (operands.size() < needed) fail(*this, stack_state);
    // A marker among the needed operands means that one is missing on this side of the bracket or
    // comma.
    for (std::size_t i = 0; i < needed; ++i)
        if (is_marker(*operands[operands.size() - 1 - i])) fail(*this, stack_state);
    auto node = std::make_unique<Item>(Item::node, std::string());
    auto& children = node->Children();
    children.reserve(needed + 1);
    children.resize(needed);
    // The right operand lies on top, so the places are filled from the last: "1-2" gives the
    // children 1, 2, "-".
    for (std::size_t i = needed; i-- > 0;)
        children[i] = Pop(operands);
    children.push_back(std::move(op));
    operands.push_back(std::move(node));
}

void ItemTreeBuilder::ReduceToMarker() {
    while (!operators.empty() && operators.back()->kind == Item::operator_)
        Reduce();
}

void ItemTreeBuilder::CloseBracket() {
    // Back to the "(" among the operands: the group's items, with the commas between them.
    std::size_t open = operands.size();
    // Every marker met among the operands takes its twin off the operators, which keeps the stacks
    // in step. For "SUM(1,2)" the walk passes 2, pops ",", passes 1 and pops "(", leaving SUM on
    // top.
    for (;;) {
        if (open == 0) fail(*this, brackets);
        if (!is_marker(*operands[--open])) continue;
        if (operators.empty() || !is_marker(*operators.back())) fail(*this, stack_state);
        if (Pop(operators)->text == "(") break;
    }
    auto node = std::make_unique<Item>(Item::node, std::string());
    auto& children = node->Children();
    // The slot counted for the "(" itself makes room for a function name.
    children.reserve(operands.size() - open);
    for (std::size_t i = open + 1; i < operands.size(); ++i)
        if (!is_marker(*operands[i])) children.push_back(std::move(operands[i]));
    operands.resize(open);
    // A name directly below the "(" makes the group a call; without one, it stays a plain bracket.
    if (!operators.empty() && operators.back()->kind == Item::function_name)
        children.push_back(Pop(operators));
    operands.push_back(std::move(node));
}

void ItemTreeBuilder::ClearStacks() {
    operands.clear();
    operators.clear();
}

// ---- the build -------------------------------------------------------------------------

StringSeperator const& FormulaParser::InitTokenizer() {
    static Expression::never_destroyed<StringSeperator const> const prototype([] {
        StringSeperator s;
        // "#N/A" and "#DIV/0!" contain characters that are delimiters themselves, yet
        // ClassifyToken knows an error literal only as one whole token.
        for (char const* d :
             {"#N/A", "#NUM!", "#NULL!", "#DIV/0!", "#NAME?", "#VALUE!", "#REF!", ",", "(", ")"})
            s.AddDelimiter(d);
        s.AddEnclosure("[", "]", false);
        s.AddDelimiter(" ");
        s.AddDelimiter("&");
        s.AddEnclosure("\"", "\"", true);
        s.AddEnclosure("'", "'", true);
        s.AddEnclosure("{", "}", true);
        for (char const* d :
             {"=", "+", "-", "%", "*", "/", "^", "!", ":", "<", ">", "<=", ">=", "<>"})
            s.AddDelimiter(d);
        return s;
    }());
    return *prototype;
}

boost::shared_ptr<Item> FormulaParser::BuildItemTree(ItemTreeBuilder& b) {
    b.ClearStacks();
    b.tokenizer.Reset(b.text);
    b.tokenizer.Split();
    // Text that does not start with "=" gives a null tree, not an exception.
    if (!b.tokenizer.HasNext() || b.tokenizer.Next() != "=") return boost::shared_ptr<Item>();

    // What the last item was, and whether an operand is due next.
    enum class Last { none, operand, reference, close, percent, op, open, comma, function };
    Last last = Last::none;
    bool expect = true;
    bool blank = false; // a blank after a reference or ")": perhaps an intersection
    bool any = false;
    auto push_operator = [&](std::unique_ptr<Item> op) {
        while (b.ShouldReduce(*op))
            b.Reduce();
        b.operators.push_back(std::move(op));
    };
    // An argument left out becomes a constant with empty text: "IF(1,,2)" gets the children 1, "",
    // 2 and IF.
    auto push_empty = [&] { b.operands.push_back(std::make_unique<Item>(Item::constant, "")); };

    while (b.tokenizer.HasNext()) {
        std::string const token = b.tokenizer.Next();
        if (token == " ") {
            blank = blank || last == Last::reference || last == Last::close;
            continue;
        }
        std::unique_ptr<Item> s = b.ClassifyToken(token);
        any = true;
        // An error literal stands where a reference was deleted.
        bool const starts_reference =
            s->kind == Item::reference || s->kind == Item::sheet_name ||
            s->kind == Item::defined_name || s->kind == Item::error_literal ||
            s->kind == Item::function_name || (s->kind == Item::bracket && s->text == "(");
        // In "A1:B2 B1:C3" the blank becomes an operator " ". In "A1 + B1" it is dropped, as "+"
        // starts no reference.
        if (blank && starts_reference) {
            push_operator(std::make_unique<Item>(Item::operator_, " "));
            last = Last::op;
            expect = true;
        }
        blank = false;
        switch (s->kind) {
        case Item::bracket:
            if (s->text == "(") {
                if (!expect) fail(b, not_inorder);
                b.operands.push_back(std::make_unique<Item>(Item::bracket, "("));
                b.operators.push_back(std::move(s));
                last = Last::open;
            } else if (s->text == ",") {
                if (expect) {
                    if (last == Last::open || last == Last::comma)
                        push_empty();
                    else
                        fail(b, last == Last::none ? brackets : not_inorder);
                }
                // Finishes the argument before the comma: in "SUM(1+2,3)" the sum must be one node
                // before the marker covers its operands.
                b.ReduceToMarker();
                b.operands.push_back(std::make_unique<Item>(Item::bracket, ","));
                b.operators.push_back(std::move(s));
                last = Last::comma;
                expect = true;
            } else {
                if (expect) {
                    // "F(,)" thus has two empty arguments, but "F()" has none, as nothing is added
                    // straight after "(".
                    if (last == Last::comma)
                        push_empty();
                    else if (last != Last::open)
                        fail(b, last == Last::none ? brackets : not_inorder);
                }
                b.ReduceToMarker();
                b.CloseBracket();
                last = Last::close;
                expect = false;
            }
            break;
        case Item::function_name:
            if (!expect) fail(b, not_inorder);
            b.operators.push_back(std::move(s));
            last = Last::function;
            break;
        case Item::operator_: {
            Op code = OperatorCode(s->text);
            // A sign where an operand is due is a prefix, marked by the added "S". It is pushed
            // without reducing: in "2*-3" the "*" still lacks its right operand.
            if (expect && (code == Op::add || code == Op::subtract)) {
                s->text += "S";
                b.operators.push_back(std::move(s));
                last = Last::op;
            } else if (expect) {
                fail(b, not_inorder);
            } else {
                push_operator(std::move(s));
                last = code == Op::percent ? Last::percent : Last::op;
                // A percent sign follows its operand, so another operator may come next but no
                // operand.
                expect = code == Op::percent ? false : true;
            }
            break;
        }
        default:
            if (!expect) fail(b, not_inorder);
            // Names and error literals count as references here, so that a blank after them can
            // become an intersection.
            last = s->kind == Item::reference || s->kind == Item::defined_name ||
                           s->kind == Item::error_literal
                       ? Last::reference
                       : Last::operand;
            b.operands.push_back(std::move(s));
            expect = false;
            break;
        }
    }

    if (!any) fail(b, stack_state);
    // Must come before the last reducing, which would stop at an open "(" and leave the operators
    // below it waiting.
    for (auto const& op : b.operators)
        if (op->kind == Item::function_name || op->text == "(") fail(b, not_regular);
    if (expect) fail(b, last == Last::comma ? brackets : not_inorder);
    b.ReduceToMarker();
    // What is left: operands separated by the commas of a union.
    auto root = boost::shared_ptr<Item>(new Item(Item::node, std::string()));
    // The root is a node even for a single item: "=5" gives one child, "=A1,B1" two.
    for (auto& item : b.operands)
        if (!is_marker(*item)) root->Children().push_back(std::move(item));
    b.operands.clear();
    for (auto const& op : b.operators)
        if (op->text != ",") fail(b, stack_state);
    b.operators.clear();
    return root;
}

} // namespace Orvex::Spreadsheet::FormulaParser
