/*
 * Gives the layer its identifiers, its texts and a probe for out pointers. GUIDs are compared,
 * printed and parsed in the braced form that the registry uses for class keys. A BSTR is a pointer
 * into the middle of a malloc block: a 32-bit byte count sits just before the characters, and the
 * functions that allocate, free and measure it depend on that one layout. Conversions between
 * UTF-16 and UTF-8 build on it, with null standing for "no text" or "could not allocate".
 * IsWritable accepts addresses on the caller's own stack at once and asks the kernel about others
 * through a pipe kept for the thread.
 */
#include <orvex/com/interfaces.hpp>
#include <orvex/conventions/text_match.hpp>
#include <orvex/runtime/per_thread.hpp>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <unistd.h>

namespace Orvex::Spreadsheet::COM {

bool operator==(GUID const& a, GUID const& b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
           std::memcmp(a.Data4, b.Data4, sizeof a.Data4) == 0;
}

std::string StringFromGUID(GUID const& g) {
    // The braced form takes 38 characters and a terminator, 39 in all, so 40 is enough.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

// Fills g only after the whole text has been accepted; on false it is left as it was. Digits of
// either case are read.
bool GUIDFromString(std::string const& text, GUID& g) {
    // Positions of the 32 digits in "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
    if (text.size() != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' ||
        text[14] != '-' || text[19] != '-' || text[24] != '-')
        return false;
    std::uint8_t bytes[16];
    int n = 0;
    for (std::size_t i = 1; i < 37; ++i) {
        // Between the braces lie 36 characters: 4 dashes at the checked places and 32 digits,
        // which make 16 bytes. A dash elsewhere either fails as a digit or leaves n below 16.
        if (text[i] == '-') continue;
        auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        int const high = digit(text[i]), low = i + 1 < 37 ? digit(text[i + 1]) : -1;
        if (high < 0 || low < 0 || n == 16) return false;
        bytes[n++] = static_cast<std::uint8_t>(high * 16 + low);
        // Steps over the low digit; the loop's own increment then reaches the next pair, so
        // positions 1 and 2 give the first byte.
        ++i;
    }
    if (n != 16) return false;
    // The first three fields are assembled from the most significant byte down, as the text reads,
    // so the result does not depend on the machine's byte order.
    g.Data1 = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) |
              (std::uint32_t(bytes[2]) << 8) | bytes[3];
    g.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    g.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(g.Data4, bytes + 8, 8);
    return true;
}

// ---- texts

namespace {
// The largest text a BSTR holds: its byte length must fit the 32-bit prefix.
constexpr std::uint32_t max_bstr_length = 0x3FFFFFF0;
} // namespace

// A length of 3 takes 4 + 4 * 2 = 12 bytes: the prefix holding 6, three characters and a
// terminator that the prefix does not count. Null text gives zeroed characters for the caller to
// fill in. The result belongs to the caller, to be freed with SysFreeString.
BSTR SysAllocStringLen(OLECHAR const* text, std::uint32_t length) {
    if (length > max_bstr_length) return nullptr;
    void* const block = std::malloc(sizeof(std::uint32_t) + (length + 1) * sizeof(OLECHAR));
    if (!block) return nullptr;
    std::uint32_t const bytes = length * sizeof(OLECHAR);
    std::memcpy(block, &bytes, sizeof bytes);
    BSTR const s = reinterpret_cast<BSTR>(static_cast<char*>(block) + sizeof(std::uint32_t));
    if (text)
        std::memcpy(s, text, length * sizeof(OLECHAR));
    else
        std::memset(s, 0, length * sizeof(OLECHAR));
    s[length] = 0;
    return s;
}

BSTR SysAllocString(OLECHAR const* text) {
    if (!text) return nullptr;
    std::size_t n = 0;
    while (text[n])
        ++n;
    // Checked before the cast below, which would cut a longer count down to 32 bits and copy only
    // part of the text.
    if (n > max_bstr_length) return nullptr;
    return SysAllocStringLen(text, static_cast<std::uint32_t>(n));
}

// Steps back over the prefix to the address malloc returned, so only a pointer from
// SysAllocStringLen, or null, may be passed.
void SysFreeString(BSTR text) {
    if (text) std::free(reinterpret_cast<char*>(text) - sizeof(std::uint32_t));
}

// Read from the prefix and not by searching for a terminator, so zeros inside the text count.
std::uint32_t SysStringLen(BSTR text) {
    if (!text) return 0;
    std::uint32_t bytes;
    std::memcpy(&bytes, reinterpret_cast<char const*>(text) - sizeof bytes, sizeof bytes);
    return bytes / sizeof(OLECHAR);
}

std::string Narrow(OLECHAR const* text, std::size_t length) {
    std::string out;
    if (!text) return out;
    out.reserve(length);
    // One object sees the units in order because a character above U+FFFF spans two of them;
    // finish must follow the last unit and precede the return.
    Expression::utf16_pairing pairs;
    for (std::size_t i = 0; i < length; ++i)
        pairs.append(out, text[i]);
    pairs.finish(out);
    return out;
}

std::string Narrow(OLECHAR const* text) {
    return text ? Narrow(text, std::char_traits<OLECHAR>::length(text)) : std::string();
}

std::u16string WidenText(std::string const& text) {
    std::u16string out;
    out.reserve(text.size());
    std::string_view const bytes(text);
    for (std::size_t i = 0; i < bytes.size();) {
        Expression::utf8_char const c = Expression::decode_utf8(bytes, i);
        i += c.length;
        if (c.code >= 0x10000) {
            // U+1F600 leaves 0xF600 here: its upper ten bits, 0x3D, give 0xD83D and its lower ten,
            // 0x200, give 0xDE00.
            char32_t const above = c.code - 0x10000;
            out += static_cast<char16_t>(0xD800 + (above >> 10));
            out += static_cast<char16_t>(0xDC00 + (above & 0x3FF));
        } else {
            out += static_cast<char16_t>(c.code);
        }
    }
    return out;
}

// Empty text gives an allocated BSTR of length 0, so null means only that the text was too long or
// memory ran out.
BSTR Widen(std::string const& text) {
    std::u16string const wide = WidenText(text);
    if (wide.size() > max_bstr_length) return nullptr;
    return SysAllocStringLen(wide.data(), static_cast<std::uint32_t>(wide.size()));
}

// ---- writability

namespace {

// The calling thread's stack from the caller's frame up is mapped and writable: most out
// pointers are a caller's locals, found there without asking the kernel. Off its own stack
// (a signal's), nothing is taken for granted.
bool OnOwnStack(void const* p, std::size_t size) {
    struct Stack {
        // Both stay 0 when the bounds cannot be had; no frame is below 0, so the test fails and
        // the pipe decides.
        std::uintptr_t low = 0, top = 0;
    };
    thread_local Stack const stack = [] {
        Stack s;
        pthread_attr_t attributes;
        if (::pthread_getattr_np(::pthread_self(), &attributes) != 0) return s;
        void* low = nullptr;
        std::size_t bytes = 0;
        if (::pthread_attr_getstack(&attributes, &low, &bytes) == 0) {
            s.low = reinterpret_cast<std::uintptr_t>(low);
            s.top = s.low + bytes;
        }
        ::pthread_attr_destroy(&attributes);
        return s;
    }();
    auto const at = reinterpret_cast<std::uintptr_t>(p);
    auto const frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    // The size is compared with the room left above the address, since at + size could wrap
    // around. With 16 bytes left, a size of 16 passes and 17 does not.
    return frame >= stack.low && frame < stack.top && at > frame && at < stack.top &&
           size <= stack.top - at;
}

struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() {
        // Non-blocking, so that draining an empty pipe returns at once instead of hanging the
        // thread.
        if (::pipe2(fd, O_NONBLOCK | O_CLOEXEC) != 0) fd[0] = fd[1] = -1;
    }
    Pipe(Pipe const&) = delete;
    Pipe& operator=(Pipe const&) = delete;
    ~Pipe() {
        if (fd[0] >= 0) {
            ::close(fd[0]);
            ::close(fd[1]);
        }
    }
};

} // namespace

bool IsWritable(void const* p, std::size_t size) {
    if (!p) return false;
    if (size == 0 || OnOwnStack(p, size)) return true;
    // The bytes go through a pipe and come back to where they were: the kernel
    // answers EFAULT where they cannot be read or written, and nothing changes. The
    // thread's own pipe, or one of the call's own once the thread's has been closed.
    Expression::per_thread<Pipe>::use own;
    Pipe& pipe = *own;
    if (pipe.fd[0] < 0) return false;
    char const* q = static_cast<char const*>(p);
    // Pieces of at most 256 bytes, each read back before the next is written, keep the pipe from
    // filling: 600 bytes go as 256, 256 and 88.
    while (size > 0) {
        std::size_t const chunk = size < 256 ? size : 256;
        ssize_t const written = ::write(pipe.fd[1], q, chunk);
        if (written != static_cast<ssize_t>(chunk)) {
            char drain[256];
            // A short write means the range stops being readable partway. What did get in must be
            // taken out, or the next call on this thread would read those bytes into its own
            // range.
            while (written > 0 && ::read(pipe.fd[0], drain, sizeof drain) > 0) {
            }
            return false;
        }
        ssize_t const back = ::read(pipe.fd[0], const_cast<char*>(q), chunk);
        if (back != static_cast<ssize_t>(chunk)) {
            char drain[256];
            while (::read(pipe.fd[0], drain, sizeof drain) > 0) {
            }
            return false;
        }
        q += chunk;
        size -= chunk;
    }
    return true;
}

} // namespace Orvex::Spreadsheet::COM
