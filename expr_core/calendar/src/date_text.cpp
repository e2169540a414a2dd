#include <orvex/calendar/date_text.hpp>

#include <boost/date_time/posix_time/posix_time_types.hpp>

namespace Orvex::Spreadsheet::Expression {

namespace {

bool is_digit(char ch) {
    return ch >= '0' && ch <= '9';
}

// English letters in ASCII, whatever the process's locale.
char lower(char ch) {
    return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
}

bool is_letter(char ch) {
    return lower(ch) >= 'a' && lower(ch) <= 'z';
}

// Whether two words are the same, whatever their letters' case (ASCII).
bool same_letters(std::string_view word, std::string_view other) {
    if (word.size() != other.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower(word[i]) != lower(other[i])) return false;
    return true;
}

class scanner {
public:
    explicit scanner(std::string_view text) : text_(text) {}

    std::size_t position() const { return at_; }
    void back_to(std::size_t position) { at_ = position; }
    bool at_end() const { return at_ == text_.size(); }
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

    bool take(char ch) {
        if (peek() != ch) return false;
        ++at_;
        return true;
    }
    bool blanks() {
        std::size_t const from = at_;
        while (peek() == ' ')
            ++at_;
        return at_ != from;
    }
    // A run of "-", "/", ".", "," and blanks.
    bool separators() {
        std::size_t const from = at_;
        for (char ch = peek(); ch == '-' || ch == '/' || ch == '.' || ch == ',' || ch == ' ';
             ch = peek())
            ++at_;
        return at_ != from;
    }
    // A run of digits: how many (more than `most` count as most + 1) and its value.
    int digits(long long& value, int most) {
        value = 0;
        int count = 0;
        while (is_digit(peek())) {
            if (count == most) return most + 1;
            value = value * 10 + (text_[at_++] - '0');
            ++count;
        }
        return count;
    }
    bool one_or_two_digits(long long& value) {
        int const count = digits(value, 2);
        return count == 1 || count == 2;
    }
    std::string_view word() {
        std::size_t const from = at_;
        while (is_letter(peek()))
            ++at_;
        return text_.substr(from, at_ - from);
    }
    // A month's English name, full or in three letters: 1 to 12; 0, nothing taken,
    // for any other word.
    int month_name() {
        std::size_t const from = at_;
        std::string_view const w = word();
        for (int m = 0; m < 12; ++m)
            if (same_letters(w, month_names[m]) || same_letters(w, month_names[m].substr(0, 3)))
                return m + 1;
        at_ = from;
        return 0;
    }
    // A year of four digits, of two (1930 to 2029) or of one (2000 to 2009).
    bool year(long long& value) {
        int const count = digits(value, 4);
        if (count == 1 || count == 2) value += count == 2 && value >= 30 ? 1900 : 2000;
        return count == 1 || count == 2 || count == 4;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// The year a date without one falls in: the current one, on the system's clock.
long long this_year() {
    return boost::posix_time::second_clock::local_time().date().year();
}

bool valid_date(long long year, long long month, long long day, calendar_date& out) {
    if (year < 1400 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > month_length(year, static_cast<int>(month)))
        return false;
    out = {year, static_cast<int>(month), static_cast<int>(day)};
    return true;
}

bool read_date(scanner& s, calendar_date& out) {
    long long first = 0;
    if (is_digit(s.peek())) {
        int const count = s.digits(first, 4);
        if (count == 4) {
            // Year first: then the month, by digits or by name, and the day.
            long long month = 0, day = 0;
            if (!s.separators()) return false;
            month = s.month_name();
            if (month == 0 && !s.one_or_two_digits(month)) return false;
            if (!s.separators() || !s.one_or_two_digits(day)) return false;
            return valid_date(first, month, day, out);
        }
        if (count > 2) return false;
        long long day = 0, year = 0;
        if (s.take('/')) {
            // Month/day/year; without the year, this year.
            if (!s.one_or_two_digits(day)) return false;
            if (!s.take('/')) return valid_date(this_year(), first, day, out);
            if (!s.year(year)) return false;
            return valid_date(year, first, day, out);
        }
        // Day, month name, year: separated by "-", by "/" or by blanks.
        char const mark = s.peek();
        bool const marked = mark == '-' || mark == '/';
        if (!(marked ? s.take(mark) : s.blanks())) return false;
        long long const month = s.month_name();
        if (month == 0 || !(marked ? s.take(mark) : s.blanks()) || !s.year(year)) return false;
        return valid_date(year, month, first, out);
    }
    // Month name, day, a comma or blanks, year.
    long long const month = s.month_name();
    long long day = 0, year = 0;
    if (month == 0 || !s.blanks() || !s.one_or_two_digits(day)) return false;
    // Without the year (nothing or a time follows), this year.
    std::size_t const after_day = s.position();
    s.blanks();
    long long digits = 0;
    bool const time_follows = s.digits(digits, 2) > 0 && s.peek() == ':';
    bool const ends = s.at_end();
    s.back_to(after_day);
    if (ends || time_follows) return valid_date(this_year(), month, day, out);
    bool const comma = s.take(',');
    if (!(s.blanks() || comma) || !s.year(year)) return false;
    return valid_date(year, month, day, out);
}

// Hours, minutes, seconds with a fraction, AM or PM; `alone` lets the hours of a
// 24-hour time pass 23.
bool read_time(scanner& s, bool alone, double& seconds_of_time) {
    long long hours = 0, minutes = 0, seconds = 0;
    int const count = s.digits(hours, 4);
    if (count < 1 || count > 4) return false;
    double fraction = 0;
    bool const colon = s.take(':');
    if (colon) {
        if (!s.one_or_two_digits(minutes) || minutes > 59) return false;
        if (s.take(':')) {
            if (!s.one_or_two_digits(seconds) || seconds > 59) return false;
            if (s.take('.')) {
                double unit = 0.1;
                if (!is_digit(s.peek())) return false;
                for (; is_digit(s.peek()); unit /= 10)
                    fraction += (s.peek() - '0') * unit, s.take(s.peek());
            }
        }
    }
    std::size_t const before = s.position();
    s.blanks();
    std::string_view const w = s.word();
    bool const am = same_letters(w, "am") || same_letters(w, "a");
    bool const pm = same_letters(w, "pm") || same_letters(w, "p");
    if (am || pm) {
        if (hours > 12) return false;
        hours = hours % 12 + (pm ? 12 : 0);
    } else {
        s.back_to(before);
        if (!colon || hours > (alone ? 9999 : 23)) return false;
    }
    seconds_of_time = static_cast<double>(hours * 3600 + minutes * 60 + seconds) + fraction;
    return true;
}

} // namespace

bool read_date_time(std::string_view text, date_time_text& out) {
    scanner s(text);
    s.blanks();
    std::size_t const start = s.position();
    date_time_text shown;
    if (read_date(s, shown.date)) {
        shown.has_date = true;
        if (s.blanks() && !s.at_end() && !read_time(s, false, shown.seconds)) return false;
    } else {
        s.back_to(start);
        if (!read_time(s, true, shown.seconds)) return false;
    }
    s.blanks();
    if (!s.at_end()) return false;
    out = shown;
    return true;
}

bool date_time_serial(std::string_view text, double& serial) {
    date_time_text shown;
    if (!read_date_time(text, shown) || (shown.has_date && shown.date.year < 1900)) return false;
    serial = (shown.has_date ? static_cast<double>(serial_of_date(shown.date)) : 0) +
             shown.seconds / 86400;
    return true;
}

} // namespace Orvex::Spreadsheet::Expression
