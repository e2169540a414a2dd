/*
 * Exercises a collection of spreadsheet styles and the proxy styles that stand for several of them
 * at once. The tests add styles to a Styles collection by name, ID, parent ID and based-on ID,
 * then read attributes back as pairs of a "set" flag and a value. An attribute a style leaves
 * unset is looked for in its parent, then further up the chain, and ends in a default with a false
 * flag. Proxies read through pairs of a shared style and a style name, throw where the represented
 * styles disagree, and write into the styles themselves. The last tests remove styles or destroy
 * the collection while styles and proxies are still held, to pin down who owns what.
 */
#include <orvex/format/style.hpp>

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Orvex::Spreadsheet;
using namespace Orvex::Spreadsheet::Format;

namespace {

using P = PositionValue;

// The message of the exception of type E that f throws, or "no exception".
template <class E, class F>
std::string Failure(F f) {
    // An exception that is not an E passes through and fails the calling test, so a check on the
    // message is a check on the type too. Classes derived from E are caught as well.
    try {
        f();
    } catch (E const& e) {
        return e.what();
    }
    return "no exception";
}

// The collection's IDs and names, in ID order.
std::string Listing(Styles const& styles) {
    std::string out;
    // Name(false) is the style's own name, so an unnamed style shows as "s1=;" and an inherited
    // name cannot hide a change.
    for (auto const& [id, style] : styles.StylesByID())
        out += id + "=" + style->Name(false) + ";";
    return out;
}

// The font size as text, with " unset" where no style looked at had set it: "12" for a size that
// was set, "10 unset" for the default.
std::string Size(Style const& style) {
    auto size = style.GetFont().Size();
    std::ostringstream out;
    out << size.second << (size.first ? "" : " unset");
    return out.str();
}

// A collection holding the default style, as every workbook does.
struct WithDefault : ::testing::Test {
    WithDefault() { styles.Add("Normal", "Default", "", ""); }
    Style& S(std::string const& id) { return styles.ItemForID(id); }
    Styles styles;
};

// ---- collection ---------------------------------------------------------------------------

TEST(Styles, NextIDsSkipIDsInUse) {
    Styles fresh;
    // Nothing is added between the two calls, so asking for an ID is enough to use it up.
    EXPECT_EQ(fresh.GetNextID(), "s1");
    EXPECT_EQ(fresh.GetNextID(), "s2");

    Styles read;
    // With s3 taken, three calls give s1, s2 and s4.
    read.Add("", "s3", "", "");
    std::vector<std::string> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(read.GetNextID());
    EXPECT_EQ(ids, (std::vector<std::string>{"s1", "s2", "s4"}));
}

TEST_F(WithDefault, NamesMatchWithoutCaseIDsExactly) {
    for (char const* name : {"Normal", "NORMAL", "nOrMaL"}) {
        EXPECT_TRUE(styles.Contains(name)) << name;
        EXPECT_EQ(styles.Item(name).ID(), "Default") << name;
    }
    EXPECT_TRUE(styles.ContainsID("Default"));
    EXPECT_FALSE(styles.ContainsID("default"));
    EXPECT_FALSE(styles.Contains(""));
    EXPECT_EQ(Failure<std::runtime_error>([&] { styles.ItemForID("default"); }),
              "Styles: Specified style can not be found in the styles collection by style id: "
              "default");
    EXPECT_EQ(Failure<std::runtime_error>([&] { styles.Item("Heading"); }),
              "Styles: Specified style can not be found in the styles collection");
}

struct AddCase {
    char const* name;
    char const* id;
    char const* basedOn;
    char const* failure; // empty when the add succeeds
};

// The rows run in order against one collection, so later ones depend on earlier ones. "Heading"
// must be in as s3 before s6 can be based on it, and "Copy" is refused as s5 for its unknown base,
// then accepted as s6, which shows that a failed add does not use up the name. A repeated ID is
// reported with the same message as a repeated name.
AddCase const addCases[] = {
    {"", "s1", "", ""},
    {"", "s2", "", ""}, // any number of unnamed styles
    {"Heading", "s3", "", ""},
    {"normal", "s4", "", "Styles: Styles in this collection can not be duplicated by their names"},
    {"Other", "Default", "",
     "Styles: Styles in this collection can not be duplicated by their names"},
    {"Copy", "s5", "s9",
     "Styles: Specified style can not be found in the styles collection by style id: s9"},
    {"Copy", "s6", "s3", ""},
};

TEST_F(WithDefault, AddChecksIDsNamesAndTheBasedOnStyle) {
    for (auto const& c : addCases) {
        // Taken before the add, so a refused row can be shown to leave no half-added style behind.
        std::string const before = Listing(styles);
        std::string failure =
            Failure<std::runtime_error>([&] { styles.Add(c.name, c.id, "", c.basedOn); });
        if (*c.failure) {
            EXPECT_EQ(failure, c.failure) << c.id;
            EXPECT_EQ(Listing(styles), before) << c.id; // unchanged
        } else {
            EXPECT_EQ(failure, "no exception") << c.id;
            EXPECT_EQ(S(c.id).Name(false), c.name);
        }
    }
    EXPECT_FALSE(styles.ContainsID("s4"));
    EXPECT_FALSE(styles.ContainsID("s5"));
}

TEST_F(WithDefault, RemoveKeepsDefaultAndFreesTheName) {
    // Removing the default style is ignored without an exception, unlike removing an unknown ID.
    styles.Remove("Default");
    EXPECT_TRUE(styles.Contains("Normal"));
    EXPECT_EQ(Failure<std::runtime_error>([&] { styles.Remove("s1"); }),
              "Styles: Specified style doesn't exist. Can't be able to remove style.");

    styles.Add("Heading", "s1", "", "");
    styles.Remove("s1");
    EXPECT_FALSE(styles.ContainsID("s1"));
    EXPECT_FALSE(styles.Contains("HEADING"));
    // Names match without case, so this add would be refused as a duplicate if the removed
    // "Heading" still held its name.
    styles.Add("heading", "s2", "", "");
    EXPECT_EQ(styles.Item("Heading").ID(), "s2");
}

// Unlike attributes, a name is inherited from the direct parent alone. s4 has the unnamed s2 as
// parent and answers "", although s2 itself would answer "Normal". A parent ID that names no style
// also gives "" and no exception.
TEST_F(WithDefault, NameInheritedGoesUpOneLevel) {
    styles.Add("Heading", "s1", "", "");
    styles.Add("", "s2", "Default", "");
    styles.Add("", "s3", "nowhere", "");
    styles.Add("", "s4", "s2", "");         // parent unnamed
    styles.Add("Own", "s5", "Default", ""); // named itself
    struct {
        char const* id;
        char const* own;
        char const* inherited;
    } const cases[] = {{"s1", "Heading", "Heading"},
                       {"s2", "", "Normal"},
                       {"s3", "", ""},
                       {"s4", "", ""},
                       {"s5", "Own", "Own"}};
    for (auto const& c : cases) {
        EXPECT_EQ(S(c.id).Name(false), c.own) << c.id;
        EXPECT_EQ(S(c.id).Name(true), c.inherited) << c.id;
    }
}

// ---- parent lookup ------------------------------------------------------------------------

struct ChainStyle {
    char const* id;
    char const* parent;
    float size; // 0: left unset
};

struct ChainCase {
    char const* label;
    std::vector<ChainStyle> styles; // the first is asked
    char const* size;
};

// Sizes are given from the asked style upwards, and "10 unset" is the answer when the climb finds
// none set. In "loop further up set", C and P are unset and Q has 8, so the climb ends at Q before
// it comes back to P.
ChainCase const chainCases[] = {
    {"own value", {{"C", "P", 9}, {"P", "", 12}}, "9"},
    {"from the parent", {{"C", "P", 0}, {"P", "", 12}}, "12"},
    {"up the chain", {{"C", "P", 0}, {"P", "Q", 0}, {"Q", "", 14}}, "14"},
    {"nearest wins", {{"C", "P", 0}, {"P", "Q", 11}, {"Q", "", 14}}, "11"},
    {"unknown parent", {{"C", "zz", 0}}, "10 unset"},
    {"chain ends unset", {{"C", "P", 0}, {"P", "", 0}}, "10 unset"},
    {"own parent", {{"C", "C", 0}}, "10 unset"},
    {"two naming each other", {{"C", "P", 0}, {"P", "C", 0}}, "10 unset"},
    {"loop set inside", {{"C", "P", 0}, {"P", "C", 13}}, "13"},
    {"loop further up", {{"C", "P", 0}, {"P", "Q", 0}, {"Q", "P", 0}}, "10 unset"},
    {"loop further up set", {{"C", "P", 0}, {"P", "Q", 0}, {"Q", "P", 8}}, "8"},
};

TEST(ParentLookup, ClimbsTheChainAndStopsAtARepeatedStyle) {
    for (auto const& c : chainCases) {
        Styles styles;
        for (auto const& s : c.styles) {
            // C is added before its parent P exists: the parent ID is not checked on adding, but
            // looked up when an attribute is read.
            styles.Add("", s.id, s.parent, "");
            // Size is not called for 0, since the call would mark the attribute as set and end the
            // climb there.
            if (s.size != 0) styles.ItemForID(s.id).GetFont().Size(s.size);
        }
        EXPECT_EQ(Size(styles.ItemForID(c.styles.front().id)), c.size) << c.label;
    }
}

TEST(ParentLookup, ALoopAnswersTheRecordBeforeTheRepeatedStyle) {
    Styles styles;
    styles.Add("", "C", "P", "");
    styles.Add("", "P", "C", "");
    Style& p = styles.ItemForID("P");
    // Assigning a whole record changes the value while the flag stays false, which Pattern's
    // setter could not do. This makes P's unset answer None, distinct from the plain Solid, so the
    // test can tell whose record answered.
    p.GetInterior() = Interior(&p, PatternValue::None); // pattern None, unset
    // The climb goes from C to P and meets C again, so P's record, the last one before the repeat,
    // answers.
    auto pattern = styles.ItemForID("C").GetInterior().Pattern();
    EXPECT_FALSE(pattern.first);
    EXPECT_EQ(pattern.second, PatternValue::None);
    EXPECT_EQ(p.GetInterior().Pattern().second, PatternValue::Solid); // from C, plain
}

TEST(ParentLookup, BordersLookAtTheSamePosition) {
    Styles styles;
    styles.Add("", "P", "", "");
    styles.Add("", "C", "P", "");
    styles.ItemForID("P").GetBorder(P::Top).Color("#00ff00");
    EXPECT_EQ(styles.ItemForID("C").GetBorder(P::Top).Color(),
              std::make_pair(true, std::string("#00ff00")));
    // The parent has a colour at Top alone, so Bottom must not borrow it and falls to the default.
    EXPECT_EQ(styles.ItemForID("C").GetBorder(P::Bottom).Color(),
              std::make_pair(false, std::string("Automatic")));
}

// ---- proxies ------------------------------------------------------------------------------

struct GroupCase {
    char const* group;
    std::function<void(Style&, int)> set; // a value that differs for 0 and 1
    std::function<std::string(Style const&)> get;
};

template <class T>
std::string Shown(std::pair<bool, T> const& v) {
    std::ostringstream out;
    // The choice is made at compile time because a scoped enum has no stream operator, and the
    // other branch would not compile for it.
    if constexpr (std::is_enum_v<T>)
        out << static_cast<int>(v.second);
    else
        out << v.second;
    return out.str() + (v.first ? "" : " unset");
}

// Both 0 and 1 store a value, so the flag is set either way and the two differ in value alone: for
// Font, 0 gives 10 and 1 gives 12. The group's name is also the prefix of the message expected
// when styles disagree.
std::vector<GroupCase> const groupCases = {
    {"Alignment", [](Style& s, int v) { s.GetAlignment().Indent(v); },
     [](Style const& s) { return Shown(s.GetAlignment().Indent()); }},
    {"Border", [](Style& s, int v) { s.GetBorder(P::Bottom).Weight(float(v)); },
     [](Style const& s) { return Shown(s.GetBorder(P::Bottom).Weight()); }},
    {"Font", [](Style& s, int v) { s.GetFont().Size(10.0f + float(v) * 2); },
     [](Style const& s) { return Shown(s.GetFont().Size()); }},
    {"Interior", [](Style& s, int v) { s.GetInterior().Color(v ? "#000001" : "#000000"); },
     [](Style const& s) { return Shown(s.GetInterior().Color()); }},
    {"NumberFormat", [](Style& s, int v) { s.GetNumberFormat().Format(v ? "0.0" : "0.00"); },
     [](Style const& s) { return Shown(s.GetNumberFormat().Format()); }},
    {"Protection", [](Style& s, int v) { s.GetProtection().HideFormula(v != 0); },
     [](Style const& s) { return Shown(s.GetProtection().HideFormula()); }},
};

struct ProxyFixture : WithDefault {
    ProxyFixture() {
        styles.Add("", "s1", "Default", "");
        styles.Add("", "s2", "Default", "");
    }
    // Each pair holds shared ownership of a style and the name of the style that answers for what
    // it leaves unset.
    Style Proxy() {
        return Style(&styles, RepresentedStyles{{S("s1").shared_from_this(), "Normal"},
                                                {S("s2").shared_from_this(), "Normal"}});
    }
};

TEST_F(ProxyFixture, AgreeingStylesAnswerTheirValueDifferingOnesThrow) {
    for (auto const& c : groupCases) {
        c.set(S("s1"), 1);
        c.set(S("s2"), 1);
        Style const agree = Proxy();
        EXPECT_TRUE(agree.IsProxy());
        EXPECT_EQ(c.get(agree), c.get(S("s1"))) << c.group;

        // Changing one of the two styles is enough to make the shared answer impossible.
        c.set(S("s2"), 0);
        Style const differ = Proxy();
        EXPECT_EQ(Failure<std::logic_error>([&] { c.get(differ); }),
                  std::string(c.group) + ": Range of cells have not same attribute.");
    }
}

TEST_F(ProxyFixture, UnsetAttributesComeFromTheNamedStyleOfThePair) {
    styles.Add("Heading", "h", "", "");
    S("h").GetFont().Size(12);
    S("s1").GetFont().Size(12);
    styles.Add("", "orphan", "", ""); // unset, no parent
    // s1 answers 12 itself. The orphan has neither a size nor a parent, so its pair's name
    // "heading" is looked up without case, finds h and gives 12 too, and the two agree.
    Style const proxy(&styles, RepresentedStyles{{S("s1").shared_from_this(), "Normal"},
                                                 {S("orphan").shared_from_this(), "heading"}});
    EXPECT_EQ(Size(proxy), "12");

    // An unknown name does no harm on construction; it throws when an unset attribute has to be
    // read through it.
    Style const unknown(&styles, RepresentedStyles{{S("orphan").shared_from_this(), "Nope"}});
    EXPECT_EQ(Failure<std::runtime_error>([&] { unknown.GetFont().Size(); }),
              "Styles: Specified style can not be found in the styles collection");
}

TEST_F(ProxyFixture, SettersWriteIntoEveryRepresentedStyle) {
    Style proxy = Proxy();
    proxy.GetAlignment().Horizontal(HorizontalValue::Center);
    proxy.GetBorder(P::Top).LineStyle(LineStyleValue::Dot);
    for (char const* id : {"s1", "s2"}) {
        EXPECT_TRUE(S(id).GetAlignment().Specified());
        EXPECT_EQ(S(id).GetAlignment().Horizontal(), std::make_pair(true, HorizontalValue::Center));
        EXPECT_EQ(S(id).GetBorder(P::Top).LineStyle().second, LineStyleValue::Dot);
        // Writing the Top border must leave the other positions unmarked.
        EXPECT_FALSE(S(id).GetBorder(P::Left).Specified());
    }
    EXPECT_EQ(proxy.GetAlignment().Horizontal(), std::make_pair(true, HorizontalValue::Center));
    // The proxy's own record is marked; its attribute is not.
    EXPECT_TRUE(proxy.GetAlignment().Specified());
    EXPECT_FALSE(proxy.GetAlignment().Own().horizontal.first);
}

TEST_F(ProxyFixture, BorderPositionIsTheCommonOne) {
    Style const same = Proxy();
    EXPECT_EQ(same.GetBorder(P::Right).Position(), P::Right);
    // The record kept in the Right slot now says Bottom, so the two styles' Right slots disagree
    // about their position.
    S("s2").GetBorder(P::Right) = Border(nullptr, P::Bottom);
    Style const differ = Proxy();
    EXPECT_EQ(Failure<std::logic_error>([&] { differ.GetBorder(P::Right).Position(); }),
              "Border: Range of cells have not same attribute.");
}

// ---- lifetime -----------------------------------------------------------------------------

TEST_F(ProxyFixture, RemovedStylesStayUsableThroughProxies) {
    S("s1").GetFont().Bold(true);
    Style proxy(&styles, RepresentedStyles{{S("s1").shared_from_this(), "Normal"}});
    // The collection lets go of s1, but the proxy's pair still shares ownership, so both reading
    // and writing go on working.
    styles.Remove("s1");
    EXPECT_EQ(proxy.GetFont().Bold(), std::make_pair(true, true));
    proxy.GetFont().Italic(true);
    EXPECT_EQ(proxy.GetFont().Italic(), std::make_pair(true, true));
}

TEST(Lifetime, StylesOutlivingTheirCollectionStopLookingUp) {
    auto styles = std::make_unique<Styles>();
    styles->Add("Normal", "Default", "", "");
    styles->Add("", "s1", "Default", "");
    styles->ItemForID("Default").GetFont().Size(14);
    auto kept = styles->ItemForID("s1").shared_from_this();
    Style const proxy(styles.get(), RepresentedStyles{{kept, "Normal"}});
    EXPECT_EQ(Size(*kept), "14");
    // Kept and the proxy both outlive the collection. Their size of 14 came from Default through
    // it, so afterwards both give the unset default, and the proxy's "Normal" is not looked up
    // with an exception.
    styles.reset();
    EXPECT_EQ(kept->Collection(), nullptr);
    EXPECT_EQ(kept->Name(true), "");
    EXPECT_EQ(Size(*kept), "10 unset");
    EXPECT_EQ(Size(proxy), "10 unset");
}

TEST_F(WithDefault, CopiesResolveThroughTheSameParentAfterRemoval) {
    S("Default").GetFont().Size(14);
    styles.Add("", "base", "Default", "");
    S("base").GetFont().Bold(true);
    // The new style takes over base's parent and its own attributes when it is added, so base can
    // go afterwards: bold was copied, and the size 14 still comes from Default.
    styles.Add("", "copy", "", "base");
    styles.Remove("base");

    Style const& copy = S("copy");
    // A record must point to the style it sits in; one still owned by base would look for its
    // parent through a removed style.
    EXPECT_EQ(copy.GetFont().Owner(), &copy);
    EXPECT_EQ(copy.Parent(), "Default");
    EXPECT_EQ(Size(copy), "14");
    EXPECT_EQ(copy.GetFont().Bold(), std::make_pair(true, true));
}

TEST_F(WithDefault, ACopiedStyleOwnsItsRecords) {
    styles.Add("", "s1", "Default", "");
    S("Default").GetFont().Size(16);
    auto copy = std::make_unique<Style>(S("s1"));
    EXPECT_EQ(copy->GetBorder(P::Bottom).Owner(), copy.get());
    // The copy was never added to the collection, yet it still reaches Default through it and
    // reads 16 with s1 gone.
    styles.Remove("s1");
    EXPECT_EQ(Size(*copy), "16");
    Style assigned("x", nullptr, "", "");
    assigned = *copy;
    // Destroyed before the checks, so records that had kept the source as their owner would be
    // left pointing at a dead style.
    copy.reset();
    EXPECT_EQ(assigned.GetProtection().Owner(), &assigned);
    EXPECT_EQ(Size(assigned), "16");
}

} // namespace
